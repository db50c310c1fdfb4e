// The review of provisional bookings: which proposals are listed, the booking a confirmation
// makes, the stay a proposal overlaps and the stored booking a link updates.
import { checkoutService, type Apartment } from '../pricing';
import type { SQLiteStore } from '../store';
import type { Booking } from './page-model';
import { cancellationService } from './cancellation';
import type { CancellationOutcome, CapturedPolicy, ProvisionalBooking } from './proposals';
import { proposalNamesApartment } from './provisional-match';

const LISTED = new Set(['CONFIRMED', 'CANCELLED', 'PENDING_DETAILS', 'INQUIRY']);

/** The proposals the panel lists, in the order read; an expired one reads as cancelled. */
export function listedProposals(all: readonly ProvisionalBooking[]): ProvisionalBooking[] {
  return all
    .map((p) => (p.status === 'EXPIRED' ? { ...p, status: 'CANCELLED' } : p))
    .filter((p) => LISTED.has(String(p.status)));
}

/** The apartment a proposal belongs to: the one it is stored for, else the one its hint names. */
export function proposalApartment(p: ProvisionalBooking, apartments: readonly Apartment[]): Apartment | null {
  const own = apartments.find((a) => a.id === p.apartment_id);
  if (own) return own;
  if (!(p.apartment_hint ?? '').trim()) return null;
  return apartments.find((a) => proposalNamesApartment({ ...p, apartment_id: null }, a)) ?? null;
}

/** The confirmed booking a proposal becomes from the panel (its policy captured apart). */
export function confirmedBookingOf(p: ProvisionalBooking, apartment: Apartment | null, now: number): Booking {
  return {
    id: crypto.randomUUID(),
    property_id: apartment?.property_id ?? 'unknown',
    apartment_id: apartment?.id ?? 'unknown',
    traveler_id: '',
    check_in: p.start_date ?? '',
    check_out: p.end_date ?? '',
    status: 'confirmed',
    total_price: p.total_price ?? 0,
    guests: p.pax_adults ?? 1,
    source: p.provider ?? null,
    external_ref: p.provider_reservation_id ?? null,
    created_at: now,
    guest_name: p.guest_name ?? null,
    enrichment_status: 'COMPLETE',
    provisional_id: p.id,
  };
}

/** A direct-web proposal's payment policy as it stands now, or null when it cannot be worked out. */
export async function capturePolicy(
  store: SQLiteStore,
  p: ProvisionalBooking,
  booking: Booking,
  now: number,
): Promise<CapturedPolicy | null> {
  if (p.provider !== 'DIRECT_WEB' && p.source !== 'WEB_CHECKOUT') return null;
  try {
    const policy = await store.resolveBookingPolicy(p.apartment_hint ?? undefined);
    const breakdown = checkoutService.computeCheckout(
      {
        check_in: booking.check_in ?? '',
        check_out: booking.check_out ?? '',
        total_price: booking.total_price ?? 0,
      } as Parameters<typeof checkoutService.computeCheckout>[0],
      policy,
    );
    return { policy_id: policy.id, mode: policy.payment_mode, breakdown, captured_at: now };
  } catch (err) {
    console.warn('Could not capture policy snapshot', err);
    return null;
  }
}

export interface StayForm {
  start_date: string;
  end_date: string;
  apartment_id: string;
}

export interface RebuiltStay {
  id: string;
  apartment_id: string;
  check_in: string;
  check_out: string;
  event_state?: string;
  guest_name?: string;
}

/** The first confirmed stay of the form's apartment that the form's dates overlap. */
export function findOverlap<S extends RebuiltStay>(
  stays: readonly S[],
  form: StayForm,
  proposalId: string,
): S | null {
  const { start_date: start, end_date: end } = form;
  return (
    stays.find(
      (b) =>
        b.apartment_id === form.apartment_id &&
        b.event_state === 'confirmed' &&
        b.id !== proposalId &&
        ((start >= b.check_in && start < b.check_out) ||
          (end > b.check_in && end <= b.check_out) ||
          (start <= b.check_in && end >= b.check_out)),
    ) ?? null
  );
}

/**
 * The stored booking of a rebuilt stay: the one of that id, else the feed booking whose
 * outside reference is the stay's id (a feed stay carries the event's UID).
 */
export async function storedBookingOf(store: SQLiteStore, stay: RebuiltStay): Promise<Booking | null> {
  const byId = await store.getBooking(stay.id);
  if (byId) return byId;
  return (await store.getBookings()).find((b) => !!b.external_ref && b.external_ref === stay.id) ?? null;
}

/** Ties the stored booking to the proposal; its other fields stay as stored. */
export function linkedBooking(stored: Booking, p: ProvisionalBooking): Booking {
  return {
    ...stored,
    provisional_id: p.id,
    enrichment_status: 'COMPLETE',
    external_ref: stored.external_ref || p.provider_reservation_id || null,
    guest_name: stored.guest_name || p.guest_name || null,
  };
}

/**
 * Confirms a proposal from the panel: a booking of its apartment (its own, else the one its hint
 * names) with that apartment's property, and the proposal's row removed.
 */
export async function confirmProposal(
  store: SQLiteStore,
  p: ProvisionalBooking,
  apartments: readonly Apartment[],
  now: number = Date.now(),
): Promise<Booking> {
  const booking = confirmedBookingOf(p, proposalApartment(p, apartments), now);
  const policy = await capturePolicy(store, p, booking, now);
  if (policy) booking.policy_snapshot = JSON.stringify(policy);
  await store.saveBooking(booking);
  await store.deleteProvisionalBooking(p.id);
  return booking;
}

/** What cancelling a direct-web proposal would refund now, under its apartment's policy. */
export async function cancellationFor(
  store: SQLiteStore,
  p: ProvisionalBooking,
  now: number = Date.now(),
): Promise<CancellationOutcome> {
  const policy = await store.resolveBookingPolicy(p.apartment_hint || 'default');
  return cancellationService.getCancellationOutcome(
    policy,
    { start_date: p.start_date ?? '', total_price: p.total_price },
    now,
  );
}
