// The bookings list read in SQL: the rows `mergeBookings`, `filterBookings` and `sortBookings`
// give over the whole lists, in the same order, a window at a time. SQLite judges every record
// whose texts and price it reads as the page does (printable ASCII texts, numeric prices); the
// others come back and are judged by the page's own predicates, their verdicts bound as lists.
import {
  BLOCK_WORDS,
  isBlockOrProvisional,
  isRealBooking,
  nextTask,
  readVersion,
  type Row,
  type SQLiteStore,
} from '../../store';
import type { Booking } from '../booking';
import { PRESENT, foldedRecords, lastOrFirst } from '../ledger-record-sql';
import type { Days, ListFilters, ListTraveler, ListedBooking, SortKey } from './list';

const SCOPE = (t: string) => `(${t}.project_id = ?1 OR ${t}.project_id IS NULL)`;
// The same for a read of every row of the project: a scan reads each row once, the project
// index would read it and its index entry (the project's rows are nearly all of them).
const SCANNED = (t: string) => `(+${t}.project_id = ?1 OR +${t}.project_id IS NULL)`;

// The merged list is built once per state of its tables, in a few steps (each a task of its
// own), into tables of the connection's temporary database: never saved, gone with the
// connection, and rebuilt whenever a write has touched bookings or movements since.
//
// Ledger records come in the order of their first movement as the rebuild reads them: loose
// stays (no reservation id) first, by their own order, then reservations by id. `gpos` is a
// text that sorts so: "0" and the loose stay's place, or "1" and the reservation id.
const LOOSE = `
loose AS MATERIALIZED (
  SELECT k, MIN(n) AS lp FROM (
    SELECT COALESCE(CAST(id AS TEXT), 'null') AS k,
           ROW_NUMBER() OVER (ORDER BY reservation_id, source_event_type DESC, created_at, rowid) AS n
      FROM accounting_movements m
     WHERE (reservation_id IS NULL OR reservation_id = '') AND source_event_type = 'STAY_RESERVATION'
       AND ${SCOPE('m')})
   GROUP BY k
)`;
const GROUP_ROWS = `
SELECT k, printf('0%010d', lp) AS gpos FROM loose
UNION ALL
SELECT k, '1' || k FROM (
  SELECT DISTINCT reservation_id AS k FROM accounting_movements m
   WHERE ${PRESENT('reservation_id')} AND ${SCOPE('m')})
 WHERE k NOT IN (SELECT k FROM loose)`;
const GROUPS = `CREATE TEMP TABLE bl_grp AS WITH ${LOOSE} ${GROUP_ROWS}`;

// Each ledger record stands for the row of its id, else the first row of that reference.
const BY_REF = `
CREATE TEMP TABLE bl_byref AS
SELECT g.k, g.gpos,
       (SELECT b.rowid FROM bookings b
         WHERE b.external_ref = g.k AND b.external_ref != '' AND ${SCOPE('b')}
         ORDER BY b.check_in DESC, b.rowid LIMIT 1) AS br
  FROM temp.bl_grp g
 WHERE NOT EXISTS (SELECT 1 FROM bookings b WHERE b.id = g.k AND ${SCOPE('b')})`;

// A row is listed at the place of the first ledger record standing for it.
const LISTED = [
  'CREATE TEMP TABLE bl_lst (br INTEGER PRIMARY KEY, gpos TEXT)',
  `INSERT INTO temp.bl_lst
   SELECT br, MIN(gpos) FROM (
     SELECT b.rowid AS br, g.gpos FROM temp.bl_grp g JOIN bookings b ON b.id = g.k WHERE ${SCOPE('b')}
     UNION ALL
     SELECT br, gpos FROM temp.bl_byref WHERE br IS NOT NULL)
    GROUP BY br`,
];

