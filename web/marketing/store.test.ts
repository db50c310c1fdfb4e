import { describe, expect, test, vi } from 'vitest';
import { onDataChanged } from '../store';
import { openStore } from '../store/test-helpers';

describe('built-in e-mail templates', () => {
  test('a new database gets the four seeds, each signalled once it is open', async () => {
    const seen = vi.fn();
    const off = onDataChanged(seen);
    const store = await openStore();
    off();
    const names = (await store.getMarketingEmailTemplates()).map((t) => t.name).sort();
    expect(names).toEqual([
      'Cumpleaños - Familiar',
      'Escapada Romántica',
      'Repetidores - Gracias',
      'Última hora - Descuento',
    ]);
    expect(seen.mock.calls.filter((c) => c[0].entity === 'marketing_templates')).toHaveLength(4);
    const birthday = (await store.getMarketingEmailTemplates()).find(
      (t) => t.name === 'Cumpleaños - Familiar',
    )!;
    expect(JSON.parse(birthday.template_spec_json).body.text).toMatch(
      /^Hola \{\{nombre\}\},\n\nTodo el equipo/,
    );
  });

  test('a database with any template gets none; an emptied one is seeded again at its next open', async () => {
    const store = await openStore();
    await store.execute('DELETE FROM marketing_email_templates');
    await store.saveMarketingEmailTemplate({
      id: 'mine',
      name: 'Mía',
      template_spec_json: '{}',
      created_at: 1,
      updated_at: 1,
    });
    await store.load(await store.export());
    expect((await store.getMarketingEmailTemplates()).map((t) => t.id)).toEqual(['mine']);
    await store.execute('DELETE FROM marketing_email_templates');
    await store.load(await store.export());
    expect(await store.getMarketingEmailTemplates()).toHaveLength(4);
  });
});

describe('travellers for marketing', () => {
  test('stays, last check-out and spend are shared by every traveller of one guest signature', async () => {
    const store = await openStore('p1');
    const run = (sql: string, params: unknown[]) => store.executeWithParams(sql, params);
    for (const [id, email, telefono, project] of [
      ['t1', 'Ana@Mail.com ', null, 'p1'],
      ['t2', 'ana@mail.com', null, null],
      ['t3', null, '+34 600 11 22 33', 'p1'],
      ['t4', null, null, 'p1'],
      ['t5', 'ana@mail.com', null, 'p2'],
    ])
      await run('INSERT INTO travelers (id, nombre, email, telefono, project_id) VALUES (?, ?, ?, ?, ?)', [
        id,
        id,
        email,
        telefono,
        project,
      ]);
    for (const [id, traveler, out, price, status] of [
      ['b1', 't1', '2026-02-03', 100, 'confirmed'],
      ['b2', 't2', '2026-05-09', 50.5, 'completed'],
      ['b3', 't2', '2026-06-01', 999, 'cancelled'],
      ['b4', 't3', '2025-01-02', 80, 'confirmed'],
    ])
      await run(
        "INSERT INTO bookings (id, traveler_id, check_in, check_out, total_price, status, project_id) VALUES (?, ?, '2020-01-01', ?, ?, ?, 'p1')",
        [id, traveler, out, price, status],
      );
    const byId = new Map((await store.getTravelersMarketingData()).map((t) => [t.id, t]));
    expect([...byId.keys()].sort()).toEqual(['t1', 't2', 't3', 't4']);
    const shared = { total_stays: 2, last_checkout: '2026-05-09', total_spent: 150.5 };
    expect(byId.get('t1')).toMatchObject(shared);
    expect(byId.get('t2')).toMatchObject(shared);
    expect(byId.get('t3')).toMatchObject({ total_stays: 1, last_checkout: '2025-01-02', total_spent: 80 });
    expect(byId.get('t4')).toMatchObject({ total_stays: 0, last_checkout: null, total_spent: 0 });
  });
});
