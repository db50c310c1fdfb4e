import { DB_SCHEMA_VERSION, applyDateGuard, isRealBooking, pageTurns, type SQLiteStore } from '../store';
import { icalDebugLog, type ICalLogSink } from './debug-log';
import { parseGuestAndPrice } from './guest-price';
import { manualFields, mergeEventIntoBooking } from './merge-event';
import { giveMinimalLocator } from './minimal-booking';
import { effectivePriority } from './priority';
import { rawDescription } from './raw-text';
import type { ProvisionalBooking } from './proposals';
import { fingerprint, type ReconcileMemo } from './reconcile-memo';
import { leaveMark, markedCount, stopCounting, writeCounts, type WriteCounts } from './reconcile-marks';
import { matchEventToProvisional, proposalNamesApartment } from './provisional-match';
import { isMirrorOf, mirrorEventId, type CalendarEvent, type ChannelConnection } from './store';
import { nextTask } from './slices';
import { SyncStopped, stopIfAsked, unlessStopped } from './sync-stop';

type Booking = Parameters<SQLiteStore['saveBooking']>[0];

interface OccupiedRange {
  start: string;
  end: string;
  bookingId: string;
  real: boolean;
  kind: string;
}

const PLACEHOLDER_STATUSES = new Set(['CONFIRMED', 'HOLD', 'PENDING_CONFIRMATION']);
const MINIMAL_GUEST = 'Booking.com (iCal)';

function rangeOf(b: Booking): OccupiedRange {
  const real = isRealBooking(b);
  return {
    start: b.check_in ?? '',
    end: b.check_out ?? '',
    bookingId: b.id,
    real,
    kind: b.event_kind || (real ? 'BOOKING' : 'BLOCK'),
  };
}

const DAY_MS = 86_400_000;
const BUCKET_DAYS = 7;
// A range longer than this is checked against every event rather than filed in its weeks.
const WIDE_DAYS = 400;

function dayNumber(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date);
  return m ? Math.floor(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) / DAY_MS) : null;
}

/**
 * The occupied ranges in the order they were added, filed by week: the first range that
 * overlaps a stay is found among the ranges of its weeks, not among all of them.
 */
class RangeIndex {
  private readonly list: OccupiedRange[] = [];
  private readonly weeks = new Map<number, number[]>();
  private readonly wide: number[] = [];

  push(r: OccupiedRange): void {
    const i = this.list.push(r) - 1;
    const from = dayNumber(r.start);
    const to = dayNumber(r.end);
    if (from === null || to === null || to - from > WIDE_DAYS) {
      this.wide.push(i);
      return;
    }
    for (let w = Math.floor(from / BUCKET_DAYS); w <= Math.floor(to / BUCKET_DAYS); w++) {
      const bucket = this.weeks.get(w);
      if (bucket) bucket.push(i);
      else this.weeks.set(w, [i]);
    }
  }

  /** The first range added that overlaps [start, end), other than the booking's own. */
  firstOverlap(start: string, end: string, ownId: string | undefined): OccupiedRange | undefined {
    const overlaps = (i: number) => {
      const r = this.list[i]!;
      return r.bookingId !== ownId && r.start < end && start < r.end;
    };
    const from = dayNumber(start);
    const to = dayNumber(end);
    if (from === null || to === null || to - from > WIDE_DAYS) return this.list.find((_, i) => overlaps(i));
    let best = -1;
    const consider = (i: number) => {
      if ((best < 0 || i < best) && overlaps(i)) best = i;
    };
    for (const i of this.wide) consider(i);
    for (let w = Math.floor(from / BUCKET_DAYS); w <= Math.floor(to / BUCKET_DAYS); w++)
      for (const i of this.weeks.get(w) ?? []) consider(i);
    return best < 0 ? undefined : this.list[best];
  }
}

/** The apartment's bookings by outside reference and by proposal, first in list order. */
class BookingLookup {
  private readonly order = new Map<Booking, number>();
  private readonly refs = new Map<string, Booking>();
  private readonly proposals = new Map<string, Booking>();

  constructor(bookings: readonly Booking[]) {
    for (const b of bookings) this.add(b);
  }

  add(b: Booking): void {
    if (!this.order.has(b)) this.order.set(b, this.order.size);
    if (b.external_ref && !this.refs.has(b.external_ref)) this.refs.set(b.external_ref, b);
    if (b.provisional_id && !this.proposals.has(b.provisional_id)) this.proposals.set(b.provisional_id, b);
  }