// The records of no row, rebuilt as the ledger rebuilds them, with what the list shows of them.
// (Over `orphan`: the keys and places of those records.)
const REBUILT_CTES = `
om AS (
  SELECT o.k, m.rowid AS r, m.reservation_id AS res, m.source_event_type AS src, m.created_at,
         m.type, m.concept, m.amount_gross, m.import_hash, m.check_in, m.check_out, m.event_state,
         m.date, m.payment_id, m.apartment_id, m.traveler_id, m.platform
    FROM orphan o CROSS JOIN accounting_movements m ON m.reservation_id = o.k
   WHERE ${PRESENT('m.reservation_id')} AND ${SCOPE('m')}
  UNION ALL
  SELECT COALESCE(CAST(m.id AS TEXT), 'null'), m.rowid, m.reservation_id, m.source_event_type, m.created_at,
         m.type, m.concept, m.amount_gross, m.import_hash, m.check_in, m.check_out, m.event_state,
         m.date, m.payment_id, m.apartment_id, m.traveler_id, m.platform
    FROM accounting_movements m
   WHERE (m.id IN (SELECT k FROM orphan) OR (m.id IS NULL AND 'null' IN (SELECT k FROM orphan)))
     AND (m.reservation_id IS NULL OR m.reservation_id = '') AND m.source_event_type = 'STAY_RESERVATION'
     AND ${SCOPE('m')}
),
paid AS (SELECT DISTINCT res AS k FROM om WHERE ${PRESENT('payment_id')} AND ${PRESENT('res')}),
${foldedRecords('om', [
  "MAX(CASE WHEN n = 1 THEN COALESCE(traveler_id, '') END) AS first_traveler",
  `MAX(CASE WHEN n = 1 THEN CASE WHEN ${PRESENT('platform')} THEN platform ELSE 'manual' END END) AS source`,
  "MAX(CASE WHEN n = 1 THEN COALESCE(apartment_id, '') END) AS apartment_id",
  `MAX(CASE WHEN n = 1 THEN CASE WHEN created_at IS NULL OR created_at = '' THEN ?2
                              WHEN typeof(created_at) IN ('integer', 'real') THEN created_at
                              ELSE 0 END END) AS created_at`,
  `MAX(CASE WHEN NOT skip AND ${PRESENT('traveler_id')} THEN place || traveler_id END) AS last_traveler`,
])},
rebuilt AS (
SELECT g.k, o.gpos, ${lastOrFirst('in')} AS check_in, ${lastOrFirst('out')} AS check_out,
       source, apartment_id, ${lastOrFirst('traveler')} AS traveler_id, ${lastOrFirst('guest')} AS guest_name,
       ${lastOrFirst('state')} AS event_state, total_price, created_at, odd
  FROM folded g
  JOIN orphan o ON o.k = g.k)`;
const REBUILT = `
CREATE TEMP TABLE bl_rebuilt AS
WITH orphan AS MATERIALIZED (SELECT k, gpos FROM temp.bl_byref WHERE br IS NULL), ${REBUILT_CTES}
SELECT * FROM rebuilt`;

// Printable ASCII only: SQLite lowers, trims and compares such a text as the page does.
const PLAIN = (c: string) => `(${c} NOT GLOB '*[^ -~]*')`;

// the words are constants of the predicates, written into the statement as they are; a name
// holding one is judged by the page's predicate ("María Cerrada" is a guest, "Cerrado" a block)
const NAMED = (g: string) =>
  `(trim(lower(${g})) != ''${BLOCK_WORDS.map((w) => ` AND instr(lower(${g}), '${w.replace(/'/g, "''")}') = 0`).join('')})`;

// 1 block or provisional, 0 real, NULL when the page's predicate must judge it.
const BLOCKISH = `CASE
  WHEN odd THEN NULL
  WHEN event_kind IS 'BLOCK' OR event_state IS 'provisional' THEN 1
  WHEN typeof(total_price) IN ('integer', 'real') AND total_price > 0 THEN 0
  WHEN typeof(total_price) IN ('integer', 'real', 'null') AND trim(COALESCE(guest_name, '')) = '' THEN 1
  WHEN typeof(total_price) IN ('integer', 'real', 'null') AND ${PLAIN("COALESCE(guest_name, '')")}
    AND ${NAMED("COALESCE(guest_name, '')")} THEN 0
  END`;

// The merged list's records straight from the tables, as a CTE `merged` (key, br, id,
// check_in, check_out, guest_name, total_price, event_kind, event_state, odd, external_ref,
// gpos of a rebuilt record, status, source, apartment_id, created_at, updated_at, blockish;
// ?1 the project, ?2 now): for a count or a few records, which need neither the list's order
// nor its temporary tables. The records of no row are those of the ledger standing for none.
const ROW_RECORDS = `
SELECT 'b' || b.rowid AS key, b.rowid AS br, b.id, b.check_in, b.check_out, b.guest_name, b.total_price,
       b.event_kind, b.event_state, 0 AS odd, b.external_ref, NULL AS gpos, b.status, b.source,
       b.apartment_id, b.created_at, b.updated_at
  FROM bookings b WHERE ${SCANNED('b')}`;
const MERGED_RECORDS = `${LOOSE},
orphan AS MATERIALIZED (
  SELECT k, gpos FROM (${GROUP_ROWS}) g
   WHERE NOT EXISTS (SELECT 1 FROM bookings b WHERE b.id = g.k AND ${SCOPE('b')})
     AND NOT EXISTS (SELECT 1 FROM bookings b WHERE b.external_ref = g.k AND b.external_ref != '' AND ${SCOPE('b')})
), ${REBUILT_CTES},
merged AS (
  SELECT *, ${BLOCKISH} AS blockish
    FROM (${ROW_RECORDS}
      UNION ALL
      SELECT 'a' || k, NULL, k, check_in, check_out, guest_name, total_price, 'BOOKING', event_state, odd,
             NULL, gpos, 'confirmed', source, apartment_id, created_at, NULL
        FROM rebuilt)
)`;

/**
 * `MERGED_RECORDS` when every ledger record stands for the row of its own id (see
 * `ROWS_COVER_LEDGER`): the booking rows alone.
 */
