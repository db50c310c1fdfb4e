import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import type { CleaningTask, MaintenanceIssue } from './records';

const task = (id: string, due: string, status: string, extra: Partial<CleaningTask> = {}): CleaningTask => ({
  id,
  apartment_id: 'a1',
  due_date: due,
  status,
  created_at: 1,
  updated_at: 1,
  ...extra,
});

const issue = (id: string, status: string | null, createdAt: number, extra: Partial<MaintenanceIssue> = {}) =>
  ({
    id,
    apartment_id: 'a1',
    title: id,
    priority: 'MEDIUM',
    status,
    created_at: createdAt,
    created_by: 'Administrador',
    ...extra,
  }) as MaintenanceIssue;

describe('cleaning task records', () => {
  it('reads a range with both ends included, by day then status text; no bounds reads every task', async () => {
    const store = await openStore();
    for (const t of [
      task('p', '2026-03-15', 'PENDING'),
      task('d', '2026-03-15', 'DONE'),
      task('i', '2026-03-15', 'IN_PROGRESS'),
      task('n', '2026-03-16', 'PENDING', { apartment_id: 'a2' }),
      task('old', '2019-06-01', 'DONE'),
      task('far', '2031-01-01', 'PENDING'),
      task('before', '2026-03-14', 'PENDING'),
    ])
      await store.saveCleaningTask(t);
    const ids = (list: CleaningTask[]) => list.map((t) => t.id);
    expect(ids(await store.getCleaningTasks('2026-03-15', '2026-03-15'))).toEqual(['d', 'i', 'p']);
    expect(ids(await store.getCleaningTasks('2026-03-15', '2026-03-16'))).toEqual(['d', 'i', 'p', 'n']);
    expect(ids(await store.getCleaningTasks('2026-03-15', '2026-03-16', 'a2'))).toEqual(['n']);
    expect(ids(await store.getCleaningTasks())).toEqual(['old', 'before', 'd', 'i', 'p', 'n', 'far']);
  });

  it('stores empty optional fields as NULL and reads a task back whole', async () => {
    const store = await openStore();
    await store.saveCleaningTask(
      task('t1', '2026-03-15', 'PENDING', {
        booking_id: '',
        assigned_to: '',
        notes: '',
        checklist_state_json: '',
        signature_name: '',
      }),
    );
    const [row] = await store.query('SELECT * FROM cleaning_tasks');
    expect(row).toMatchObject({
      booking_id: null,
      assigned_to: null,
      notes: null,
      checklist_state_json: null,
      completed_at: null,
      signature_name: null,
    });
    const full = task('t1', '2026-03-15', 'DONE', {
      booking_id: 'b1',
      assigned_to: 'Lucía',
      notes: 'ok',
      checklist_state_json: '{"a":true}',
      completed_at: 5,
      signature_name: 'Lucía',
    });
    await store.saveCleaningTask(full);
    expect(await store.getCleaningTaskById('t1')).toEqual(full);
    expect(await store.getCleaningTaskById('nope')).toBeNull();
  });

  it('reads the templates of one property or all, in table order', async () => {
    const store = await openStore();
    for (const [id, prop] of [
      ['z', 'p2'],
      ['a', 'p1'],
      ['m', 'p2'],
    ])
      await store.saveCleaningTemplate({ id, property_id: prop, title: id, items_json: '[]', created_at: 1 });
    expect((await store.getCleaningTemplates()).map((t) => t.id)).toEqual(['z', 'a', 'm']);
    expect((await store.getCleaningTemplates('p2')).map((t) => t.id)).toEqual(['z', 'm']);
  });
});

describe('maintenance issue records', () => {
  it('filters by state newest first: "OPEN_PENDING" leaves out RESOLVED and NULL', async () => {
    const store = await openStore();
    await store.saveMaintenanceIssue(issue('open-old', 'OPEN', 1));
    await store.saveMaintenanceIssue(issue('resolved', 'RESOLVED', 2));
    await store.saveMaintenanceIssue(issue('progress', 'IN_PROGRESS', 3));
    await store.saveMaintenanceIssue(issue('none', null, 4));
    await store.saveMaintenanceIssue(issue('open-new', 'OPEN', 5, { apartment_id: 'a2' }));
    const ids = async (filter?: string, apt?: string) =>
      (await store.getMaintenanceIssues(filter, apt)).map((i) => i.id);
    expect(await ids('OPEN_PENDING')).toEqual(['open-new', 'progress', 'open-old']);
    expect(await ids('RESOLVED')).toEqual(['resolved']);
    expect(await ids('OPEN')).toEqual(['open-new', 'open-old']);
    expect(await ids()).toEqual(['open-new', 'none', 'progress', 'resolved', 'open-old']);
    expect(await ids('OPEN_PENDING', 'a2')).toEqual(['open-new']);
  });

  it('an update moves the issue and keeps who reported it and when; photos travel as text', async () => {
    const store = await openStore();
    await store.saveMaintenanceIssue(
      issue('i1', 'OPEN', 100, { created_by: 'Limpieza', photos_json: '["m1"]', assigned_to: '' }),
    );
    expect((await store.getMaintenanceIssueById('i1'))!.assigned_to).toBeNull();
    await store.saveMaintenanceIssue(
      issue('i1', 'RESOLVED', 999, {
        apartment_id: 'a2',
        created_by: 'Administrador',
        resolved_at: 500,
        resolution_notes: 'Cambiada',
        signature_name: 'Pedro',
        photos_json: '["m1","m2"]',
      }),
    );
    expect(await store.getMaintenanceIssueById('i1')).toMatchObject({
      apartment_id: 'a2',
      status: 'RESOLVED',
      created_at: 100,
      created_by: 'Limpieza',
      resolved_at: 500,
      resolution_notes: 'Cambiada',
      signature_name: 'Pedro',
      photos_json: '["m1","m2"]',
    });
    expect(await store.getMaintenanceIssueById('nope')).toBeNull();
  });

  it('two saves of one new issue at once leave one issue and no failure', async () => {
    const store = await openStore();
    const fresh = issue('i1', 'OPEN', 100, { title: 'Grifo' });
    await Promise.all([
      store.saveMaintenanceIssue(fresh),
      store.saveMaintenanceIssue({ ...fresh, title: 'Grifo roto' }),
    ]);
    const rows = await store.query('SELECT id, title FROM maintenance_issues');
    expect(rows).toEqual([{ id: 'i1', title: 'Grifo roto' }]);
  });

  it('keeps the photo rows of an issue', async () => {
    const store = await openStore();
    await store.saveMaintenancePhoto({ id: 'f1', issue_id: 'i1', media_id: 'm1', created_at: 1 });
    await store.saveMaintenancePhoto({ id: 'f2', issue_id: 'i2', media_id: 'm2', created_at: 2 });
    expect(await store.getMaintenancePhotos('i1')).toEqual([
      { id: 'f1', issue_id: 'i1', media_id: 'm1', created_at: 1 },
    ]);
  });
});
