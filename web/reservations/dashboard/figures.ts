// The home page's booking figures over the bookings list as the bookings page merges it (the
// records rebuilt from accounting, each booking row once), counted in SQL. SQLite counts the
// rows whose verdict a number settles; the rows it cannot judge the way the page does (a price
// of 0 or of text, a guest name to read) come back and are judged by the page's own predicates.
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
  /** Rebuilt records that are blocks or provisional, arriving this week. */
  accountingBlocksThisWeek: number;
  /** Records rebuilt from accounting (merged or not). */
  accountingRecords: number;
}

interface Judged {
  check_in?: string | null;
  check_out?: string | null;
}

const SCOPE = '(project_id = ?1 OR project_id IS NULL)';

// A real row for certain: neither a block nor provisional, and a positive number as price.
const SURE_ROWS = `
SELECT COUNT(*) AS bookings,
       TOTAL(check_in = ?2) AS arrivals, TOTAL(check_out = ?2) AS departures,
       TOTAL(${PRESENT('check_in')} AND ${PRESENT('check_out')} AND check_in <= ?2 AND ?2 < check_out) AS stays,
       TOTAL(${PRESENT('check_in')} AND check_in >= ?2 AND check_in <= ?4) AS week,
       TOTAL(check_in = ?2 OR check_in = ?3) AS soon
  FROM bookings
 WHERE ${SCOPE} AND event_kind IS NOT 'BLOCK' AND event_state IS NOT 'provisional'
   AND typeof(total_price) IN ('integer', 'real') AND total_price > 0`;

// The rest of the rows that may be real: the guest name decides.
const UNDECIDED_ROWS = `
SELECT guest_name, total_price, event_kind, event_state, check_in, check_out
  FROM bookings
 WHERE ${SCOPE} AND event_kind IS NOT 'BLOCK' AND event_state IS NOT 'provisional'
   AND NOT (typeof(total_price) IN ('integer', 'real') AND total_price > 0)`;

// The records the ledger rebuilds (see `foldedRecords`): one per reservation id, a stay
// without one on its own id. They are read in two statements, each a task of its own: the
// keys of the records that stand for no booking row, then the records that can count, those
// and the ones with a row dated this week (a record's arrival is one of its rows' check-in or
// date).
const MOVEMENTS = `
m AS (
  SELECT rowid AS r, reservation_id AS res, source_event_type AS src, created_at, type, concept,
         amount_gross, import_hash, check_in, check_out, event_state, date, payment_id,
         CASE WHEN ${PRESENT('reservation_id')} THEN CAST(reservation_id AS TEXT)
              ELSE COALESCE(CAST(id AS TEXT), 'null') END AS k
    FROM accounting_movements
   WHERE ${SCOPE} AND (${PRESENT('reservation_id')} OR source_event_type = 'STAY_RESERVATION')
)`;

// the keys, those of reservations read off the reservation index; the first row counts them
const UNLISTED_KEYS = `
WITH ks AS MATERIALIZED (
  SELECT CAST(res AS TEXT) AS k FROM (
    SELECT DISTINCT reservation_id AS res FROM accounting_movements
     WHERE ${PRESENT('reservation_id')} AND ${SCOPE})
  UNION
  SELECT COALESCE(CAST(id AS TEXT), 'null') FROM accounting_movements
   WHERE NOT ${PRESENT('reservation_id')} AND source_event_type = 'STAY_RESERVATION' AND ${SCOPE}
)
SELECT COUNT(*) AS records, NULL AS k FROM ks
UNION ALL
SELECT NULL, k FROM ks
 WHERE NOT EXISTS (SELECT 1 FROM bookings b WHERE b.id = ks.k AND (b.project_id = ?1 OR b.project_id IS NULL))
   AND NOT EXISTS (SELECT 1 FROM bookings b WHERE b.external_ref = ks.k AND b.external_ref != ''
                     AND (b.project_id = ?1 OR b.project_id IS NULL))`;

// ?4: the unlisted keys as a JSON list
const REBUILT = `
WITH ${MOVEMENTS},
unlisted AS MATERIALIZED (SELECT CAST(value AS TEXT) AS k FROM json_each(?4)),
c AS (
  SELECT k FROM unlisted
  UNION
  SELECT k FROM m WHERE check_in BETWEEN ?2 AND ?3 OR date BETWEEN ?2 AND ?3
),
paid AS (
  SELECT DISTINCT CAST(res AS TEXT) AS k FROM m WHERE ${PRESENT('payment_id')} AND ${PRESENT('res')}
),
${foldedRecords('m WHERE k IN c')}
SELECT odd, k, ${lastOrFirst('in')} AS check_in, ${lastOrFirst('out')} AS check_out,
       ${lastOrFirst('guest')} AS guest_name, ${lastOrFirst('state')} AS event_state,
       total_price, k NOT IN unlisted AS listed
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
  // each statement reads tens of thousands of rows: the page gets its turn between them
  const [keysHead, ...unlisted] = await store.query(UNLISTED_KEYS, [scope]);
  await nextTask();
  const rebuilt = await store.query(REBUILT, [
    scope,
    today,
    weekEnd,
    JSON.stringify(unlisted.map((r) => r.k)),
  ]);
  if (rebuilt.some((g) => Number(g.odd))) return null;
  await nextTask();
  const [sure] = await store.query(SURE_ROWS, [scope, today, tomorrow, weekEnd]);
  await nextTask();
  const undecided = await store.query(UNDECIDED_ROWS, [scope]);

  const figures: MergedFigures = {
    bookings: Number(sure?.bookings ?? 0),
    arrivalsToday: Number(sure?.arrivals ?? 0),
    departuresToday: Number(sure?.departures ?? 0),
    staysToday: Number(sure?.stays ?? 0),
    arrivingThisWeek: Number(sure?.week ?? 0),
    arrivingSoon: Number(sure?.soon ?? 0),
    accountingBlocksThisWeek: 0,
    accountingRecords: Number(keysHead?.records ?? 0),
  };
  const count = (b: Judged) => {
    figures.bookings++;
    if (b.check_in === today) figures.arrivalsToday++;
    if (b.check_out === today) figures.departuresToday++;
    if (isDateInStay(b.check_in, b.check_out, today)) figures.staysToday++;
    if (inWindow(b, today, weekEnd)) figures.arrivingThisWeek++;
    if (b.check_in === today || b.check_in === tomorrow) figures.arrivingSoon++;
  };
  for (const row of undecided) if (isRealBooking(row)) count(row as Judged);
  for (const row of rebuilt) {
    const record = { ...row, event_kind: 'BOOKING' } as Judged & Parameters<typeof isRealBooking>[0];
    if (!Number(row.listed) && isRealBooking(record)) count(record);
    if (isBlockOrProvisional(record) && inWindow(record, today, weekEnd)) figures.accountingBlocksThisWeek++;
  }
  return figures;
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
  return {
    bookings: real.length,
    arrivalsToday: real.filter((b) => b.check_in === today).length,
    departuresToday: real.filter((b) => b.check_out === today).length,
    staysToday: real.filter((b) => isDateInStay(b.check_in, b.check_out, today)).length,
    arrivingThisWeek: real.filter(inWeek).length,
    arrivingSoon: real.filter((b) => b.check_in === today || b.check_in === tomorrow).length,
    accountingBlocksThisWeek: accounting.filter((b) => isBlockOrProvisional(b) && inWeek(b)).length,
    accountingRecords: accounting.length,
  };
}