  replace(old: Booking, fresh: Booking): void {
    this.order.set(fresh, this.order.get(old) ?? this.order.size);
    for (const map of [this.refs, this.proposals])
      for (const [key, b] of map) if (b === old) map.set(key, fresh);
    this.add(fresh);
  }

  byReference(ref: string): Booking | undefined {
    return ref ? this.refs.get(ref) : undefined;
  }

  byProposal(id: string): Booking | undefined {
    return this.proposals.get(id);
  }

  /** The first booking holding the reference or the proposal. */
  first(ref: string, proposalId: string | undefined): Booking | undefined {
    const a = this.byReference(ref);
    const b = proposalId ? this.byProposal(proposalId) : undefined;
    if (!a || !b) return a ?? b;
    return (this.order.get(a) ?? 0) <= (this.order.get(b) ?? 0) ? a : b;
  }
}

function sourceLabel(connection: ChannelConnection, nameless: boolean, minimal: boolean): string {
  if (nameless) return minimal ? 'ota_ical' : 'CALENDARIO';
  return connection.alias ? `${connection.channel_name} (${connection.alias})` : connection.channel_name;
}

// A booking as a save would write it, its stamp aside: equal keys, nothing to write.
function bookingKey(b: Booking): string {
  const record = b as unknown as Record<string, unknown>;
  return JSON.stringify(
    Object.keys(record)
      .filter((k) => k !== 'updated_at' && record[k] !== undefined && record[k] !== null)
      .sort()
      .map((k) => [k, record[k]]),
  );
}

/**
 * The event as its feed gave it. Saving a booking rewrites its feed event's row with the
 * booking's own values (its guest name for a summary, its notes for a description) until the
 * feed is read again; the booking keeps the feed's texts, so a run over such a row reads those.
 */
function asFed(event: CalendarEvent, owner: Booking | undefined): CalendarEvent {
  if (!owner || owner.id !== event.booking_id || owner.linked_event_id !== event.id) return event;
  return { ...event, summary: owner.raw_summary ?? null, description: owner.raw_description ?? null };
}

function readDebugBookingId(): string | null {
  try {
    return globalThis.localStorage?.getItem('debug_revert_booking_id') ?? null;
  } catch {
    return null;
  }
}

function failed(log: ICalLogSink, what: string, uid: string, err: unknown): void {
  const message = err instanceof Error ? err.message : String(err);
  console.error(`[SyncEngine] ${what} ${uid} failed:`, err);
  log.logError('SYNC', `${what} ${uid}: ${message}`, { uid });
}

interface Inputs {
  connections: ChannelConnection[];
  events: CalendarEvent[];
  bookings: Booking[];
  records: ProvisionalBooking[];
}

/** Everything a run reads, in the order it reads it: the apartment's rows, read by index. */
async function readInputs(store: SQLiteStore, apartmentId: string, signal?: AbortSignal): Promise<Inputs> {
  const connections = await store.getChannelConnections(apartmentId);
  const events: CalendarEvent[] = [];
  for (const c of connections) events.push(...(await unlessStopped(store.getSyncedEvents(c.id), signal)));
  const bookings: Booking[] = await unlessStopped(store.getApartmentBookings(apartmentId), signal);
  const records: ProvisionalBooking[] = await store.getReconcilableProposals();
  stopIfAsked(signal);
  return { connections, events, bookings, records };
}

// New bookings written in one batch save.
const FRESH_BATCH = 500;
// Bookings written in one task (one transaction of the store's batch save).
const WRITE_PIECE = 125;

const connectionKey = (c: ChannelConnection) => [c.id, c.channel_name, c.alias, effectivePriority(c)];

// What a run reads besides the rows the marks' triggers watch (of a connection only what the
// run reads: its sync stamps change at every pull).
const markKey = (apartment: unknown, minimalMode: boolean, connections: ChannelConnection[]) =>
  JSON.stringify([DB_SCHEMA_VERSION, apartment, minimalMode, connections.map(connectionKey)]);

// What has to be read to know that nothing was written since: the write counters of the
// tables the rest comes from, with the rows read here anyway.
const writesKey = (
  store: SQLiteStore,
  apartment: unknown,
  minimalMode: boolean,
  connections: ChannelConnection[],
) =>
  fingerprint([
    apartment,
    minimalMode,
    connections.map(connectionKey),
    store.tableVersion('bookings'),
    store.tableVersion('calendar_events'),
  ]);

