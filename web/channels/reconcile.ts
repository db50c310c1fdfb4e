import { isRealBooking, type SQLiteStore } from '../store';
import { icalDebugLog, type ICalLogSink } from './debug-log';
import { parseGuestAndPrice } from './guest-price';
import { manualFields, mergeEventIntoBooking } from './merge-event';
import { giveMinimalLocator } from './minimal-booking';
import { effectivePriority } from './priority';
import { rawDescription } from './raw-text';
import type { ProvisionalBooking } from './proposals';
import { matchEventToProvisional, proposalNamesApartment } from './provisional-match';
import type { CalendarEvent, ChannelConnection } from './store';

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

function sourceLabel(connection: ChannelConnection, nameless: boolean, minimal: boolean): string {
  if (nameless) return minimal ? 'ota_ical' : 'CALENDARIO';
  return connection.alias ? `${connection.channel_name} (${connection.alias})` : connection.channel_name;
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

/**
 * Makes the apartment's bookings agree with the cached events of its feeds and answers the
 * number of real double bookings found. One failing event is logged and passed over.
 */
export async function reconcileBookings(
  store: SQLiteStore,
  apartmentId: string,
  log: ICalLogSink = icalDebugLog,
): Promise<number> {
  const apartment = (await store.getAllApartments()).find((a) => a.id === apartmentId);
  if (!apartment) return 0;
  const settings = await store.getSettings();
  const minimalMode = Number(settings.enable_minimal_bookings_from_ical) === 1;

  const debugId = readDebugBookingId();
  if (debugId) {
    const b = await store.getBooking(debugId);
    console.log('[REVERT:BEFORE_SYNC]', b?.id, b?.total_price, b?.check_in, b?.field_sources);
  }

  const connections = await store.getChannelConnections(apartmentId);
  const byConnection = new Map(connections.map((c) => [c.id, c]));
  const priority = new Map(connections.map((c) => [c.id, effectivePriority(c)]));
  const events: CalendarEvent[] = [];
  for (const c of connections) events.push(...(await store.getCalendarEvents(c.id)));
  const active = events
    .filter((e) => e.status !== 'cancelled')
    .map((e, i) => ({ e, i }))
    .sort(
      (a, b) =>
        (priority.get(b.e.connection_id) ?? 0) - (priority.get(a.e.connection_id) ?? 0) ||
        (a.e.start_date ?? '').localeCompare(b.e.start_date ?? '') ||
        a.i - b.i,
    )
    .map(({ e }) => e);

  const bookings: Booking[] = (await store.getBookings()).filter((b) => b.apartment_id === apartmentId);
  const records: ProvisionalBooking[] = await store.getProvisionalBookings();
  const ranges: OccupiedRange[] = bookings
    .filter((b) => !b.external_ref && b.status !== 'cancelled' && !b.provisional_id)
    .map(rangeOf);

  let conflicts = 0;
  for (const event of active) {
    const connection = byConnection.get(event.connection_id);
    if (!connection) continue;
    try {
      conflicts += await reconcileEvent(event, connection);
    } catch (err) {
      failed(log, 'Reconciling event', event.external_uid, err);
    }
  }

  async function reconcileEvent(event: CalendarEvent, connection: ChannelConnection): Promise<number> {
    let { guestName, price } = parseGuestAndPrice(event.summary, event.description);
    const kind = event.event_kind || (guestName ? 'BOOKING' : 'BLOCK');

    const record = matchEventToProvisional(event, connection, records, apartment!);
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
        await store.saveProvisionalBooking(record);
        // The proposal's own row may be one of this apartment's bookings: keep the list current.
        const i = bookings.findIndex((b) => b.id === record.id);
        if (i >= 0) {
          const fresh = await store.getBooking(record.id);
          if (fresh) bookings[i] = fresh;
        }
      }
    }

    const nameless = !guestName;
    const minimal = nameless && minimalMode && connection.channel_name === 'BOOKING';
    if (minimal) guestName = MINIMAL_GUEST;
    const label = sourceLabel(connection, nameless, minimal);

    let booking = bookings.find(
      (b) =>
        (!!b.external_ref && b.external_ref === event.external_uid) ||
        (!!record && b.provisional_id === record.id),
    );
    // A booking cancelled by hand (a resolved double booking) occupies nothing any more.
    const standsDown = booking?.status === 'cancelled' && manualFields(booking.field_sources).has('status');
    const overlap = ranges.find(
      (r) => r.bookingId !== booking?.id && r.start < event.end_date && event.start_date < r.end,
    );
    const real =
      !standsDown &&
      !!overlap &&
      isRealBooking({ guest_name: guestName, total_price: price, event_kind: kind }) &&
      kind === 'BOOKING' &&
      overlap.real &&
      overlap.kind !== 'BLOCK';

    if (real) {
      const occupant = bookings.find((b) => b.id === overlap.bookingId);
      if (occupant) {
        occupant.conflict_detected = true;
        // A cancellation set by hand stands; only the feed's own cancellation moves such a status.
        if (occupant.status === 'cancelled' && !manualFields(occupant.field_sources).has('status'))
          occupant.status = 'confirmed';
        if ((!occupant.source || occupant.source === 'OTHER') && !occupant.external_ref)
          occupant.source = 'CALENDARIO';
        await store.saveBooking(occupant);
      }
    }

    if (booking) {
      booking.conflict_detected = real;
      mergeEventIntoBooking(booking, event, guestName, price, label, kind);
    } else {
      booking = {
        id: crypto.randomUUID(),
        property_id: apartment!.property_id,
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
    }
    await store.saveBooking(booking);

    if (minimal) await giveMinimalLocator(store, booking);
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
    try {
      const existing = bookings.find((b) => b.provisional_id === record.id);
      if (existing) {
        if (existing.check_in !== record.start_date || existing.check_out !== record.end_date) {
          existing.check_in = record.start_date;
          existing.check_out = record.end_date;
          await store.saveBooking(existing);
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
      await store.saveBooking(placeholder);
      bookings.push(placeholder);
    } catch (err) {
      failed(log, 'Placing proposal', record.id, err);
    }
  }

  // Events the feed cancelled, or that left it: their bookings are cancelled last.
  for (const event of events) {
    if (event.status !== 'cancelled') continue;
    const booking = bookings.find((b) => b.external_ref === event.external_uid);
    if (!booking || booking.status === 'cancelled') continue;
    try {
      booking.status = 'cancelled';
      booking.conflict_detected = false;
      await store.saveBooking(booking);
    } catch (err) {
      failed(log, 'Cancelling booking of event', event.external_uid, err);
    }
  }

  return conflicts;
}