const ROW_MERGED_RECORDS = `merged AS (SELECT *, ${BLOCKISH} AS blockish FROM (${ROW_RECORDS}))`;

/**
 * Over `ROW_MERGED_RECORDS`, one column: 1 when it is the whole merged list. So it is when the
 * ledger has no loose stay and each of its reservations is the id of a row, one row an id (the
 * rows counted are those whose id is a reservation: as many as there are reservations). A
 * count and a look-up in the reservation index per row, against finding each record's row.
 */
const ROWS_COVER_LEDGER = `
  NOT EXISTS (SELECT 1 FROM accounting_movements m
               WHERE (m.reservation_id IS NULL OR m.reservation_id = '') AND m.source_event_type = 'STAY_RESERVATION'
                 AND ${SCOPE('m')})
  AND (SELECT COUNT(*) FROM pragma_table_info('bookings') WHERE pk > 0) = 1
  AND (SELECT pk FROM pragma_table_info('bookings') WHERE name = 'id') = 1
  AND TOTAL(EXISTS (SELECT 1 FROM accounting_movements m
                     WHERE m.reservation_id = merged.id AND ${PRESENT('m.reservation_id')} AND ${SCOPE('m')}))
      = (SELECT COUNT(*) FROM (SELECT DISTINCT reservation_id FROM accounting_movements m
                                WHERE ${PRESENT('reservation_id')} AND ${SCOPE('m')}))`;

// The merged list: each booking row of the project (`br` its rowid) and each ledger record of
// no row (`k` its id). In the merged order (`PLACE`) rows listed through the ledger stand at
// their record's place, the others after them, latest check-in first.
const LIST = [
  `CREATE TEMP TABLE bl_list AS
   SELECT *, ${BLOCKISH} AS blockish
     FROM (
       SELECT 'b' || b.rowid AS key, b.rowid AS br, l.gpos, b.id, b.check_in, b.check_out, b.status,
              b.source, b.apartment_id, b.traveler_id, b.guest_name, b.total_price, b.event_kind,
              b.event_state, b.created_at, b.updated_at, b.external_ref, b.summary, b.payment_notes, 0 AS odd
         FROM bookings b LEFT JOIN temp.bl_lst l ON l.br = b.rowid
        WHERE ${SCOPE('b')}
       UNION ALL
       SELECT 'a' || k, NULL, gpos, k, check_in, check_out, 'confirmed', source, apartment_id, traveler_id,
              guest_name, total_price, 'BOOKING', event_state, created_at, NULL, NULL, NULL, NULL, odd
         FROM temp.bl_rebuilt)`,
  'CREATE INDEX temp.bl_list_id ON bl_list (id)',
];

const STEPS: readonly string[] = [GROUPS, BY_REF, ...LISTED, REBUILT, ...LIST];
const DROP = ['bl_grp', 'bl_byref', 'bl_lst', 'bl_rebuilt', 'bl_list'].map(
  (t) => `DROP TABLE IF EXISTS temp.${t}`,
);

// The searched texts, as the page takes them: the traveller's name (else the guest name), its
// document, the reference, summary, notes and the apartment's name.
const HAY = [
  "CASE WHEN t.id IS NOT NULL THEN COALESCE(t.nombre, '') || ' ' || COALESCE(t.apellidos, '') ELSE m.guest_name END",
  't.documento',
  'm.external_ref',
  'm.summary',
  'm.payment_notes',
  'ap.name',
];

// Each record with what its filters and sorts read; travellers and apartments as they are now.
const JUDGED = `
judged AS (
  SELECT m.*, ${HAY.map((h, i) => `${h} AS h${i}`).join(', ')},
         ${PLAIN(HAY.map((h) => `COALESCE(${h}, '')`).join(' || '))} AS plain
    FROM temp.bl_list m
    LEFT JOIN travelers t ON t.id = m.traveler_id AND m.traveler_id != '' AND ${SCOPE('t')}
    LEFT JOIN apartments ap ON ap.id = m.apartment_id AND m.apartment_id != ''
)`;

const PLACE = 'gpos IS NULL, gpos, check_in DESC, br';

export interface ListQuery {
  filters: ListFilters;
  sort: SortKey;
  days: Days;
}

/** What the page shows of the list as a whole. */
export interface ListSummary {
  /** Records of the merged list. */
  records: number;
  internalCount: number;
  accountingCount: number;
  /** Every source of the list as its sort reads it ('' for none), each once. */
  sources: string[];
}

/** The records SQLite leaves to the page: the blocks among them, and their searched texts. */
export interface Undecided {
  blocks: string[];
  /** Records with a searched text out of printable ASCII, and those texts in lower case. */
  texts: Map<string, string[]>;
}

/** The verdicts for one search text. */
export interface PageVerdicts {
  blocks: string[];
  /** The records whose match the page judges, and those of them that match. */
  judged: string[];
  matches: string[];
}

