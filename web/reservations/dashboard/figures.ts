// The home page's booking figures over the bookings list as the bookings page merges it (the
// records rebuilt from accounting, each booking row once), counted in SQL straight from the
// tables: a count needs neither the list's order nor its build. The records SQLite cannot
// judge the way the page does (a price of 0 or of text, a guest name to read) are judged by
// the page's own predicates.
import {
  isBlockOrProvisional,
  isDateInStay,
  isRealBooking,
  nextTask,
  type BookingLike,
  type SQLiteStore,
} from '../../store';
import type { Booking } from '../booking';
import { mergeBookings } from '../bookings/list';
import { boundTo, mergedRecords } from '../bookings/list-sql';
import { PRESENT, foldedRecords, lastOrFirst } from '../ledger-record-sql';

type ListedRecord = BookingLike & { id: string };

export interface FigureDays {
  today: string;
  tomorrow: string;
  weekEnd: string;
}

export interface MergedFigures {
  /** Real records of the merged list. */
  bookings: number;
  arrivalsToday: number;
  departuresToday: number;
  staysToday: number;
  /** Real records arriving from today to the end of the week, and today or tomorrow. */
  arrivingThisWeek: number;
  arrivingSoon: number;
}

interface Judged {
  check_in?: string | null;
  check_out?: string | null;
}

const SCOPE = '(project_id = ?1 OR project_id IS NULL)';

// The merged list's real records, counted over a CTE `merged` (?3 today, ?4 tomorrow, ?5 the
// week's end): those SQLite judged real, and the keys of those left to the page's predicates.
const COUNTED = `
SELECT TOTAL(blockish = 0) AS bookings, json_group_array(key) FILTER (WHERE blockish IS NULL) AS undecided`;
// The day figures, SQLite's tests for every record; counted over the records that can pass one
// (`NEAR`, a wider test), not over the whole list.
const DAY_TESTS = [
  'check_in = ?3',
  'check_out = ?3',
  `${PRESENT('check_in')} AND ${PRESENT('check_out')} AND check_in <= ?3 AND ?3 < check_out`,
  `${PRESENT('check_in')} AND check_in >= ?3 AND check_in <= ?5`,
  'check_in = ?3 OR check_in = ?4',
];
const NEAR = '(check_in >= ?3 AND check_in <= ?5) OR check_out = ?3 OR (check_in <= ?3 AND ?3 < check_out)';
const FIGURES = ['arrivals', 'departures', 'stays', 'week', 'soon'] as const;
const DAY_COUNTED = `
SELECT ${DAY_TESTS.map((t, i) => `TOTAL(blockish = 0 AND (${t})) AS ${FIGURES[i]}`).join(',\n       ')},
       json_group_array(json_array(key, ${DAY_TESTS.map((t) => `(${t}) IS 1`).join(', ')}))
         FILTER (WHERE blockish IS NULL) AS undecided`;

// The ledger's records (see `foldedRecords`, one per reservation id, a stay without one on its
// own id) with a row dated this week, listed or not: a record's arrival is one of its rows'
// check-in or date, so these are the ones that can arrive this week.
const RECORD_KEY = `CASE WHEN ${PRESENT('reservation_id')} THEN CAST(reservation_id AS TEXT)
                         ELSE COALESCE(CAST(id AS TEXT), 'null') END`;
const LEDGER_ROW = `${SCOPE} AND (${PRESENT('reservation_id')} OR source_event_type = 'STAY_RESERVATION')`;
// The keys dated this week first, then only their records' rows, found by reservation or id
// (a superset the exact key then narrows): the other records' rows are never read whole.
const DATED = `
WITH c AS MATERIALIZED (
  SELECT DISTINCT ${RECORD_KEY} AS k FROM accounting_movements
   WHERE ${LEDGER_ROW} AND (check_in BETWEEN ?2 AND ?3 OR date BETWEEN ?2 AND ?3)
),
m AS (
  SELECT * FROM (
    SELECT rowid AS r, reservation_id AS res, source_event_type AS src, created_at, type, concept,
           amount_gross, import_hash, check_in, check_out, event_state, date, payment_id, ${RECORD_KEY} AS k
      FROM accounting_movements
     WHERE ${LEDGER_ROW}
       AND (reservation_id IN (SELECT k FROM c) OR id IN (SELECT k FROM c)
            OR (id IS NULL AND 'null' IN (SELECT k FROM c))))
   WHERE k IN (SELECT k FROM c)
),
paid AS (
  SELECT DISTINCT CAST(res AS TEXT) AS k FROM m WHERE ${PRESENT('payment_id')} AND ${PRESENT('res')}
),
${foldedRecords('m')}
SELECT odd, k, ${lastOrFirst('in')} AS check_in, ${lastOrFirst('out')} AS check_out,
       ${lastOrFirst('guest')} AS guest_name, ${lastOrFirst('state')} AS event_state, total_price
  FROM folded`;

