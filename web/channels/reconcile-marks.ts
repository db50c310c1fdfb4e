// Each apartment's reconciliation leaves a mark with the data: what it read besides the
// apartment's rows (the apartment, the minimal mode, its connections) and the count it
// answered. Temporary triggers of every open drop an apartment's mark as soon as one of its
// bookings or cached events is written, and every mark when a proposal's row is, so a mark
// that is still there says that nothing the run reads was written since, also after an open.
import { registerOpenStep, type SQLiteStore } from '../store';

const TABLE = 'main.channel_reconcile_marks';
const TRIGGER_PREFIX = 'reconcile_mark_';

// A proposal's row takes part in every apartment's reconciliation.
const proposal = (row: 'NEW' | 'OLD') =>
  `COALESCE(${row}.provisional_id, '') != '' OR COALESCE(${row}.policy_snapshot, '') != ''`;

const TRIGGERS: [string, string][] = [
  [
    'bookings_insert',
    `AFTER INSERT ON main.bookings BEGIN DELETE FROM ${TABLE} WHERE id IS NEW.apartment_id OR ${proposal('NEW')}; END`,
  ],
  [
    'bookings_update',
    `AFTER UPDATE ON main.bookings BEGIN DELETE FROM ${TABLE} WHERE id IS NEW.apartment_id OR id IS OLD.apartment_id OR ${proposal('NEW')} OR ${proposal('OLD')}; END`,
  ],
  [
    'bookings_delete',
    `AFTER DELETE ON main.bookings BEGIN DELETE FROM ${TABLE} WHERE id IS OLD.apartment_id OR ${proposal('OLD')}; END`,
  ],
  [
    'events_insert',
    `AFTER INSERT ON main.calendar_events BEGIN DELETE FROM ${TABLE} WHERE id IS NEW.apartment_id; END`,
  ],
  [
    'events_update',
    `AFTER UPDATE ON main.calendar_events BEGIN DELETE FROM ${TABLE} WHERE id IS NEW.apartment_id OR id IS OLD.apartment_id; END`,
  ],
  [
    'events_delete',
    `AFTER DELETE ON main.calendar_events BEGIN DELETE FROM ${TABLE} WHERE id IS OLD.apartment_id; END`,
  ],
];

const WATCHED_COLUMNS: Record<string, string[]> = {
  bookings: ['apartment_id', 'provisional_id', 'policy_snapshot'],
  calendar_events: ['apartment_id'],
};

/** Adds the triggers to every open; without all of them no mark is trusted. */
export function registerReconcileMarks(): void {
  registerOpenStep('channel-reconcile-marks', (ctx) => {
    // An imported database may lack these columns: then no trigger is made, and no mark is trusted.
    for (const [table, columns] of Object.entries(WATCHED_COLUMNS)) {
      const have = new Set(ctx.query(`PRAGMA main.table_info(${table})`).map((r) => String(r.name)));
      if (!columns.every((c) => have.has(c))) return;
    }
    for (const [name, body] of TRIGGERS)
      ctx.run(`CREATE TEMP TRIGGER IF NOT EXISTS ${TRIGGER_PREFIX}${name} ${body}`);
  });
}

async function triggersLive(store: SQLiteStore): Promise<boolean> {
  const rows = await store.query(
    "SELECT COUNT(*) AS n FROM sqlite_temp_master WHERE type = 'trigger' AND substr(name, 1, 15) = ?",
    [TRIGGER_PREFIX],
  );
  return Number(rows[0]?.n) === TRIGGERS.length;
}

/** The count of the apartment's last run when its mark still reads `key`, else null. */
export async function markedCount(
  store: SQLiteStore,
  apartmentId: string,
  key: string,
): Promise<number | null> {
  try {
    const rows = await store.query('SELECT mark, conflicts FROM channel_reconcile_marks WHERE id = ?', [
      apartmentId,
    ]);
    const row = rows[0];
    if (!row || row.mark !== key || !(await triggersLive(store))) return null;
    return Number(row.conflicts) || 0;
  } catch {
    return null; // a project without the table: no mark
  }
}

const PENDING = 'pending:';

/** Stands a pending mark for the run about to read: a write to the apartment's rows drops it. */
export async function pendMark(store: SQLiteStore, apartmentId: string, key: string): Promise<void> {
  try {
    await store.executeAsCache(
      `INSERT INTO channel_reconcile_marks (id, mark, conflicts) VALUES (?, ?, 0)
         ON CONFLICT(id) DO UPDATE SET mark = excluded.mark, conflicts = 0`,
      [apartmentId, PENDING + key],
    );
  } catch {
    // a project without the table keeps no mark
  }
}

/** Turns the pending mark into the run's, when no write dropped it meanwhile. */
export async function settleMark(
  store: SQLiteStore,
  apartmentId: string,
  key: string,
  conflicts: number,
): Promise<void> {
  try {
    await store.executeAsCache(
      'UPDATE channel_reconcile_marks SET mark = ?, conflicts = ? WHERE id = ? AND mark = ?',
      [key, conflicts, apartmentId, PENDING + key],
    );
  } catch {
    // a project without the table keeps no mark
  }
}