interface KeptList {
  version: string;
  summary: Promise<ListSummary>;
}

const built = new WeakMap<SQLiteStore, KeptList>();

const versionOf = (store: SQLiteStore) => readVersion(store, ['bookings', 'accounting_movements']);

/**
 * Builds the merged list unless it stands for the tables as they are, and answers its
 * summary. The version is taken before the build, so a write made while it runs leaves the
 * list stale for the next call.
 */
export function ensureList(store: SQLiteStore): Promise<ListSummary> {
  const version = versionOf(store);
  const kept = built.get(store);
  if (kept?.version === version) {
    // a new connection (the project opened again, or restored) has lost its temporary tables
    return kept.summary.then(async (summary) => {
      const there = await store.query("SELECT 1 FROM temp.sqlite_master WHERE name = 'bl_list'");
      if (there.length > 0) return summary;
      if (built.get(store) === kept) built.delete(store);
      return ensureList(store);
    });
  }
  // a build still running (a write came meanwhile) ends first: two builds share the tables
  const running = kept?.summary.catch(() => undefined) ?? Promise.resolve();
  const entry: KeptList = { version, summary: running.then(() => buildList(store)) };
  built.set(store, entry);
  entry.summary.catch(() => {
    if (built.get(store) === entry) built.delete(store);
  });
  return entry.summary;
}

/** The project was closed while the list was read: nothing to show, nothing gone wrong. */
export class ListClosedError extends Error {
  constructor() {
    super('The project was closed while the bookings list was read');
  }
}

function stillOpen(store: SQLiteStore): void {
  if (!store.isReady()) throw new ListClosedError();
}

// The build's statements are steps of the store's queue: a table cannot be dropped while a
// read of the queue holds its statement open between two turns of the page.
const buildStep = (store: SQLiteStore, sql: string, params: readonly unknown[] = []) =>
  store.executeAsCache(sql, params);

async function buildList(store: SQLiteStore): Promise<ListSummary> {
  const params = [store.getProjectScopeId(), Date.now()];
  for (const sql of DROP) await buildStep(store, sql);
  for (const sql of STEPS) {
    // each step holds the thread a while: the page gets its turn in between, and may close
    // the project meanwhile
    await nextTask();
    stillOpen(store);
    await buildStep(store, sql, params.slice(0, sql.includes('?2') ? 2 : sql.includes('?1') ? 1 : 0));
  }
  const rows = await store.query(
    `SELECT NULL AS source, (SELECT COUNT(*) FROM temp.bl_list) AS records,
            (SELECT COUNT(*) FROM temp.bl_list WHERE br IS NOT NULL) AS internal,
            (SELECT COUNT(*) FROM temp.bl_grp) AS accounting
     UNION ALL
     SELECT DISTINCT COALESCE(source, ''), NULL, NULL, NULL FROM temp.bl_list`,
  );
  for (const sql of DROP.slice(0, -1)) await buildStep(store, sql);
  await nextTask();
  const [head, ...sources] = rows;
  return {
    records: Number(head?.records ?? 0),
    internalCount: Number(head?.internal ?? 0),
    accountingCount: Number(head?.accounting ?? 0),
    sources: sources.map((r) => String(r.source)),
  };
}

/**
 * A read of the built list. A new connection has no temporary tables, and one that loses
 * them in the middle of a build fails the build: the list is then built again and the read
 * runs once more.
 */
async function withList<T>(store: SQLiteStore, read: () => Promise<T>): Promise<T> {
  try {
    await ensureList(store);
    stillOpen(store);
    return await read();
  } catch (err) {
    if (!/no such table: (temp\.)?bl_/.test(String(err))) throw err;
    built.delete(store);
    await ensureList(store);
    stillOpen(store);
    return read();
  }
}

/**
 * A read of the list as last built (built first when there is none): for a caller's reads
 * after its own `ensureList`, which writes made meanwhile (a sync pass writes for a while)
 * would otherwise send into one build after another.
 */
export async function overBuiltList<T>(store: SQLiteStore, read: () => Promise<T>): Promise<T> {
  const kept = built.get(store);
  if (
    !kept ||
    !(await kept.summary.then(
      () => true,
      () => false,
    ))
  )
    return withList(store, read);
  stillOpen(store);
  try {
    return await read();
  } catch (err) {
    if (!/no such table: (temp\.)?bl_/.test(String(err))) throw err;
    return withList(store, read);
  }
}

/** A read of the built list's table `temp.bl_list`, over the list as last built. */
export const queryList = (store: SQLiteStore, sql: string, params: readonly unknown[] = []): Promise<Row[]> =>
  overBuiltList(store, () => store.query(sql, params));

// The place of a ledger record's key `x` (see `GROUPS`), or NULL when the ledger has none.
const KEY_PLACE = (x: string) => `COALESCE(
  (SELECT printf('0%010d', lp) FROM loose WHERE loose.k = ${x}),
  CASE WHEN EXISTS (SELECT 1 FROM accounting_movements m
                     WHERE m.reservation_id = ${x} AND ${PRESENT('m.reservation_id')} AND ${SCOPE('m')})
       THEN '1' || ${x} END)`;