const inWindow = (b: Judged, from: string, to: string) =>
  !!b.check_in && b.check_in >= from && b.check_in <= to;

/** The real ones among the records left to the page (by key), judged by its predicates. */
async function realUndecided(store: SQLiteStore, keys: readonly string[]): Promise<Set<string>> {
  if (keys.length === 0) return new Set();
  const rowids = keys.filter((k) => k.startsWith('b')).map((k) => Number(k.slice(1)));
  const ids = keys.filter((k) => k.startsWith('a')).map((k) => k.slice(1));
  const records = new Map<string, BookingLike>();
  if (rowids.length > 0)
    for (const b of await store.getListedBookings(rowids)) records.set(`b${b.rowid}`, b.booking);
  if (ids.length > 0) for (const b of await store.getBookingsFromAccounting(ids)) records.set(`a${b.id}`, b);
  // a record gone meanwhile is not counted
  return new Set(
    keys.filter((k) => {
      const record = records.get(k);
      return !!record && isRealBooking(record);
    }),
  );
}

/**
 * The figures of the merged list, read straight from the tables: the list itself is not built
 * (the bookings page builds it when it needs its order).
 */
export async function mergedBookingFigures(store: SQLiteStore, days: FigureDays): Promise<MergedFigures> {
  const params = [store.getProjectScopeId(), Date.now(), days.today, days.tomorrow, days.weekEnd];
  // most projects' ledgers stand for rows of their own ids: the rows alone are the list
  const records = await mergedRecords(store);
  await nextTask();
  const whole = `WITH ${records} ${COUNTED} FROM merged`;
  const [counted] = await store.query(whole, boundTo(whole, params));
  await nextTask();
  const [near] = await store.query(`WITH ${records} ${DAY_COUNTED} FROM merged WHERE ${NEAR}`, params);
  const real = await realUndecided(store, JSON.parse(String(counted?.undecided ?? '[]')) as string[]);
  const nearReal = (JSON.parse(String(near?.undecided ?? '[]')) as [string, ...number[]][]).filter(([k]) =>
    real.has(k),
  );
  const add = (i: number, figure: (typeof FIGURES)[number]) =>
    Number(near?.[figure] ?? 0) + nearReal.filter((r) => r[i + 1] === 1).length;
  return {
    bookings: Number(counted?.bookings ?? 0) + real.size,
    arrivalsToday: add(0, 'arrivals'),
    departuresToday: add(1, 'departures'),
    staysToday: add(2, 'stays'),
    arrivingThisWeek: add(3, 'week'),
    arrivingSoon: add(4, 'soon'),
  };
}

/**
 * The records rebuilt from accounting that are blocks or provisional and arrive this week,
 * by id: read off the week's records alone, unless one of them holds an amount as text (the
 * ledger reads it as a number its own way), when the whole ledger is rebuilt.
 */
export async function ledgerBlocksThisWeek(store: SQLiteStore, days: FigureDays): Promise<string[]> {
  const { today, weekEnd } = days;
  const dated = await store.query(DATED, [store.getProjectScopeId(), today, weekEnd]);
  if (dated.some((g) => Number(g.odd)))
    return (await store.getBookingsFromAccounting())
      .filter((b) => isBlockOrProvisional(b) && inWindow(b, today, weekEnd))
      .map((b) => String(b.id))
      .sort();
  const ids: string[] = [];
  for (const row of dated) {
    const record = { ...row, event_kind: 'BOOKING' } as Judged & Parameters<typeof isBlockOrProvisional>[0];
    if (isBlockOrProvisional(record) && inWindow(record, today, weekEnd)) ids.push(String(row.k));
  }
  return ids.sort();
}

/** The merged bookings list itself, as the bookings page lists it. */
export interface MergedLists {
  accounting: ListedRecord[];
  real: ListedRecord[];
}

export async function readMergedLists(store: SQLiteStore): Promise<MergedLists> {
  const [rows, accounting] = await Promise.all([
    store.getBookings() as Promise<ListedRecord[]>,
    store.getBookingsFromAccounting() as Promise<ListedRecord[]>,
  ]);
  const merged = mergeBookings(rows as Booking[], accounting as Booking[]).records as ListedRecord[];
  return { accounting, real: merged.filter((b) => isRealBooking(b)) };
}

/** The figures counted over the lists. */
export function figuresFromLists(lists: MergedLists, days: FigureDays): MergedFigures {
  const { today, tomorrow, weekEnd } = days;
  const inWeek = (b: ListedRecord) => !!b.check_in && b.check_in >= today && b.check_in <= weekEnd;
  const { real } = lists;
  return {
    bookings: real.length,
    arrivalsToday: real.filter((b) => b.check_in === today).length,
    departuresToday: real.filter((b) => b.check_out === today).length,
    staysToday: real.filter((b) => isDateInStay(b.check_in, b.check_out, today)).length,
    arrivingThisWeek: real.filter(inWeek).length,
    arrivingSoon: real.filter((b) => b.check_in === today || b.check_in === tomorrow).length,
  };
}