/**
 * Whether nameless Booking.com stays become minimal bookings: the one setting a run reads,
 * read alone (the whole settings row reveals every stored credential).
 */
async function minimalBookingsOn(store: SQLiteStore): Promise<boolean> {
  try {
    const rows = await store.query(
      "SELECT enable_minimal_bookings_from_ical AS v FROM user_settings WHERE id = 'default' LIMIT 1",
    );
    if (rows[0]) return Number(rows[0].v) === 1;
  } catch {
    // a database without the column: read as the settings page reads it
  }
  const settings = await store.getSettings();
  return Number(settings.enable_minimal_bookings_from_ical) === 1;
}

export interface ReconcileOptions {
  /** Skips a run whose apartment is as an idle run left it (see `ReconcileMemo`). */
  memo?: ReconcileMemo;
  /**
   * Stops the run at its next step with `SyncStopped`; the bookings saved until then stay,
   * and the next run completes the rest.
   */
  signal?: AbortSignal;
  /** Told, at the end of a run, how many events or bookings failed and were passed over. */
  onFailures?: (count: number) => void;
}

/**
 * Makes the apartment's bookings agree with the cached events of its feeds and answers the
 * number of real double bookings found. One failing event is logged and passed over.
 */
export async function reconcileBookings(
  store: SQLiteStore,
  apartmentId: string,
  log: ICalLogSink = icalDebugLog,
  options: ReconcileOptions = {},
): Promise<number> {
  const apartment = await store.getApartment(apartmentId);
  if (!apartment) return 0;
  const minimalMode = await minimalBookingsOn(store);

  const debugId = readDebugBookingId();
  if (debugId) {
    const b = await store.getBooking(debugId);
    console.log('[REVERT:BEFORE_SYNC]', b?.id, b?.total_price, b?.check_in, b?.field_sources);
  }

  // First what this engine saw (nothing written since its last idle run of the apartment),
  // then the mark the last idle run left with the data (none of the apartment's rows written
  // since, by anyone, in this session or an earlier one). The counters are taken before
  // anything is read: a write landing after them is seen by the next run.
  const memo = options.memo;
  let writes = '';
  let mark = '';
  let counts: WriteCounts | null = null;
  if (memo) {
    const connections = await store.getChannelConnections(apartmentId);
    writes = writesKey(store, apartment, minimalMode, connections);
    const unwritten = memo.unwrittenCount(apartmentId, writes);
    if (unwritten !== null) return unwritten;
    mark = markKey(apartment, minimalMode, connections);
    const marked = await markedCount(store, apartmentId, mark);
    if (marked !== null) {
      memo.record(apartmentId, { key: null, writes, idle: true, conflicts: marked });
      return marked;
    }
    // The apartment's write counters before anything is read: the mark is left only when
    // they moved by the run's own writes alone.
    counts = await writeCounts(store, apartmentId);
  }
  try {
    const inputs = await readInputs(store, apartmentId, options.signal);
    const { conflicts, wrote, ownWrites, failures } = await reconcileInputs(
      store,
      apartment,
      minimalMode,
      inputs,
      log,
      options.signal,
    );
    if (failures > 0) {
      // What failed is tried again by the next run: nothing says the apartment is in step.
      options.onFailures?.(failures);
      return conflicts;
    }
    // A run knows its rows as they are after its own writes, unless someone else wrote them
    // meanwhile (or it wrote what it could not count): then it leaves no mark.
    if (memo && counts && ownWrites !== null)
      await leaveMark(store, apartmentId, mark, conflicts, counts, ownWrites);
    memo?.record(apartmentId, { key: null, writes, idle: !wrote, conflicts });
    return conflicts;
  } finally {
    if (counts) await stopCounting(store, apartmentId);
  }
}

type Apartment = NonNullable<Awaited<ReturnType<SQLiteStore['getApartment']>>>;

