// The booking form as data: its values, the record a save builds from them and the patch an
// edit hands the store.
import { localDay } from './list';
import { isBlockOrProvisional } from '../../store';
import type { Booking, Payment } from '../booking';

export interface BookingFormValues {
  property_id: string;
  apartment_id: string;
  traveler_id: string;
  check_in: string;
  check_out: string;
  status: string;
  /** As typed. */
  total_price: string;
  guests: string;
  source: string;
  guest_name: string;
  payment_notes: string;
  payments: Payment[];
  locator: string;
  needs_details: boolean;
}

export const PAYMENT_TYPES: readonly [string, string][] = [
  ['confirmacion', 'Confirmación'],
  ['final', 'Pago Final'],
  ['extra', 'Extra / Otros'],
];
export const PAYMENT_METHODS = ['Transferencia', 'Efectivo', 'Tarjeta', 'Bizum', 'Otro'] as const;
export const FORM_STATUSES: readonly [string, string][] = [
  ['pending', 'Pendiente'],
  ['confirmed', 'Confirmada'],
];
export const FORM_SOURCES: readonly [string, string][] = [
  ['manual', 'Manual'],
  ['AIRBNB', 'Airbnb'],
  ['BOOKING', 'Booking.com'],
  ['VRBO', 'Vrbo'],
  ['WEBSITE', 'Website'],
  ['AGENCY', 'Agencia'],
  ['OTHER', 'Otro'],
];

const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));

function paymentLine(id: string, type: string, date: string): Payment {
  return { id, type, amount: 0, date, method: 'Transferencia', status: 'pendiente' };
}

/** The form of a new booking: two pending lines, one for the deposit and one for the rest. */
export function newBookingForm(propertyId: string, uuid: () => string): BookingFormValues {
  return {
    property_id: propertyId,
    apartment_id: '',
    traveler_id: '',
    check_in: '',
    check_out: '',
    status: 'pending',
    total_price: '0',
    guests: '1',
    source: 'manual',
    guest_name: '',
    payment_notes: '',
    payments: [paymentLine(uuid(), 'confirmacion', ''), paymentLine(uuid(), 'final', '')],
    locator: '',
    needs_details: false,
  };
}

/** The form filled from a record, its payment entries as they are. */
export function bookingFormFrom(record: Booking): BookingFormValues {
  return {
    property_id: str(record.property_id),
    apartment_id: str(record.apartment_id),
    traveler_id: str(record.traveler_id),
    check_in: str(record.check_in),
    check_out: str(record.check_out),
    status: str(record.status) || 'pending',
    total_price: str(record.total_price ?? 0),
    guests: str(record.guests ?? 1),
    source: str(record.source) || 'manual',
    guest_name: str(record.guest_name),
    payment_notes: str(record.payment_notes ?? record.summary),
    payments: record.payments ?? [],
    locator: str(record.locator),
    needs_details: !!Number(record.needs_details ?? 0),
  };
}

export function extraPaymentLine(form: BookingFormValues, uuid: () => string): Payment {
  return paymentLine(uuid(), 'extra', form.check_in);
}

/** The first two lines are the deposit and the rest; extras and later lines can go. */
export const canRemovePayment = (p: Payment, index: number) => p.type === 'extra' || index >= 2;

/** The line's new state; a line marked paid without a date takes today's. */
export function markedPaid(p: Payment, paid: boolean, today: string = localDay()): Partial<Payment> {
  if (!paid) return { status: 'pendiente' };
  return p.date ? { status: 'pagado' } : { status: 'pagado', date: today };
}

export const paymentsTotal = (payments: readonly Payment[]) =>
  payments.reduce((sum, p) => sum + (Number(p.amount) || 0), 0);

/** Both dates set and the departure not after the arrival. */
export const needsOneNightAdjust = (f: BookingFormValues) =>
  !!f.check_in && !!f.check_out && f.check_out <= f.check_in;

export const isBlockForm = (f: BookingFormValues) =>
  isBlockOrProvisional({ guest_name: f.guest_name, total_price: Number(f.total_price) || 0 });

export interface BuildContext {
  /** The id being edited, none for a new booking. */
  editingId: string | null;
  /** The record the form was filled from, when editing. */
  original: Booking | null;
  /** The store's project scope: the record is saved under it. */
  projectId: string | null;
  now: number;
  uuid: () => string;
}

/** The record a save writes. An outside reference or a locator is only given with a value. */
export function buildBookingRecord(f: BookingFormValues, ctx: BuildContext): Booking {
  const status = f.status || 'pending';
  const source = f.source || 'manual';
  const price = Number(f.total_price);
  const guests = Number(f.guests);
  const editing = ctx.editingId !== null;
  const record: Booking = {
    id: ctx.editingId ?? ctx.uuid(),
    property_id: f.property_id,
    apartment_id: f.apartment_id,
    traveler_id: f.traveler_id,
    check_in: f.check_in || '',
    check_out: f.check_out || '',
    status,
    total_price: Number.isFinite(price) ? price : 0,
    guests: Number.isFinite(guests) && guests !== 0 ? guests : 1,
    source,
    guest_name: f.guest_name || '',
    payment_notes: f.payment_notes || '',
    payments: f.payments,
    created_at: (editing && ctx.original?.created_at) || ctx.now,
    project_id: ctx.projectId,
    needs_details: editing
      ? f.needs_details
      : f.needs_details || (status === 'pending' && source === 'BOOKING'),
    enrichment_status: status === 'confirmed' ? 'COMPLETE' : 'PENDING',
  };
  if (ctx.original?.external_ref) record.external_ref = ctx.original.external_ref;
  if (f.locator) record.locator = f.locator;
  return record;
}

const FLAGS = new Set(['needs_details', 'conflict_detected']);
const empty = (v: unknown) => v === null || v === undefined || v === '';

function sameValue(key: string, a: unknown, b: unknown): boolean {
  if (FLAGS.has(key)) return !!Number(a ?? 0) === !!Number(b ?? 0);
  if (empty(a) || empty(b)) return empty(a) && empty(b);
  if (typeof a === 'object' || typeof b === 'object') return JSON.stringify(a) === JSON.stringify(b);
  if (typeof a === 'number' || typeof b === 'number') return Number(a) === Number(b);
  return String(a) === String(b);
}

/**
 * The fields of the built record that differ from the stored row: only these are marked as
 * set by hand, so a feed may still move what the user did not touch.
 */
export function editPatch(built: Booking, row: Booking): Partial<Booking> {
  const patch: Partial<Booking> = {};
  const target: Record<string, unknown> = patch;
  const stored: Record<string, unknown> = row;
  for (const [key, value] of Object.entries(built)) {
    if ((key === 'external_ref' || key === 'locator') && empty(value)) continue;
    if (!sameValue(key, value, stored[key])) target[key] = value;
  }
  return patch;
}
