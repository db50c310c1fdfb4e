// Each apartment's reconciliation leaves a mark with the data: what it read besides the
// apartment's rows (the apartment, the minimal mode, its connections) and the count it
// answered. Temporary triggers of every open drop an apartment's mark as soon as one of its
// bookings or cached events is written, and every mark when a proposal's row is, so a mark
// that is still there says that nothing the run reads was written since, also after an open.
// The same triggers count the writes of each apartment's rows (and of proposals) in a
// temporary table: a run that wrote reads the counters before and after, and marks its
// apartment only when they moved by exactly its own writes, so a write by anyone else landing
// meanwhile leaves no mark. An apartment's counter exists only while a run of it is under way
// (the runs under way are counted beside it): a write while none is costs no counting, which
// spares the ingest of a large feed one write per row.
import { registerOpenStep, type SQLiteStore } from '../store';

const TABLE = 'main.channel_reconcile_marks';
const COUNTERS = 'temp.channel_reconcile_writes';
const TRIGGER_PREFIX = 'reconcile_mark_';
const PROPOSALS = 'p';

// A proposal's row takes part in every apartment's reconciliation.
const proposal = (row: 'NEW' | 'OLD') =>
  `COALESCE(${row}.provisional_id, '') != '' OR COALESCE(${row}.policy_snapshot, '') != ''`;

const bump = (key: string) => `UPDATE ${COUNTERS} SET n = n + 1 WHERE id = ${key};`;
const apartmentKey = (row: 'NEW' | 'OLD') => `'a:' || COALESCE(${row}.apartment_id, '')`;

// Each write runs as few statements as it can: the common row (no proposal, its apartment
// kept) drops one mark and bumps one counter; the rarer cases have triggers of their own,
// guarded by a WHEN that costs no read.
const forApartment = (row: 'NEW' | 'OLD') =>
  `DELETE FROM ${TABLE} WHERE id IS ${row}.apartment_id; ${bump(apartmentKey(row))}`;
const forProposal = `DELETE FROM ${TABLE}; ${bump(`'${PROPOSALS}'`)}`;

const TRIGGERS: [string, string][] = [
  ['bookings_insert', `AFTER INSERT ON main.bookings BEGIN ${forApartment('NEW')} END`],
  ['bookings_update', `AFTER UPDATE ON main.bookings BEGIN ${forApartment('NEW')} END`],
  [
    'bookings_moved',
    `AFTER UPDATE ON main.bookings WHEN OLD.apartment_id IS NOT NEW.apartment_id BEGIN ${forApartment('OLD')} END`,
  ],
  ['bookings_delete', `AFTER DELETE ON main.bookings BEGIN ${forApartment('OLD')} END`],
  [
    'bookings_proposal_insert',
    `AFTER INSERT ON main.bookings WHEN ${proposal('NEW')} BEGIN ${forProposal} END`,
  ],
  [
    'bookings_proposal_update',
    `AFTER UPDATE ON main.bookings WHEN (${proposal('NEW')}) OR (${proposal('OLD')}) BEGIN ${forProposal} END`,
  ],
  [
    'bookings_proposal_delete',
    `AFTER DELETE ON main.bookings WHEN ${proposal('OLD')} BEGIN ${forProposal} END`,
  ],
  ['events_insert', `AFTER INSERT ON main.calendar_events BEGIN ${forApartment('NEW')} END`],
  ['events_update', `AFTER UPDATE ON main.calendar_events BEGIN ${forApartment('NEW')} END`],
  [
    'events_moved',
    `AFTER UPDATE ON main.calendar_events WHEN OLD.apartment_id IS NOT NEW.apartment_id BEGIN ${forApartment('OLD')} END`,
  ],
  ['events_delete', `AFTER DELETE ON main.calendar_events BEGIN ${forApartment('OLD')} END`],
];

const WATCHED_COLUMNS: Record<string, string[]> = {
  bookings: ['apartment_id', 'provisional_id', 'policy_snapshot'],
  calendar_events: ['apartment_id'],
};

/** Adds the triggers to every open; without all of them no mark is trusted. */
export function registerReconcileMarks(): void {
  registerOpenStep('channel-reconcile-marks', (ctx) => {
    ctx.run(
      `CREATE TEMP TABLE IF NOT EXISTS ${COUNTERS.slice(5)} (id TEXT PRIMARY KEY, n INTEGER NOT NULL, runs INTEGER NOT NULL DEFAULT 0)`,
    );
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

/** The write counters of an apartment's rows and of proposals, as a run starts. */
export interface WriteCounts {
  apartment: number;
  proposals: number;
}

const STARTED = `INSERT INTO ${COUNTERS} (id, n, runs) VALUES (?, 0, 1), (?, 0, 1)
  ON CONFLICT(id) DO UPDATE SET runs = runs + 1`;

/**
 * Starts counting the writes of the apartment's rows and of proposals for a run, and answers
 * the counters now, or null when this open keeps none (no mark is then left). A run given
 * counters ends with `stopCounting`, whatever its outcome.
 */
export async function writeCounts(store: SQLiteStore, apartmentId: string): Promise<WriteCounts | null> {
  try {
    if (!(await triggersLive(store))) return null;
    await store.executeAsCache(STARTED, [`a:${apartmentId}`, PROPOSALS]);
    const rows = await store.query(`SELECT id, n FROM ${COUNTERS} WHERE id IN (?, ?)`, [
      `a:${apartmentId}`,
      PROPOSALS,
    ]);
    const of = (id: string) => Number(rows.find((r) => r.id === id)?.n ?? 0);
    return { apartment: of(`a:${apartmentId}`), proposals: of(PROPOSALS) };
  } catch {
    return null;
  }
}

/**
 * Leaves the run's mark when, since `before`, the apartment's rows were written exactly
 * `own` times (the run's own writes) and no proposal was: checked and stored in one statement.
 */
export async function leaveMark(
  store: SQLiteStore,
  apartmentId: string,
  key: string,
  conflicts: number,
  before: WriteCounts,
  own: number,
): Promise<void> {
  // No counter (the database was opened again meanwhile): no mark.
  const count = `(SELECT n FROM ${COUNTERS} WHERE id = ?)`;
  try {
    await store.executeAsCache(
      `INSERT INTO channel_reconcile_marks (id, mark, conflicts)
         SELECT ?, ?, ? WHERE ${count} = ? AND ${count} = ?
         ON CONFLICT(id) DO UPDATE SET mark = excluded.mark, conflicts = excluded.conflicts`,
      [apartmentId, key, conflicts, `a:${apartmentId}`, before.apartment + own, PROPOSALS, before.proposals],
    );
  } catch {
    // a project without the table keeps no mark
  }
}

/**
 * Ends a run's counting: a counter no run uses any more goes, so writes meanwhile cost no
 * counting. A run's own count stays as long as it is under way.
 */
export async function stopCounting(store: SQLiteStore, apartmentId: string): Promise<void> {
  try {
    const ids = [`a:${apartmentId}`, PROPOSALS];
    await store.executeAsCache(`UPDATE ${COUNTERS} SET runs = runs - 1 WHERE id IN (?, ?)`, ids);
    await store.executeAsCache(`DELETE FROM ${COUNTERS} WHERE id IN (?, ?) AND runs <= 0`, ids);
  } catch {
    // a counter left behind only costs its counting
  }
}