async function reconcileInputs(
  store: SQLiteStore,
  apartment: Apartment,
  minimalMode: boolean,
  { connections, events, bookings, records }: Inputs,
  log: ICalLogSink,
  signal?: AbortSignal,
): Promise<{ conflicts: number; wrote: boolean; ownWrites: number | null; failures: number }> {
  const apartmentId = apartment.id;
  let failures = 0;
  const fail = (what: string, uid: string, err: unknown) => {
    failures++;
    failed(log, what, uid, err);
  };
  // Between two steps the page has its turn, and a stop asked meanwhile ends the run there.
  const pageTurn = pageTurns();
  const turn = async () => {
    await pageTurn();
    stopIfAsked(signal);
  };
  const byConnection = new Map(connections.map((c) => [c.id, c]));
  const priority = new Map(connections.map((c) => [c.id, effectivePriority(c)]));
  // Sorted by keys taken once per event: tens of thousands of events sort in one task.
  const keyed: { e: CalendarEvent; i: number; p: number; start: string }[] = [];
  for (const e of events) {
    if (e.status === 'cancelled') continue;
    keyed.push({ e, i: keyed.length, p: priority.get(e.connection_id) ?? 0, start: e.start_date ?? '' });
  }
  await turn();
  keyed.sort((a, b) => b.p - a.p || (a.start < b.start ? -1 : a.start > b.start ? 1 : 0) || a.i - b.i);
  const active = keyed.map(({ e }) => e);
  await turn();

  const ranges = new RangeIndex();
  for (const b of bookings)
    if (!b.external_ref && b.status !== 'cancelled' && !b.provisional_id) ranges.push(rangeOf(b));
  await turn();
  const lookup = new BookingLookup(bookings);
  await turn();

  // A booking is saved only when the save would change something: the booking itself, or its
  // mirror event (rewritten by a reading of its feed since). A booking read from the store is
  // saved once, when the run is done with it, so a flag the run lowers and raises again on
  // the way (an occupant of a later conflict) writes nothing; a new one is written at once.
  const scope = store.getProjectScopeId();
  // The key of a stored booking as read, taken before the run first changes it (`touch`). A
  // booking the run wrote holds null until then: the run changes a booking only after touching
  // it, so until its next touch it is as written, and most are never touched again.
  const savedKeys = new Map<string, string | null>();
  const touch = (b: Booking) => {
    if (!savedKeys.has(b.id) || savedKeys.get(b.id) === null) savedKeys.set(b.id, bookingKey(b));
  };
  const eventRows = new Map(events.map((e) => [e.id, e]));
  const pending = new Map<Booking, { what: string; uid: string }>();
  // New bookings, written in batches as they gather (and before anything reads them back).
  const fresh = new Map<Booking, { what: string; uid: string }>();
  let wrote = false;
  // The rows of the apartment the run's writes wrote, as its triggers count them (a booking's
  // row and its mirror event per save); null once it wrote something it cannot count.
  let ownWrites: number | null = 0;
  const writeAll = async (list: [Booking, { what: string; uid: string }][]) => {
    for (let i = 0; i < list.length; i += WRITE_PIECE) await writePiece(list.slice(i, i + WRITE_PIECE));
  };
  const writePiece = async (list: [Booking, { what: string; uid: string }][]) => {
    wrote = true;
    // Each piece starts a task of its own: its commit may have to grow the database file, a
    // copy of the whole file, which leaves no room for the run's other work in the same task.
    await nextTask();
    const outcomes = await store.saveBookings(list.map(([b]) => b));
    outcomes.forEach((outcome, i) => {
      const [b, { what, uid }] = list[i]!;
      if ('error' in outcome) {
        ownWrites = null; // how far a failed save got is not known
        fail(what, uid, outcome.error);
        return;
      }
      savedKeys.set(b.id, null);
      eventRows.delete(mirrorEventId(b));
      if (ownWrites !== null)
        ownWrites = b.apartment_id === apartmentId ? ownWrites + (outcome.mirrored ? 2 : 1) : null;
    });
  };
  const flushFresh = async () => {
    const list = [...fresh];
    fresh.clear();
    await writeAll(list);
  };
  const save = async (b: Booking, what: string, uid: string) => {
    // The check-out the save will correct, corrected now: the run goes on with it.
    if (b.check_in) b.check_out = applyDateGuard(b.check_in, b.check_out).checkOut;
    if (!savedKeys.has(b.id)) {
      if (!fresh.has(b)) fresh.set(b, { what, uid });
      if (fresh.size >= FRESH_BATCH) await flushFresh();
      return;
    }
    if (!pending.has(b)) pending.set(b, { what, uid });
  };
  const flush = async () => {
    await flushFresh();
    const due: [Booking, { what: string; uid: string }][] = [];
    for (const [b, note] of pending) {
      pending.delete(b);
      const mirror = eventRows.get(mirrorEventId(b));
      const mirrored = !mirror || isMirrorOf(store, mirror, { ...b, project_id: b.project_id || scope });
      const key = savedKeys.get(b.id);
      if (mirrored && (key === null || key === bookingKey(b))) continue;
      due.push([b, note]);
      await turn();
    }
    await writeAll(due);
  };
  const byId = new Map(bookings.map((b) => [b.id, b]));

  let conflicts = 0;
  for (const stored of active) {
    stopIfAsked(signal);
    const event = asFed(stored, stored.booking_id ? byId.get(stored.booking_id) : undefined);
    const connection = byConnection.get(event.connection_id);
    if (!connection) continue;
    await turn();
    try {
      conflicts += await reconcileEvent(event, connection);
    } catch (err) {
      if (err instanceof SyncStopped) throw err;
      fail('Reconciling event', event.external_uid, err);
    }
  }

  async function reconcileEvent(event: CalendarEvent, connection: ChannelConnection): Promise<number> {
    let { guestName, price } = parseGuestAndPrice(event.summary, event.description);
    const kind = event.event_kind || (guestName ? 'BOOKING' : 'BLOCK');

    const record = matchEventToProvisional(event, connection, records, apartment);
    if (record) {
      console.log(`[SyncEngine] PROVISIONAL_LINKED_CALENDAR_EVENT: ${record.id} -> ${event.id}`);
      if (!guestName) guestName = record.guest_name ?? '';
      if (price === 0 && Number(record.total_price) > 0) price = Number(record.total_price);
      let changed = false;
      if (!record.linked_calendar_event_id) {
        record.linked_calendar_event_id = event.id;
        changed = true;
      }
      if (record.status !== 'CONFIRMED' && record.status !== 'CANCELLED') {
        record.status = 'CONFIRMED';
        changed = true;
      }
      if (changed) {
        wrote = true;
        await flush(); // the proposal's row is read back below
        ownWrites = null;
        await store.saveProvisionalBooking(record);
        // The proposal's own row may be one of this apartment's bookings: keep the list current.
        const i = bookings.findIndex((b) => b.id === record.id);
        if (i >= 0) {
          const fresh = await store.getBooking(record.id);
          if (fresh) {
            lookup.replace(bookings[i]!, fresh);
            bookings[i] = fresh;
            byId.set(fresh.id, fresh);
            savedKeys.set(fresh.id, bookingKey(fresh));
          }
        }
      }
    }

    const nameless = !guestName;
    const minimal = nameless && minimalMode && connection.channel_name === 'BOOKING';
    if (minimal) guestName = MINIMAL_GUEST;
    const label = sourceLabel(connection, nameless, minimal);

    let booking = lookup.first(event.external_uid, record?.id);
    // A booking cancelled by hand (a resolved double booking) occupies nothing any more.
    const standsDown = booking?.status === 'cancelled' && manualFields(booking.field_sources).has('status');
    const overlap = ranges.firstOverlap(event.start_date, event.end_date, booking?.id);
    const real =
      !standsDown &&
      !!overlap &&
      isRealBooking({ guest_name: guestName, total_price: price, event_kind: kind }) &&
      kind === 'BOOKING' &&
      overlap.real &&
      overlap.kind !== 'BLOCK';

    if (real) {
      const occupant = byId.get(overlap.bookingId) ?? bookings.find((b) => b.id === overlap.bookingId);
      if (occupant) {
        touch(occupant);
        occupant.conflict_detected = true;
        // A cancellation set by hand stands; only the feed's own cancellation moves such a status.
        if (occupant.status === 'cancelled' && !manualFields(occupant.field_sources).has('status'))
          occupant.status = 'confirmed';
        if ((!occupant.source || occupant.source === 'OTHER') && !occupant.external_ref)
          occupant.source = 'CALENDARIO';
        await save(occupant, 'Reconciling event', event.external_uid);
      }
    }

    if (booking) {
      touch(booking);
      booking.conflict_detected = real;
      mergeEventIntoBooking(booking, event, guestName, price, label, kind);
    } else {
      booking = {
        id: crypto.randomUUID(),
        property_id: apartment.property_id,
        apartment_id: apartmentId,
        traveler_id: 'placeholder',
        check_in: event.start_date,
        check_out: event.end_date,
        status: kind === 'BLOCK' ? 'blocked' : 'confirmed',
        total_price: price,
        guests: 1,
        source: label,
        external_ref: event.external_uid,
        linked_event_id: event.id,
        created_at: Date.now(),
        conflict_detected: real,
        summary: event.summary ?? null,
        guest_name: guestName || null,
        event_kind: kind,
        event_origin: 'ical',
        event_state: 'confirmed',
        provisional_id: record?.id ?? null,
        connection_id: event.connection_id,
        ical_uid: event.ical_uid || event.external_uid,
        raw_summary: event.summary ?? null,
        raw_description: rawDescription(event.description),
      };
      bookings.push(booking);
      lookup.add(booking);
      byId.set(booking.id, booking);
    }
    lookup.add(booking); // a merge may have given it the event's reference
    await save(booking, 'Reconciling event', event.external_uid);

    if (minimal) await flushFresh(); // the locator is given to the stored row
    if (minimal && (await giveMinimalLocator(store, booking))) {
      wrote = true;
      ownWrites = null;
      savedKeys.set(booking.id, bookingKey(booking));
      eventRows.delete(mirrorEventId(booking));
    }
    if (booking.status !== 'cancelled') ranges.push(rangeOf(booking));
    return real ? 1 : 0;
  }

  // Proposals that name this apartment and no feed event stands for yet.
  for (const record of records) {
    if (
      !PLACEHOLDER_STATUSES.has(String(record.status)) ||
      record.linked_calendar_event_id ||
      !record.start_date ||
      !record.end_date ||
      !(record.apartment_hint ?? '').trim() ||
      !proposalNamesApartment({ ...record, apartment_id: null }, apartment)
    )
      continue;
    await turn();
    try {
      const existing = lookup.byProposal(record.id);
      if (existing) {
        if (existing.check_in !== record.start_date || existing.check_out !== record.end_date) {
          touch(existing);
          existing.check_in = record.start_date;
          existing.check_out = record.end_date;
          await save(existing, 'Placing proposal', record.id);
        }
        continue;
      }
      const placeholder: Booking = {
        id: crypto.randomUUID(),
        property_id: apartment.property_id,
        apartment_id: apartmentId,
        traveler_id: 'placeholder',
        check_in: record.start_date,
        check_out: record.end_date,
        status: 'confirmed',
        total_price: Number(record.total_price) || 0,
        guests: record.pax_adults || 1,
        source: `EMAIL_TRIGGER (${record.provider ?? ''})`,
        provisional_id: record.id,
        created_at: Date.now(),
        summary: `Reserva ${record.provider ?? ''} (Pending Sync)`,
        guest_name: record.guest_name ?? null,
        event_origin: 'other',
        event_state: 'provisional',
      };
      await save(placeholder, 'Placing proposal', record.id);
      bookings.push(placeholder);
      lookup.add(placeholder);
    } catch (err) {
      if (err instanceof SyncStopped) throw err;
      fail('Placing proposal', record.id, err);
    }
  }

  // Events the feed cancelled, or that left it: their bookings are cancelled last.
  for (const event of events) {
    if (event.status !== 'cancelled') continue;
    await turn();
    const booking = lookup.byReference(event.external_uid);
    if (!booking || booking.status === 'cancelled') continue;
    try {
      touch(booking);
      booking.status = 'cancelled';
      booking.conflict_detected = false;
      await save(booking, 'Reconciling event', event.external_uid);
    } catch (err) {
      if (err instanceof SyncStopped) throw err;
      fail('Cancelling booking of event', event.external_uid, err);
    }
  }

  // A local booking's flag stands while a real stay still overlaps it; one whose counterpart
  // was cancelled, left its feed or moved away is a double booking no more.
  const standing = new RangeIndex();
  for (const b of bookings) {
    if (b.status === 'cancelled') continue;
    const r = rangeOf(b);
    if (r.real && r.kind !== 'BLOCK') standing.push(r);
    await turn();
  }
  for (const b of bookings) {
    await turn();
    if (!b.conflict_detected || b.external_ref || b.status === 'cancelled' || b.provisional_id) continue;
    const stillOverlapped = !!standing.firstOverlap(b.check_in ?? '', b.check_out ?? '', b.id);
    if (stillOverlapped) continue;
    touch(b);
    b.conflict_detected = false;
    await save(b, 'Clearing conflict of', b.id);
  }

  await flush();
  return { conflicts, wrote, ownWrites, failures };
}
