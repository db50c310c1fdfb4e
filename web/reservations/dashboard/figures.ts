// The home page's booking figures over the bookings list as the bookings page merges it (the
// records rebuilt from accounting, each booking row once), counted in SQL over that page's own
// merged list, so that the first of the two pages to open builds it for both. The records
// SQLite cannot judge the way the page does (a price of 0 or of text, a guest name to read)
// are judged by the page's own predicates.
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
import { overBuiltList, queryList, readListSummary, readUndecided } from '../bookings/list-sql';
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
  /** Rebuilt records that are blocks or provisional, arriving this week, and their ids. */
  accountingBlocksThisWeek: number;
  accountingBlockIds: string[];
  /** Records rebuilt from accounting (merged or not). */
  accountingRecords: number;
}

interface Judged {
  check_in?: string | null;
  check_out?: string | null;
}

const SCOPE = '(project_id = ?1 OR project_id IS NULL)';

// The merged list's real records, counted: those SQLite judged real, and of the rest those
// the page's predicates did not judge blocks (?4, their keys as a JSON list).
const LIST_COUNTS = `
SELECT COUNT(*) AS bookings,
       TOTAL(check_in = ?1) AS arrivals, TOTAL(check_out = ?1) AS departures,
       TOTAL(${PRESENT('check_in')} AND ${PRESENT('check_out')} AND check_in <= ?1 AND ?1 < check_out) AS stays,
       TOTAL(${PRESENT('check_in')} AND check_in >= ?1 AND check_in <= ?3) AS week,
       TOTAL(check_in = ?1 OR check_in = ?2) AS soon
  FROM temp.bl_list
 WHERE blockish = 0 OR (blockish IS NULL AND key NOT IN (SELECT value FROM json_each(?4)))`;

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

/**
 * The figures, or null when a movement holds an amount as text (the ledger reads it as a
 * number its own way): the caller then counts over the lists themselves.
 */
export async function mergedBookingFigures(
  store: SQLiteStore,
  days: FigureDays,
): Promise<MergedFigures | null> {
  const scope = store.getProjectScopeId();
  const { today, tomorrow, weekEnd } = days;
  const dated = await store.query(DATED, [scope, today, weekEnd]);
  if (dated.some((g) => Number(g.odd))) return null;
  await nextTask();
  // the bookings page's merged list, built once for both pages (in steps of their own)
  const summary = await readListSummary(store);
  const { blocks } = await readUndecided(store, false, overBuiltList);
  const [counted] = await queryList(store, LIST_COUNTS, [today, tomorrow, weekEnd, JSON.stringify(blocks)]);
  const accountingBlockIds: string[] = [];
  for (const row of dated) {
    const record = { ...row, event_kind: 'BOOKING' } as Judged & Parameters<typeof isBlockOrProvisional>[0];
    if (isBlockOrProvisional(record) && inWindow(record, today, weekEnd))
      accountingBlockIds.push(String(row.k));
  }
  return {
    bookings: Number(counted?.bookings ?? 0),
    arrivalsToday: Number(counted?.arrivals ?? 0),
    departuresToday: Number(counted?.departures ?? 0),
    staysToday: Number(counted?.stays ?? 0),
    arrivingThisWeek: Number(counted?.week ?? 0),
    arrivingSoon: Number(counted?.soon ?? 0),
    accountingBlocksThisWeek: accountingBlockIds.length,
    accountingBlockIds: accountingBlockIds.sort(),
    accountingRecords: summary.accountingCount,
  };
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

/** The figures counted over the lists: when SQL cannot count them the same way. */
export function figuresFromLists(lists: MergedLists, days: FigureDays): MergedFigures {
  const { today, tomorrow, weekEnd } = days;
  const inWeek = (b: ListedRecord) => !!b.check_in && b.check_in >= today && b.check_in <= weekEnd;
  const { real, accounting } = lists;
  const accountingBlocks = accounting.filter((b) => isBlockOrProvisional(b) && inWeek(b));
  return {
    bookings: real.length,
    arrivalsToday: real.filter((b) => b.check_in === today).length,
    departuresToday: real.filter((b) => b.check_out === today).length,
    staysToday: real.filter((b) => isDateInStay(b.check_in, b.check_out, today)).length,
    arrivingThisWeek: real.filter(inWeek).length,
    arrivingSoon: real.filter((b) => b.check_in === today || b.check_in === tomorrow).length,
    accountingBlocksThisWeek: accountingBlocks.length,
    accountingBlockIds: accountingBlocks.map((b) => String(b.id)).sort(),
    accountingRecords: accounting.length,
  };
}
