// The bookings list as pure functions of its records: merge, search, filters, stay phase and
// sort. Dates are "YYYY-MM-DD" texts compared as texts.
import type { AccountingBooking } from '../../accounting';
import { isBlockOrProvisional, isRealBooking } from '../../store';
import type { Booking } from '../booking';

/** A record of the list: a booking row, or one rebuilt from accounting movements. */
export type ListedBooking = Booking;

export type DataSource = 'internal' | 'ical';

export interface MergedList {
  records: ListedBooking[];
  /** Ids of the records rebuilt from accounting. */
  fromAccounting: Set<string>;
  source: DataSource;
  internalCount: number;
  accountingCount: number;
}

/**
 * The accounting records in their order, each one that stands for a booking row (its id is
 * the row's id or outside reference, by which movements are keyed, or both carry one
 * reference) listed as that row; then the other booking rows. A movement only records a
 * payment: the booking it belongs to keeps its guest, dates, apartment and price.
 */
export function mergeBookings(
  rows: readonly ListedBooking[],
  accounting: readonly (ListedBooking | AccountingBooking)[],
): MergedList {
  const rebuilt = accounting as readonly ListedBooking[];
  // the first row of each id and of each outside reference
  const byId = new Map<string, ListedBooking>();
  const byRef = new Map<string, ListedBooking>();
  for (const b of rows) {
    if (!byId.has(b.id)) byId.set(b.id, b);
    if (b.external_ref && !byRef.has(b.external_ref)) byRef.set(b.external_ref, b);
  }
  const listed = new Set<ListedBooking>();
  const records: ListedBooking[] = [];
  const fromAccounting = new Set<string>();
  for (const a of rebuilt) {
    const row = byId.get(a.id) ?? byRef.get(a.id) ?? (a.external_ref ? byRef.get(a.external_ref) : undefined);
    if (!row) {
      records.push(a);
      fromAccounting.add(a.id);
    } else if (!listed.has(row)) {
      records.push(row);
      listed.add(row);
    }
  }
  for (const b of rows) if (!listed.has(b)) records.push(b);
  return {
    records,
    fromAccounting,
    source: accounting.length === 0 ? 'internal' : 'ical',
    internalCount: rows.length,
    accountingCount: accounting.length,
  };
}

export interface ListTraveler {
  id: string;
  nombre?: string | null;
  apellidos?: string | null;
  documento?: string | null;
}

export interface ListApartment {
  id: string;
  name: string;
  property_id?: string | null;
}

/** What the list looks records' travellers and apartments up in. */
export interface ListContext {
  travelers: ReadonlyMap<string, ListTraveler>;
  apartments: ReadonlyMap<string, ListApartment>;
}

export function listContext(
  travelers: readonly ListTraveler[],
  apartments: readonly ListApartment[],
): ListContext {
  return {
    travelers: new Map(travelers.map((t) => [t.id, t])),
    apartments: new Map(apartments.map((a) => [a.id, a])),
  };
}

// The searched texts of a record in lower case, kept while the record and its context live:
// a keystroke over 20,000 records then lowers no text again.
const haystacks = new WeakMap<ListedBooking, { ctx: ListContext; fields: string[] }>();

function searchedTexts(record: ListedBooking, ctx: ListContext): string[] {
  const kept = haystacks.get(record);
  if (kept && kept.ctx === ctx) return kept.fields;
  const traveler = record.traveler_id ? ctx.travelers.get(record.traveler_id) : undefined;
  const fields = [
    traveler ? `${traveler.nombre ?? ''} ${traveler.apellidos ?? ''}` : record.guest_name,
    traveler?.documento,
    record.external_ref,
    record.summary,
    record.payment_notes,
    record.apartment_id ? ctx.apartments.get(record.apartment_id)?.name : undefined,
  ]
    .filter((f) => !!f)
    .map((f) => String(f).toLowerCase());
  haystacks.set(record, { ctx, fields });
  return fields;
}

/** Case-insensitive substring search over the name, document, reference, summary, notes and apartment. */
export function matchesSearch(record: ListedBooking, text: string, ctx: ListContext): boolean {
  const needle = text.trim().toLowerCase();
  if (!needle) return true;
  return searchedTexts(record, ctx).some((f) => f.includes(needle));
}

export type StayPhase = 'upcoming' | 'staying' | 'past';

/** Before or on the arrival day "upcoming", from the departure day "past", else "staying". */
export function getStayPhase(
  checkIn: string | null | undefined,
  checkOut: string | null | undefined,
  today: string,
): StayPhase {
  if (today <= (checkIn ?? '')) return 'upcoming';
  if (today >= (checkOut ?? '')) return 'past';
  return 'staying';
}

const madridDays = new Intl.DateTimeFormat('en-CA', {
  timeZone: 'Europe/Madrid',
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
});

/** The calendar day in Madrid at that moment, "YYYY-MM-DD". */
export function madridDay(now: Date | number = Date.now()): string {
  const parts = madridDays.formatToParts(now);
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return `${part('year')}-${part('month')}-${part('day')}`;
}

