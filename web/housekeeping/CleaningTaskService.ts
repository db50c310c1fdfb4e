import type { Row, SQLiteStore } from '../store';
import { URGENT_NOTE, type CleaningTask } from './records';
import { taskRow } from './store';

type Query = (sql: string, params: readonly unknown[]) => Row[] | Promise<Row[]>;

// A booking that was cancelled or deleted sends no guests and needs no cleaning.
const TOOK_PLACE = "deleted_at IS NULL AND LOWER(COALESCE(status, '')) NOT IN ('cancelled', 'canceled')";

const idsOf = (rows: Row[]) =>
  rows.map((r) => r.apartment_id).filter((id): id is string => typeof id === 'string' && id.trim() !== '');

/** The apartments left on `date` that have no task for it yet, each with its urgent mark. */
async function missingTasks(query: Query, date: string): Promise<{ apartmentId: string; urgent: boolean }[]> {
  const leaving = new Set([
    ...idsOf(await query(`SELECT apartment_id FROM bookings WHERE check_out = ? AND ${TOOK_PLACE}`, [date])),
    ...idsOf(await query('SELECT apartment_id FROM stays WHERE check_out = ?', [date])),
  ]);
  if (leaving.size === 0) return [];
  const planned = new Set(
    idsOf(await query('SELECT DISTINCT apartment_id FROM cleaning_tasks WHERE due_date = ?', [date])),
  );
  const missing = [...leaving].filter((id) => !planned.has(id));
  if (missing.length === 0) return [];
  const arriving = new Set(
    idsOf(
      await query(`SELECT DISTINCT apartment_id FROM bookings WHERE check_in = ? AND ${TOOK_PLACE}`, [date]),
    ),
  );
  return missing.map((id) => ({ apartmentId: id, urgent: arriving.has(id) }));
}

/** The day's cleaning work, made from the departures of bookings and stays. */
export class CleaningTaskService {
  constructor(private readonly store: SQLiteStore) {}

  /**
   * Creates the cleaning tasks of `date` ("YYYY-MM-DD") and gives how many it created. The
   * creation runs as one step of the store's write queue and looks again inside it, so runs
   * that overlap never make two tasks for one apartment and day; a day with nothing to make
   * writes nothing.
   */
  async generateDailyTasks(date: string): Promise<number> {
    if ((await missingTasks((sql, p) => this.store.query(sql, p), date)).length === 0) return 0;
    return this.store.transaction(async (tx) => {
      const missing = await missingTasks(tx.query, date);
      for (const { apartmentId, urgent } of missing) {
        const now = Date.now();
        const task: CleaningTask = {
          id: crypto.randomUUID(),
          apartment_id: apartmentId,
          due_date: date,
          status: 'PENDING',
          notes: urgent ? URGENT_NOTE : null,
          created_at: now,
          updated_at: now,
        };
        tx.upsertRow('cleaning_tasks', taskRow(task));
      }
      return missing.length;
    });
  }

  /** Every apartment's tasks due from `from` to `to` (inclusive; an absent bound is open). */
  getTasksForRange(from?: string | null, to?: string | null): Promise<CleaningTask[]> {
    return this.store.getCleaningTasks(from, to);
  }

  /** Marks one task done and signed. */
  async completeTask(id: string, signature: string): Promise<void> {
    if (!(await this.store.getCleaningTaskById(id))) throw new Error('Task not found');
    await this.store.transaction((tx) => {
      const row = tx.query('SELECT * FROM cleaning_tasks WHERE id = ?', [id])[0];
      if (!row) throw new Error('Task not found');
      const now = Date.now();
      const task = { ...row } as unknown as CleaningTask;
      tx.upsertRow(
        'cleaning_tasks',
        taskRow({ ...task, status: 'DONE', completed_at: now, updated_at: now, signature_name: signature }),
      );
    });
  }
}