const EARLIER = (a: string, b: string) => `CASE WHEN (${a}) IS NULL THEN (${b})
  WHEN (${b}) IS NULL OR (${a}) <= (${b}) THEN (${a}) ELSE (${b}) END`;
// A row's place in the merged order without the built list (see `LISTED`): the earliest of its
// id's record and of the record its outside reference names when that record has no row of its
// own and the row is the first of that reference. For a few rows: it looks each one up.
const rowPlace = (t: string) =>
  EARLIER(
    KEY_PLACE(`${t}.id`),
    `CASE WHEN ${PRESENT(`${t}.external_ref`)}
         AND NOT EXISTS (SELECT 1 FROM bookings x WHERE x.id = ${t}.external_ref AND ${SCOPE('x')})
         AND ${t}.br = (SELECT x.rowid FROM bookings x
                           WHERE x.external_ref = ${t}.external_ref AND x.external_ref != '' AND ${SCOPE('x')}
                           ORDER BY x.check_in DESC, x.rowid LIMIT 1)
        THEN ${KEY_PLACE(`${t}.external_ref`)} END`,
  );

const coverage = new WeakMap<SQLiteStore, { version: string; records: Promise<string> }>();

/**
 * The merged records as a CTE `merged` with `loose` (see `MERGED_RECORDS`), read the cheaper
 * way the ledger allows (found out once for the tables as they are).
 */
export function mergedRecords(store: SQLiteStore): Promise<string> {
  const version = versionOf(store);
  const kept = coverage.get(store);
  if (kept?.version === version) return kept.records;
  const records = store
    .query(`WITH ${ROW_MERGED_RECORDS} SELECT ${ROWS_COVER_LEDGER} AS whole FROM merged`, [
      store.getProjectScopeId(),
    ])
    .then(([cover]) => (Number(cover?.whole) ? `${LOOSE}, ${ROW_MERGED_RECORDS}` : MERGED_RECORDS));
  coverage.set(store, { version, records });
  records.catch(() => {
    if (coverage.get(store)?.records === records) coverage.delete(store);
  });
  return records;
}

/** Whether the list stands built (or is being built) for the tables as they are. */
function listStands(store: SQLiteStore): boolean {
  return built.get(store)?.version === versionOf(store);
}

/**
 * Whether a read of the list's start needs no build: none stands for the tables as they are
 * and the query's order and filters read the records' own columns (no search, an order of
 * dates). Opening the page then reads its first rows and counts without first placing every
 * record; a later window builds the list.
 */
export function startsWithoutList(store: SQLiteStore, q: ListQuery): boolean {
  return !listStands(store) && !searches(q.filters.search) && DIRECT_SORTS.has(q.sort);
}

// The orders of few ties (a day, a time), whose first rows are few to place.
const DIRECT_SORTS: ReadonlySet<SortKey> = new Set([
  'checkin_asc',
  'checkin_desc',
  'checkout_asc',
  'checkout_desc',
  'created_desc',
]);

/** The parameters a statement numbers (?1 to ?n, the highest it names): the engine refuses more. */
export const boundTo = (sql: string, params: readonly unknown[]): unknown[] =>
  params.slice(0, Math.max(0, ...[...sql.matchAll(/\?(\d+)/g)].map((m) => Number(m[1]))));
const numbered = (store: SQLiteStore, sql: string, params: readonly unknown[]) =>
  store.query(sql, boundTo(sql, params));

/** The list's summary read straight from the tables, as `readListSummary` gives it. */
async function summaryWithoutList(store: SQLiteStore): Promise<ListSummary> {
  const records = await mergedRecords(store);
  await nextTask();
  const [row] = await numbered(
    store,
    `WITH ${records}
     SELECT COUNT(*) AS records, TOTAL(br IS NOT NULL) AS internal,
            (SELECT COUNT(*) FROM (${GROUP_ROWS})) AS accounting,
            json_group_array(DISTINCT COALESCE(source, '')) AS sources
       FROM merged`,
    [store.getProjectScopeId(), Date.now()],
  );
  return {
    records: Number(row?.records ?? 0),
    internalCount: Number(row?.internal ?? 0),
    accountingCount: Number(row?.accounting ?? 0),
    sources: (JSON.parse(String(row?.sources ?? '[]')) as unknown[]).map(String),
  };
}

