import { SQLiteStore, addDaysIso, type Row } from '../../store';
import type { Booking } from '../booking';

export const DEFAULT_ZONE = 'Europe/Madrid';

/** A booking row, or a stay movement read as one. */
export type ArrivalRecord = Booking;

const pad = (v: number) => String(v).padStart(2, '0');

/** Now as the wall clock in `zone` shows it, in the fields a local Date gives back. */
export function getTodayInTimezone(zone: string = DEFAULT_ZONE): Date {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: zone,
    hourCycle: 'h23',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  }).formatToParts(new Date());
  const field = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  const date = new Date(2000, 0, 1);
  // the year first and on its own, so a two-digit year is not read as 19xx
  date.setFullYear(field('year'), field('month') - 1, field('day'));
  date.setHours(field('hour'), field('minute'), field('second'), 0);
  return date;
}

/** "YYYY-MM-DD" of the date's own calendar fields. */
export function getDateString(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Today's "YYYY-MM-DD" in `zone`. */
export const todayIn = (zone: string = DEFAULT_ZONE) => getDateString(getTodayInTimezone(zone));

type Kind = 'confirmed' | 'provisional';

function fromMovement(row: Row, kind: Kind): ArrivalRecord {
  return {
    id: String(row.reservation_id ?? row.id),
    property_id: (row.property_id as string | null) ?? 'prop_default',
    apartment_id: (row.apartment_id as string | null) ?? null,
    traveler_id: (row.traveler_id as string | null) ?? null,
    check_in: (row.check_in as string | null) ?? '',
    check_out: (row.check_out as string | null) ?? '',
    status: kind === 'confirmed' ? 'confirmed' : 'pending',
    total_price: Number(row.amount_gross) || 0,
    guests: Number(row.guests) || 1,
    source: (row.platform as string | null) || 'manual',
    guest_name: (row.concept as string | null) ?? '',
    event_state: kind,
    event_kind: 'BOOKING',
    created_at: (row.created_at as number | null) ?? Date.now(),
  };
}

function fromBooking(row: Row): ArrivalRecord {
  return {
    ...row,
    conflict_detected: !!Number(row.conflict_detected),
    total_price: Number(row.total_price) || 0,
    guests: Number(row.guests) || 1,
  } as ArrivalRecord;
}

const MOVEMENT_ARRIVALS = (states: string, byProperty: boolean, columns = '*') => `
SELECT ${columns} FROM accounting_movements
 WHERE (project_id = ? OR project_id IS NULL) AND source_event_type = 'STAY_RESERVATION'
   AND event_state IN (${states}) AND check_in >= ? AND check_in <= ?${byProperty ? ' AND property_id = ?' : ''}
 ORDER BY check_in ASC, rowid ASC`;

/** The second source: the booking rows of that status arriving in the window. */
async function bookingArrivals(
  store: SQLiteStore,
  kind: Kind,
  window: readonly unknown[],
  byProperty: boolean,
): Promise<ArrivalRecord[]> {
  const rows = await store.query(
    `SELECT * FROM bookings
     WHERE (project_id = ? OR project_id IS NULL) AND status = ?
       AND check_in >= ? AND check_in <= ?${byProperty ? ' AND property_id = ?' : ''}
     ORDER BY check_in ASC, rowid ASC`,
    [store.getProjectScopeId(), kind === 'confirmed' ? 'confirmed' : 'pending', ...window],
  );
  return rows.map(fromBooking);
}

/** The window from today in the zone to `days` days on, and whether a property narrows it. */
function arrivalWindow(days: number, propertyId: string | null | undefined, zone: string) {
  const today = todayIn(zone);
  const end = addDaysIso(today, days);
  const byProperty = !!propertyId && propertyId !== 'all';
  return { today, end, byProperty, window: byProperty ? [today, end, propertyId] : [today, end] };
}

async function arrivals(
  store: SQLiteStore,
  kind: Kind,
  days: number,
  propertyId: string | null | undefined,
  zone: string,
): Promise<ArrivalRecord[]> {
  const { byProperty, window } = arrivalWindow(days, propertyId, zone);
  const movements = await store.query(MOVEMENT_ARRIVALS('?', byProperty), [
    store.getProjectScopeId(),
    kind,
    ...window,
  ]);
  if (movements.length > 0) return movements.map((m) => fromMovement(m, kind));
  return bookingArrivals(store, kind, window, byProperty);
}

export interface WeekArrivals {
  upcoming: ArrivalRecord[];
  provisional: ArrivalRecord[];
  pending: ArrivalRecord[];
}

/**
 * What the home page asks of the arrival queries, each answered as its own query would:
 * `getUpcomingArrivals`(7), `getProvisionalArrivals`(7) and `getPendingCheckins`(1), with the
 * movements of the week read in one pass (three passes over the ledger cost three times one).
 */
export async function readWeekArrivals(
  store: SQLiteStore,
  propertyId: string | null | undefined,
  zone: string = DEFAULT_ZONE,
): Promise<WeekArrivals> {
  const { end, byProperty, window } = arrivalWindow(7, propertyId, zone);
  const soon = arrivalWindow(1, propertyId, zone);
  // the days may turn between the two windows: the pending ones are then read on their own
  const sameDay = soon.today === window[0];
  // each row says which query it answers (SQLite compares as each query would)
  const rows = await store.query(
    MOVEMENT_ARRIVALS(
      "'confirmed', 'provisional'",
      byProperty,
      `*, event_state = 'confirmed' AS "arrival:confirmed", check_in <= ? AS "arrival:soon"`,
    ),
    [soon.end, store.getProjectScopeId(), ...window],
  );
  const confirmed = rows.filter((r) => Number(r['arrival:confirmed']) === 1);
  const provisional = rows.filter((r) => Number(r['arrival:confirmed']) === 0);
  const arriving =
    sameDay && end >= soon.end ? confirmed.filter((r) => Number(r['arrival:soon']) === 1) : null;
  return {
    upcoming:
      confirmed.length > 0
        ? confirmed.map((m) => fromMovement(m, 'confirmed'))
        : await bookingArrivals(store, 'confirmed', window, byProperty),
    provisional:
      provisional.length > 0
        ? provisional.map((m) => fromMovement(m, 'provisional'))
        : await bookingArrivals(store, 'provisional', window, byProperty),
    pending: !arriving
      ? await arrivals(store, 'confirmed', 1, propertyId, zone)
      : arriving.length > 0
        ? arriving.map((m) => fromMovement(m, 'confirmed'))
        : await bookingArrivals(store, 'confirmed', soon.window, byProperty),
  };
}

export const arrivalMethods = {
  /** Confirmed stays arriving from today to `days` days on (both ends), in the zone's today. */
  async getUpcomingArrivals(
    this: SQLiteStore,
    days = 7,
    propertyId?: string | null,
    zone: string = DEFAULT_ZONE,
  ): Promise<ArrivalRecord[]> {
    return arrivals(this, 'confirmed', days, propertyId, zone);
  },

  /** Provisional stays arriving in the same window. */
  async getProvisionalArrivals(
    this: SQLiteStore,
    days = 7,
    propertyId?: string | null,
    zone: string = DEFAULT_ZONE,
  ): Promise<ArrivalRecord[]> {
    return arrivals(this, 'provisional', days, propertyId, zone);
  },

  /** The arrivals that still need their check-in: the upcoming ones. */
  async getPendingCheckins(
    this: SQLiteStore,
    days = 7,
    propertyId?: string | null,
    zone: string = DEFAULT_ZONE,
  ): Promise<ArrivalRecord[]> {
    return arrivals(this, 'confirmed', days, propertyId, zone);
  },

  /** Travellers born on today's month and day in the zone (of every property). */
  async getBirthdaysToday(this: SQLiteStore, _propertyId?: string | null, zone: string = DEFAULT_ZONE) {
    const monthDay = todayIn(zone).slice(5);
    // the figures are read for the travellers born on that day alone (a superset the test
    // below narrows), not for every guest
    const born = await this.query(
      `SELECT id FROM travelers WHERE (project_id = ? OR project_id IS NULL)
          AND typeof(fecha_nacimiento) = 'text' AND substr(fecha_nacimiento, 6, 5) = ?`,
      [this.getProjectScopeId(), monthDay],
    );
    if (born.length === 0) return [];
    const travelers = await this.getTravelersMarketingData(born.map((t) => String(t.id)));
    return travelers.filter((t) => {
      const born = typeof t.fecha_nacimiento === 'string' ? t.fecha_nacimiento : '';
      return /^\d{4}-\d{2}-\d{2}/.test(born) && born.slice(5, 10) === monthDay;
    });
  },
};

type ArrivalMethods = typeof arrivalMethods;

declare module '../../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends ArrivalMethods {}
}
