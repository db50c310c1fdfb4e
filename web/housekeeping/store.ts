import { SQLiteStore, registerStoreMethods, type Row } from '../store';
import type { CleaningTask, CleaningTemplate, MaintenanceIssue, MaintenancePhoto } from './records';

/** Text or number; an absent or empty value is NULL. */
const orNull = <T>(value: T | null | undefined | ''): T | null =>
  value === undefined || value === null || value === '' ? null : value;

/** The twelve columns of a task row, optional ones NULL when empty. */
export function taskRow(task: CleaningTask): Record<string, unknown> {
  return {
    id: task.id,
    apartment_id: task.apartment_id,
    booking_id: orNull(task.booking_id),
    due_date: task.due_date,
    status: task.status,
    assigned_to: orNull(task.assigned_to),
    notes: orNull(task.notes),
    checklist_state_json: orNull(task.checklist_state_json),
    completed_at: orNull(task.completed_at),
    signature_name: orNull(task.signature_name),
    created_at: task.created_at,
    updated_at: task.updated_at,
  };
}

/**
 * A WHERE clause of the conditions whose value is given, with their bound values; `true`
 * marks a condition without a parameter.
 */
function conditions(parts: [string, string | boolean | null | undefined][]): [string, string[]] {
  const given = parts.filter(([, v]) => v !== undefined && v !== null && v !== '' && v !== false);
  const where = given.map(([c]) => c).join(' AND ');
  const params = given.flatMap(([, v]) => (typeof v === 'string' ? [v] : []));
  return [where ? ` WHERE ${where}` : '', params];
}

const asTask = (row: Row) => ({ ...row }) as unknown as CleaningTask;
const asIssue = (row: Row) => ({ ...row }) as unknown as MaintenanceIssue;

// One statement: a double save of a new issue updates the row the first one inserted, and an
// update leaves `created_at` and `created_by` as they were.
const SAVE_ISSUE =
  'INSERT INTO maintenance_issues (id, apartment_id, title, description, priority, status, created_at, ' +
  'created_by, assigned_to, resolved_at, resolution_notes, signature_name, photos_json) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET ' +
  'apartment_id = excluded.apartment_id, title = excluded.title, description = excluded.description, ' +
  'priority = excluded.priority, status = excluded.status, assigned_to = excluded.assigned_to, ' +
  'resolved_at = excluded.resolved_at, resolution_notes = excluded.resolution_notes, ' +
  'signature_name = excluded.signature_name, photos_json = excluded.photos_json';

const housekeepingMethods = {
  /**
   * Tasks due from `from` to `to`, both included; an absent bound leaves that side open.
   * Ordered by day, then by status text ("DONE" < "IN_PROGRESS" < "PENDING").
   */
  async getCleaningTasks(
    this: SQLiteStore,
    from?: string | null,
    to?: string | null,
    apartmentId?: string,
  ): Promise<CleaningTask[]> {
    const [where, params] = conditions([
      ['due_date >= ?', from],
      ['due_date <= ?', to],
      ['apartment_id = ?', apartmentId],
    ]);
    const rows = await this.query(
      `SELECT * FROM cleaning_tasks${where} ORDER BY due_date ASC, status ASC`,
      params,
    );
    return rows.map(asTask);
  },

  async getCleaningTaskById(this: SQLiteStore, id: string): Promise<CleaningTask | null> {
    const row = (await this.query('SELECT * FROM cleaning_tasks WHERE id = ?', [id]))[0];
    return row ? asTask(row) : null;
  },

  async saveCleaningTask(this: SQLiteStore, task: CleaningTask): Promise<void> {
    await this.upsertRow('cleaning_tasks', taskRow(task));
  },

  /** The templates of one property, or all; in the table's own order. */
  async getCleaningTemplates(this: SQLiteStore, propertyId?: string): Promise<CleaningTemplate[]> {
    const rows = propertyId
      ? await this.query('SELECT * FROM cleaning_templates WHERE property_id = ? ORDER BY rowid', [
          propertyId,
        ])
      : await this.query('SELECT * FROM cleaning_templates ORDER BY rowid');
    return rows.map((r) => ({ ...r }) as unknown as CleaningTemplate);
  },

  async saveCleaningTemplate(this: SQLiteStore, t: CleaningTemplate): Promise<void> {
    await this.upsertRow('cleaning_templates', {
      id: t.id,
      property_id: orNull(t.property_id),
      title: orNull(t.title),
      items_json: orNull(t.items_json),
      created_at: orNull(t.created_at),
    });
  },

  /**
   * Issues newest first. "OPEN_PENDING" keeps every status but "RESOLVED" (a NULL status is
   * left out); another non-empty filter keeps exactly that status.
   */
  async getMaintenanceIssues(
    this: SQLiteStore,
    filter?: string,
    apartmentId?: string,
  ): Promise<MaintenanceIssue[]> {
    const [where, params] = conditions([
      filter === 'OPEN_PENDING' ? ["status != 'RESOLVED'", true] : ['status = ?', filter],
      ['apartment_id = ?', apartmentId],
    ]);
    const rows = await this.query(
      `SELECT * FROM maintenance_issues${where} ORDER BY created_at DESC`,
      params,
    );
    return rows.map(asIssue);
  },

  async getMaintenanceIssueById(this: SQLiteStore, id: string): Promise<MaintenanceIssue | null> {
    const row = (await this.query('SELECT * FROM maintenance_issues WHERE id = ?', [id]))[0];
    return row ? asIssue(row) : null;
  },

  /** Inserts a new issue, or updates a stored one in place keeping who reported it and when. */
  async saveMaintenanceIssue(this: SQLiteStore, issue: MaintenanceIssue): Promise<void> {
    await this.executeWithParams(SAVE_ISSUE, [
      issue.id,
      issue.apartment_id ?? '',
      issue.title ?? null,
      issue.description ?? null,
      issue.priority ?? null,
      issue.status ?? null,
      issue.created_at ?? Date.now(),
      orNull(issue.created_by),
      orNull(issue.assigned_to),
      orNull(issue.resolved_at),
      orNull(issue.resolution_notes),
      orNull(issue.signature_name),
      issue.photos_json ?? null,
    ]);
  },

  async getMaintenancePhotos(this: SQLiteStore, issueId: string): Promise<MaintenancePhoto[]> {
    const rows = await this.query('SELECT * FROM maintenance_photos WHERE issue_id = ?', [issueId]);
    return rows.map((r) => ({ ...r }) as unknown as MaintenancePhoto);
  },

  async saveMaintenancePhoto(this: SQLiteStore, photo: MaintenancePhoto): Promise<void> {
    await this.upsertRow('maintenance_photos', {
      id: photo.id,
      issue_id: photo.issue_id,
      media_id: photo.media_id,
      created_at: photo.created_at,
    });
  },
};

type HousekeepingMethods = typeof housekeepingMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends HousekeepingMethods {}
}

/** Adds the cleaning and maintenance methods to every store; the app entry calls it once. */
export function registerHousekeepingStore(): void {
  registerStoreMethods('housekeeping', housekeepingMethods);
}