/** The first `limit` records of the query straight from the tables (see `startsWithoutList`). */
async function startWithoutList(
  store: SQLiteStore,
  q: ListQuery,
  verdicts: PageVerdicts,
  ctx: ListOrderContext,
  limit: number,
): Promise<ListWindow> {
  const records = await mergedRecords(store);
  const { where, order, params } = build(q, verdicts, ctx, store);
  const descending = / DESC$/.test(order);
  const key = descending ? order.slice(0, -' DESC'.length) : order;
  await nextTask();
  const [counted] = await numbered(
    store,
    `WITH ${records} SELECT COUNT(*) AS total FROM merged ${where}`,
    params,
  );
  const total = Number(counted?.total ?? 0);
  if (total === 0) return { total, records: [], fromAccounting: new Set(), travelers: new Map() };
  await nextTask();
  // The records up to the last one's value of the order, and only those placed: a record's
  // place is looked up one by one.
  const last = `?${params.push(Math.max(0, Math.min(limit, total) - 1))}`;
  const lim = `?${params.push(limit)}`;
  const keys = await numbered(
    store,
    `WITH ${records},
     kept AS (SELECT * FROM merged ${where}),
     edge AS (SELECT ${key} AS v FROM kept ORDER BY ${order} LIMIT 1 OFFSET ${last})
     SELECT key FROM (
       SELECT key, check_in, br, ${key} AS v, CASE WHEN br IS NULL THEN gpos ELSE ${rowPlace('kept')} END AS gpos
         FROM kept WHERE (${key}) ${descending ? '>=' : '<='} (SELECT v FROM edge))
      ORDER BY v${descending ? ' DESC' : ''}, ${PLACE} LIMIT ${lim}`,
    params,
  );
  const {
    records: listed,
    fromAccounting,
    travelers,
  } = await readRecords(
    store,
    keys.map((r) => String(r.key)),
  );
  return { total, records: listed, fromAccounting, travelers };
}

/**
 * The real records of the list (neither blocks nor provisional, as the page's predicates
 * judge them) whose check-in lies from `from` to `to`, both included, in the list's order:
 * read straight from the tables, the list is not built for them.
 */
export async function readRealArrivals(
  store: SQLiteStore,
  from: string,
  to: string,
): Promise<ListedBooking[]> {
  const records = await mergedRecords(store);
  await nextTask();
  const rows = await numbered(
    store,
    `WITH ${records}
     SELECT key, blockish FROM (
       SELECT key, blockish, check_in, br, CASE WHEN br IS NULL THEN gpos ELSE ${rowPlace('merged')} END AS gpos
         FROM merged WHERE blockish IS NOT 1 AND check_in >= ?3 AND check_in <= ?4)
      ORDER BY ${PLACE}`,
    [store.getProjectScopeId(), Date.now(), from, to],
  );
  const { keyed } = await readRecords(
    store,
    rows.map((r) => String(r.key)),
  );
  const undecided = new Set(rows.filter((r) => r.blockish === null).map((r) => String(r.key)));
  // the records SQLite left to the page, judged by its predicate
  return keyed.filter(([key, b]) => !undecided.has(key) || isRealBooking(b)).map(([, b]) => b);
}

/**
 * The list's summary, built when the tables have changed; with `start` (see
 * `startsWithoutList`), read without the build while none stands.
 */
export const readListSummary = (store: SQLiteStore, start = false): Promise<ListSummary> =>
  start && !listStands(store) ? summaryWithoutList(store) : withList(store, () => ensureList(store));

/** The statements that build the list, in order (for their query plans). */
export const LIST_STEPS: readonly string[] = STEPS;

const needleOf = (search: string) => search.trim().toLowerCase();

/**
 * The records SQLite cannot judge (a text out of printable ASCII, a price stored as text, a
 * ledger amount stored as text), judged here by the page's predicates. The searched texts are
 * read only `forSearch`: in a season with accented names they are most of the list.
 */
export async function readUndecided(
  store: SQLiteStore,
  forSearch = true,
  over: typeof withList = withList,
): Promise<Undecided> {
  const rows = await (!forSearch && !listStands(store)
    ? // the start of the list is read without the build: so are its verdicts
      mergedRecords(store).then((records) =>
        numbered(
          store,
          `WITH ${records}
           SELECT key, odd, guest_name, total_price, event_kind, event_state, 1 AS undecided, 0 AS odd_text
             FROM merged WHERE blockish IS NULL`,
          [store.getProjectScopeId(), Date.now()],
        ),
      )
    : over(store, () =>
        forSearch
          ? store.query(
              `WITH ${JUDGED}
           SELECT key, odd, guest_name, total_price, event_kind, event_state, blockish IS NULL AS undecided,
                  NOT plain AS odd_text, ${HAY.map((_, i) => `h${i}`).join(', ')}
             FROM judged WHERE blockish IS NULL OR NOT plain`,
              [store.getProjectScopeId()],
            )
          : store.query(
              `SELECT key, odd, guest_name, total_price, event_kind, event_state, 1 AS undecided, 0 AS odd_text
             FROM temp.bl_list WHERE blockish IS NULL`,
            ),
      ));
  const odd = rows.filter((r) => Number(r.odd)).map((r) => String(r.key).slice(1));
  const rebuilt = new Map<string, Booking>();
  if (odd.length > 0)
    for (const b of await store.getBookingsFromAccounting(odd))
      rebuilt.set(`a${b.id}`, b as unknown as Booking);
  const blocks: string[] = [];
  const texts = new Map<string, string[]>();
  for (const r of rows) {
    const key = String(r.key);
    if (Number(r.undecided)) {
      const record = rebuilt.get(key) ?? (r as Parameters<typeof isBlockOrProvisional>[0]);
      if (isBlockOrProvisional(record)) blocks.push(key);
    }
    if (Number(r.odd_text))
      texts.set(
        key,
        HAY.map((_, i) => r[`h${i}`])
          .filter((f) => !!f)
          .map((f) => String(f).toLowerCase()),
      );
  }
  return { blocks, texts };
}

