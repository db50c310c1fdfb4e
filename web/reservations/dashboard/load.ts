// What the home page shows, read from the open store in two halves: the first half's figures
// or nothing, then each later figure as far as it gets.
import type { Apartment, Property } from '../../pricing';
import { addDaysIso, isBlockOrProvisional, pageTurns, type BookingLike, type SQLiteStore } from '../../store';
import { keptRead } from '../kept-reads';
import { readRealArrivals } from '../bookings/list-sql';
import { travelersNamed, type NamedTraveler } from '../named-travelers';
import { DEFAULT_ZONE, getDateString, readWeekArrivals, todayIn, type ArrivalRecord } from './arrivals';
import {
  figuresFromLists,
  ledgerBlocksThisWeek,
  mergedBookingFigures,
  readMergedLists,
  type FigureDays,
  type MergedLists,
} from './figures';

export type DashboardTraveler = NamedTraveler;

export type ListedArrival = ArrivalRecord & { apartment_name: string };

export interface DashboardData {
  properties: number;
  bookings: number;
  cleanings: number;
  /** How many travellers the project has. */
  travelerCount: number;
  /** The travellers the listed arrivals name. */
  travelers: DashboardTraveler[];
  arrivalsToday: number;
  departuresToday: number;
  staysToday: number;
  activeConnections: number;
  errorConnections: number;
  conflicts: number;
  upcoming: ListedArrival[];
  provisional: ListedArrival[];
  pending: ArrivalRecord[];
  birthdays: { id: string; nombre?: string | null }[];
  messages: {
    id: string;
    subject?: string | null;
    unread_count?: number | null;
    last_message_at?: number | null;
    last_message_preview?: string | null;
  }[];
  website: {
    name?: string | null;
    status?: string | null;
    is_published?: boolean;
    subdomain?: string | null;
    slug?: string | null;
  } | null;
}

export const EMPTY_DASHBOARD: DashboardData = {
  properties: 0,
  bookings: 0,
  cleanings: 0,
  travelerCount: 0,
  travelers: [],
  arrivalsToday: 0,
  departuresToday: 0,
  staysToday: 0,
  activeConnections: 0,
  errorConnections: 0,
  conflicts: 0,
  upcoming: [],
  provisional: [],
  pending: [],
  birthdays: [],
  messages: [],
  website: null,
};

type Listed = BookingLike & { id: string; conflict_detected?: unknown; status?: string | null };

/** (apartment, day) pairs checking out today or tomorrow, less those already cleaned. */
export async function cleaningsToDo(store: SQLiteStore, today: string, tomorrow: string): Promise<number> {
  const rows = await store.query(
    `SELECT apartment_id, due_date FROM (SELECT apartment_id, check_out AS due_date FROM bookings
     WHERE status = 'confirmed' AND (check_out = ? OR check_out = ?))`,
    [today, tomorrow],
  );
  const pairs = new Set(rows.map((r) => `${String(r.apartment_id)}|${String(r.due_date)}`));
  const tasks = await store.getCleaningTasks(today, tomorrow);
  for (const t of tasks) if (t.status === 'DONE') pairs.delete(`${t.apartment_id}|${t.due_date}`);
  return pairs.size;
}

export interface DashboardOptions {
  propertyId: string;
  /** Called after each step with what is known so far. */
  onProgress?: (data: DashboardData) => void;
  /** Asked between steps: true stops the load (the page has gone). */
  cancelled?: () => boolean;
  /** What the page shows now: a figure not read yet keeps its value instead of dropping to 0. */
  previous?: DashboardData;
}

// the tables the booking figures and the arrivals are read from
const BOOKING_TABLES = ['bookings', 'accounting_movements'];

const TRAVELER_SCOPE = '(project_id = ? OR project_id IS NULL)';

async function countTravelers(store: SQLiteStore): Promise<number> {
  const [row] = await store.query(`SELECT COUNT(*) AS c FROM travelers WHERE ${TRAVELER_SCOPE}`, [
    store.getProjectScopeId(),
  ]);
  return Number(row?.c ?? 0);
}

/**
 * Reads every figure; a failure after the first half keeps what was already read. The
 * bookings counted are those the bookings page lists: every booking row once, and the
 * records rebuilt from accounting that stand for no row.
 */