/** The machine's local calendar day, "YYYY-MM-DD". */
export function localDay(now: Date | number = Date.now()): string {
  const d = new Date(now);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export type TodayView = 'arrivals_today' | 'active_today' | 'departures_today';
export const TODAY_VIEWS: readonly TodayView[] = ['arrivals_today', 'active_today', 'departures_today'];

/** The preset of `?filter=`: only the three views, anything else ignored. */
export function parseFilterPreset(value: string | null | undefined): TodayView | null {
  return TODAY_VIEWS.find((v) => v === value) ?? null;
}

export type PhaseFilter = 'ALL' | StayPhase;

export interface ListFilters {
  mode: 'ALL' | 'TODAY';
  todayView: TodayView;
  search: string;
  source: string;
  status: string;
  apartment: string;
  phase: PhaseFilter;
  showBlocks: boolean;
}

export const INITIAL_FILTERS: ListFilters = {
  mode: 'ALL',
  todayView: 'arrivals_today',
  search: '',
  source: 'ALL',
  status: 'ALL',
  apartment: 'ALL',
  phase: 'ALL',
  showBlocks: false,
};

export interface Days {
  /** The machine's local day (the "today" views). */
  local: string;
  /** The day in Madrid (the stay phase). */
  madrid: string;
}

function inTodayView(b: ListedBooking, view: TodayView, today: string): boolean {
  const checkIn = b.check_in ?? '';
  const checkOut = b.check_out ?? '';
  if (view === 'arrivals_today') return checkIn === today;
  if (view === 'departures_today') return checkOut === today;
  return checkIn <= today && today < checkOut;
}

/** The records the filters keep, in their order. */
export function filterBookings(
  records: readonly ListedBooking[],
  f: ListFilters,
  ctx: ListContext,
  days: Days,
): ListedBooking[] {
  const out: ListedBooking[] = [];
  for (const b of records) {
    if (!matchesSearch(b, f.search, ctx)) continue;
    if (f.mode === 'TODAY') {
      if (isRealBooking(b) && inTodayView(b, f.todayView, days.local)) out.push(b);
      continue;
    }
    if (f.source !== 'ALL' && b.source !== f.source) continue;
    if (f.status !== 'ALL' && b.status !== f.status) continue;
    if (f.apartment !== 'ALL' && b.apartment_id !== f.apartment) continue;
    if (!f.showBlocks && isBlockOrProvisional(b)) continue;
    if (f.phase !== 'ALL') {
      if (b.status === 'cancelled' || !isRealBooking(b)) continue;
      if (getStayPhase(b.check_in, b.check_out, days.madrid) !== f.phase) continue;
    }
    out.push(b);
  }
  return out;
}

export type SortKey =
  | 'checkin_asc'
  | 'checkin_desc'
  | 'checkout_asc'
  | 'checkout_desc'
  | 'created_desc'
  | 'apartment'
  | 'channel'
  | 'status';

export const SORT_OPTIONS: readonly { key: SortKey; label: string }[] = [
  { key: 'checkin_asc', label: 'Check-in (Próximos primero)' },
  { key: 'checkin_desc', label: 'Check-in (Lejanos primero)' },
  { key: 'checkout_asc', label: 'Check-out (Próximos primero)' },
  { key: 'checkout_desc', label: 'Check-out (Lejanos primero)' },
  { key: 'created_desc', label: 'Fecha Creación (Recientes)' },
  { key: 'apartment', label: 'Apartamento' },
  { key: 'channel', label: 'Canal (Origen)' },
  { key: 'status', label: 'Estado' },
];

export const DEFAULT_SORT: SortKey = 'checkin_asc';

export function isSortKey(value: unknown): value is SortKey {
  return SORT_OPTIONS.some((o) => o.key === value);
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const names = new Intl.Collator('es');

/** A sorted copy; equal records keep their order. */
export function sortBookings(
  records: readonly ListedBooking[],
  key: SortKey,
  ctx: ListContext,
): ListedBooking[] {
  const list = [...records];
  const apartment = (b: ListedBooking) =>
    (b.apartment_id ? ctx.apartments.get(b.apartment_id)?.name : undefined) ?? '';
  const created = (b: ListedBooking) => Number(b.created_at || b.updated_at || 0);
  const compare: Record<SortKey, (a: ListedBooking, b: ListedBooking) => number> = {
    checkin_asc: (a, b) => byText(text(a.check_in), text(b.check_in)),
    checkin_desc: (a, b) => byText(text(b.check_in), text(a.check_in)),
    checkout_asc: (a, b) => byText(text(a.check_out), text(b.check_out)),
    checkout_desc: (a, b) => byText(text(b.check_out), text(a.check_out)),
    created_desc: (a, b) => created(b) - created(a),
    apartment: (a, b) => names.compare(apartment(a), apartment(b)),
    channel: (a, b) => names.compare(text(a.source), text(b.source)),
    status: (a, b) => Number(b.status === 'confirmed') - Number(a.status === 'confirmed'),
  };
  return list.sort(compare[key]);
}

/** The distinct sources of the list, sorted (the channel filter's choices). */
export function distinctSources(records: readonly ListedBooking[]): string[] {
  const set = new Set<string>();
  for (const b of records) if (b.source) set.add(b.source);
  return [...set].sort(byText);
}