/** The verdicts for one search text, over what `readUndecided` answered. */
export function verdictsFor(undecided: Undecided, search: string): PageVerdicts {
  const needle = needleOf(search);
  const matches: string[] = [];
  if (needle)
    for (const [key, fields] of undecided.texts)
      if (fields.some((f) => f.includes(needle))) matches.push(key);
  return { blocks: undecided.blocks, judged: [...undecided.texts.keys()], matches };
}

/** Whether a search text needs the searched texts of `readUndecided`. */
export const searches = (search: string): boolean => needleOf(search) !== '';

/** `verdictsFor` of a fresh `readUndecided`. */
export async function readVerdicts(store: SQLiteStore, search: string): Promise<PageVerdicts> {
  return verdictsFor(await readUndecided(store, searches(search)), search);
}

/** Ranks of texts by a collator, equal texts sharing one. */
function ranksOf(texts: Iterable<string>, compare: (a: string, b: string) => number): Map<string, number> {
  const sorted = [...new Set(texts)].sort(compare);
  const ranks = new Map<string, number>();
  let rank = 0;
  sorted.forEach((t, i) => {
    if (i > 0 && compare(sorted[i - 1]!, t) !== 0) rank = i;
    ranks.set(t, rank);
  });
  return ranks;
}

export interface ListOrderContext {
  /** Every apartment the page knows, for the apartment sort. */
  apartments: readonly { id: string; name?: string | null }[];
  summary: ListSummary;
  collator: Intl.Collator;
}

interface Built {
  where: string;
  order: string;
  joins: string;
  params: unknown[];
}

function build(q: ListQuery, verdicts: PageVerdicts, ctx: ListOrderContext, store: SQLiteStore): Built {
  const f = q.filters;
  const params: unknown[] = [store.getProjectScopeId(), Date.now()];
  const bind = (v: unknown) => {
    params.push(v);
    return `?${params.length}`;
  };
  const block = `COALESCE(blockish, key IN (SELECT value FROM json_each(${bind(JSON.stringify(verdicts.blocks))})))`;
  const where: string[] = [];
  const needle = needleOf(f.search);
  if (needle) {
    const n = bind(needle);
    const sure = HAY.map((_, i) => `instr(lower(h${i}), ${n}) > 0`).join(' OR ');
    const judged = bind(JSON.stringify(verdicts.judged));
    const matches = bind(JSON.stringify(verdicts.matches));
    where.push(
      `CASE WHEN key IN (SELECT value FROM json_each(${judged}))
            THEN key IN (SELECT value FROM json_each(${matches})) ELSE ${sure} END`,
    );
  }
  const ci = "COALESCE(check_in, '')";
  const co = "COALESCE(check_out, '')";
  if (f.mode === 'TODAY') {
    const today = bind(q.days.local);
    where.push(`NOT ${block}`);
    if (f.todayView === 'arrivals_today') where.push(`${ci} = ${today}`);
    else if (f.todayView === 'departures_today') where.push(`${co} = ${today}`);
    else where.push(`${ci} <= ${today} AND ${today} < ${co}`);
  } else {
    if (f.source !== 'ALL') where.push(`source IS ${bind(f.source)}`);
    if (f.status !== 'ALL') where.push(`status IS ${bind(f.status)}`);
    if (f.apartment !== 'ALL') where.push(`apartment_id IS ${bind(f.apartment)}`);
    if (!f.showBlocks) where.push(`NOT ${block}`);
    if (f.phase !== 'ALL') {
      const today = bind(q.days.madrid);
      where.push(`status IS NOT 'cancelled' AND NOT ${block}`);
      where.push(
        `(CASE WHEN ${today} <= ${ci} THEN 'upcoming' WHEN ${today} >= ${co} THEN 'past' ELSE 'staying' END) = ${bind(f.phase)}`,
      );
    }
  }
  let joins = '';
  const created = (c: string) => `CASE WHEN ${c} IS NULL OR ${c} = 0 OR ${c} = '' THEN NULL ELSE ${c} END`;
  const orders: Record<SortKey, () => string> = {
    checkin_asc: () => ci,
    checkin_desc: () => `${ci} DESC`,
    checkout_asc: () => co,
    checkout_desc: () => `${co} DESC`,
    created_desc: () => `COALESCE(${created('created_at')}, ${created('updated_at')}, 0) DESC`,
    apartment: () => {
      const names = new Map(ctx.apartments.map((a) => [String(a.id), a.name ?? '']));
      const ranks = ranksOf(['', ...names.values()], ctx.collator.compare);
      const byId = Object.fromEntries([...names].map(([id, name]) => [id, ranks.get(name)]));
      joins = `LEFT JOIN (SELECT key AS id, value AS rank FROM json_each(${bind(JSON.stringify(byId))})) ar
                 ON ar.id = judged.apartment_id AND judged.apartment_id != ''`;
      return `COALESCE(ar.rank, ${bind(ranks.get(''))})`;
    },
    channel: () => {
      const ranks = ranksOf(['', ...ctx.summary.sources], ctx.collator.compare);
      joins = `LEFT JOIN (SELECT key AS src, value AS rank FROM json_each(${bind(JSON.stringify(Object.fromEntries(ranks)))})) sr
                 ON sr.src = COALESCE(judged.source, '')`;
      return 'sr.rank';
    },
    status: () => "status IS 'confirmed' DESC",
  };
  const order = orders[q.sort]();
  return { where: where.length ? `WHERE ${where.join(' AND ')}` : '', order, joins, params };
}