export async function loadDashboard(store: SQLiteStore, options: DashboardOptions): Promise<DashboardData> {
  const gone = () => options.cancelled?.() ?? false;
  const turn = pageTurns();
  const today = getDateString(new Date());
  const tomorrow = addDaysIso(today, 1);
  const weekEnd = addDaysIso(today, 7);
  const days: FigureDays = { today, tomorrow, weekEnd };
  // the lists are read whole only when a figure or a stand-in list needs them
  let lists: Promise<MergedLists> | null = null;
  const wholeLists = () => (lists ??= readMergedLists(store));

  const properties = (await store.getProperties()) as Property[];
  const apartments: Apartment[] = await store.getAllApartments();
  const figures =
    (await keptRead(store, 'dashboard-figures', BOOKING_TABLES, [days], () =>
      mergedBookingFigures(store, days),
    ).catch(() => null)) ?? figuresFromLists(await wholeLists(), days);
  const data: DashboardData = {
    ...(options.previous ?? EMPTY_DASHBOARD),
    properties: properties.length,
    bookings: figures.bookings,
    cleanings: await cleaningsToDo(store, today, tomorrow),
    travelerCount: await countTravelers(store),
  };
  const report = () => {
    if (!gone()) options.onProgress?.({ ...data });
  };
  report();
  // a load that has held the thread a while gives the page its turn between its steps
  await turn();
  if (gone()) return data;

  try {
    const settings = await store.getSettings();
    const zone =
      typeof settings.default_timezone === 'string' && settings.default_timezone
        ? settings.default_timezone
        : DEFAULT_ZONE;
    const property = options.propertyId;
    const names = new Map(apartments.map((a) => [a.id, a.name]));
    let upcoming: ArrivalRecord[] = [];
    let provisional: ArrivalRecord[] = [];
    let pending: ArrivalRecord[] = [];
    try {
      // the queries read today in the zone: the key carries it
      const args = [property, zone, todayIn(zone)];
      ({ upcoming, provisional, pending } = await keptRead(
        store,
        'dashboard-arrivals',
        BOOKING_TABLES,
        args,
        () => readWeekArrivals(store, property, zone),
      ));
    } catch (err) {
      console.error('Dashboard arrivals failed:', err);
    }
    const inWeek = (b: Listed) => !!b.check_in && b.check_in >= today && b.check_in <= weekEnd;
    // the stand-ins keep the queries' order: next arrival first
    const byCheckIn = (a: Listed, b: Listed) => String(a.check_in).localeCompare(String(b.check_in));
    // The stand-ins are read in SQL, the week's records alone (the whole lists are tens of
    // thousands of records), unless the figures had to be counted over the lists themselves.
    const whole = lists as Promise<MergedLists> | null;
    const realArriving = async (from: string, to: string): Promise<Listed[]> =>
      whole
        ? (await whole).real.filter((b) => !!b.check_in && b.check_in >= from && b.check_in <= to)
        : ((await readRealArrivals(store, from, to)) as Listed[]);
    const ledgerBlocks = async (): Promise<Listed[]> => {
      if (whole) return (await whole).accounting;
      const ids = await ledgerBlocksThisWeek(store, days);
      return ids.length > 0 ? ((await store.getBookingsFromAccounting(ids)) as Listed[]) : [];
    };
    // the stand-ins read the ledger again: not for a page that has gone
    if (gone()) return data;
    if (upcoming.length === 0 && figures.arrivingThisWeek > 0)
      upcoming = (await realArriving(today, weekEnd)).sort(byCheckIn) as ArrivalRecord[];
    if (provisional.length === 0)
      provisional = (await ledgerBlocks())
        .filter((b) => isBlockOrProvisional(b) && inWeek(b))
        .sort(byCheckIn) as ArrivalRecord[];
    if (pending.length === 0 && figures.arrivingSoon > 0)
      pending = (await realArriving(today, tomorrow))
        .filter((b) => b.check_in === today || b.check_in === tomorrow)
        .sort(byCheckIn) as ArrivalRecord[];
    const named = (r: ArrivalRecord): ListedArrival => ({
      ...r,
      apartment_name: (r.apartment_id && names.get(r.apartment_id)) || '',
    });
    data.upcoming = upcoming.map(named);
    data.provisional = provisional.map(named);
    data.pending = pending;
    data.travelers = await travelersNamed(
      store,
      [...upcoming, ...provisional].map((r) => r.traveler_id),
    );
    report();
    await turn();
    if (gone()) return data;

    data.birthdays = await keptRead(
      store,
      'dashboard-birthdays',
      ['travelers', 'bookings'],
      [property, zone, todayIn(zone)],
      () => store.getBirthdaysToday(property, zone),
    );
    data.messages = await store.getRecentMessages(3);
    data.arrivalsToday = figures.arrivalsToday;
    data.departuresToday = figures.departuresToday;
    data.staysToday = figures.staysToday;
    report();
    await turn();
    if (gone()) return data;

    data.website = await store.getMyWebsite();
    const connections = await store.getChannelConnections();
    const enabled = connections.filter((c) => c.enabled);
    data.activeConnections = enabled.length;
    data.errorConnections = enabled.filter((c) => c.last_status === 'ERROR').length;
    // the double bookings the channel manager shows, as pairs
    data.conflicts = await keptRead(store, 'dashboard-conflicts', ['bookings'], [], () =>
      store.countConflictPairs(),
    );
    report();
  } catch (err) {
    console.error('Dashboard load failed:', err);
  }
  return data;
}