/** One window of the list in its order, and how many records the filters keep. */
export interface ListWindow {
  total: number;
  records: ListedBooking[];
  /** Ids of the records rebuilt from accounting among them. */
  fromAccounting: Set<string>;
  /** The travellers of the records in it. */
  travelers: Map<string, ListTraveler>;
}

export async function readListWindow(
  store: SQLiteStore,
  q: ListQuery,
  verdicts: PageVerdicts,
  ctx: ListOrderContext,
  offset: number,
  limit: number,
): Promise<ListWindow> {
  if (offset === 0 && startsWithoutList(store, q)) return startWithoutList(store, q, verdicts, ctx, limit);
  const { where, order, joins, params } = build(q, verdicts, ctx, store);
  const lim = `?${params.push(limit)}`;
  const off = `?${params.push(offset)}`;
  const keys = await withList(store, () =>
    store.query(
      `WITH ${JUDGED}
     SELECT key, COUNT(*) OVER () AS total FROM judged ${joins} ${where}
      ORDER BY ${order}, ${PLACE} LIMIT ${lim} OFFSET ${off}`,
      params,
    ),
  );
  const total = keys.length > 0 ? Number(keys[0]!.total) : offset === 0 ? 0 : -1;
  const { records, fromAccounting, travelers } = await readRecords(
    store,
    keys.map((r) => String(r.key)),
  );
  return { total, records, fromAccounting, travelers };
}

/** The first record of the list with that id (and whether the ledger rebuilt it), or null. */
export async function findListed(
  store: SQLiteStore,
  id: string,
): Promise<{ record: ListedBooking; rebuilt: boolean } | null> {
  const [row] = await withList(store, () =>
    store.query(`SELECT key FROM temp.bl_list WHERE id = ? ORDER BY ${PLACE} LIMIT 1`, [id]),
  );
  if (!row) return null;
  const key = String(row.key);
  const record = (await readRecords(store, [key])).records[0];
  return record ? { record, rebuilt: key.startsWith('a') } : null;
}

// Booking rows are keyed `b<rowid>`, records rebuilt from the ledger `a<id>`.
async function readRecords(
  store: SQLiteStore,
  keys: readonly string[],
): Promise<Omit<ListWindow, 'total'> & { keyed: [string, ListedBooking][] }> {
  const rowids = keys.filter((k) => k.startsWith('b')).map((k) => Number(k.slice(1)));
  const ids = keys.filter((k) => k.startsWith('a')).map((k) => k.slice(1));
  const byKey = new Map<string, ListedBooking>();
  if (rowids.length > 0)
    for (const b of await store.getListedBookings(rowids)) byKey.set(`b${b.rowid}`, b.booking);
  if (ids.length > 0)
    for (const b of await store.getBookingsFromAccounting(ids))
      byKey.set(`a${b.id}`, b as unknown as Booking);
  const keyed = keys.flatMap((k): [string, ListedBooking][] => {
    const b = byKey.get(k);
    return b ? [[k, b]] : [];
  });
  const records = keyed.map(([, b]) => b);
  const travelerIds = [...new Set(records.map((b) => b.traveler_id).filter((t): t is string => !!t))];
  const travelers = new Map<string, ListTraveler>();
  if (travelerIds.length > 0) {
    const rows: Row[] = await store.query(
      `SELECT id, nombre, apellidos, documento FROM travelers t
        WHERE id IN (SELECT value FROM json_each(?2)) AND ${SCOPE('t')}`,
      [store.getProjectScopeId(), JSON.stringify(travelerIds)],
    );
    for (const t of rows) travelers.set(String(t.id), t as unknown as ListTraveler);
  }
  return { records, fromAccounting: new Set(ids), travelers, keyed };
}
