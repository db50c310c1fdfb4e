// The booking record and its payment entries, as the booking family reads and writes them.

export type PaymentType = 'confirmacion' | 'final' | 'extra';
export type PaymentState = 'pendiente' | 'pagado';

/** One entry of a booking's `payments_json`. */
export interface Payment {
  id: string;
  type: PaymentType | string;
  amount: number;
  date: string;
  method: string;
  status: PaymentState | string;
  note?: string;
}

/** A row of `bookings` with its payments parsed and `conflict_detected` as a boolean. */
export interface Booking {
  id: string;
  property_id?: string | null;
  apartment_id?: string | null;
  traveler_id?: string | null;
  check_in?: string | null;
  check_out?: string | null;
  status?: string | null;
  total_price?: number | null;
  guests?: number | null;
  source?: string | null;
  external_ref?: string | null;
  created_at?: number | null;
  updated_at?: number | null;
  conflict_detected?: boolean | number | null;
  linked_event_id?: string | null;
  rate_plan_id?: string | null;
  summary?: string | null;
  guest_name?: string | null;
  booking_key?: string | null;
  project_id?: string | null;
  ota?: string | null;
  locator?: string | null;
  provisional_id?: string | null;
  enrichment_status?: string | null;
  policy_snapshot?: string | null;
  deposit_paid_at?: number | null;
  remaining_paid_at?: number | null;
  payment_status?: string | null;
  payment_notes?: string | null;
  payments?: Payment[];
  payments_json?: string | null;
  event_state?: string | null;
  event_origin?: string | null;
  connection_id?: string | null;
  ical_uid?: string | null;
  raw_summary?: string | null;
  raw_description?: string | null;
  event_kind?: string | null;
  field_sources?: string | null;
  pax_total?: number | null;
  pax_adults?: number | null;
  pax_children?: number | null;
  pax_infants?: number | null;
  needs_details?: boolean | number | null;
  deleted_at?: number | null;
  [column: string]: unknown;
}

/** Booking field name → the source that last set it ("MANUAL" for the booking form). */
export type FieldSources = Record<string, string>;

export interface RangeQueryOptions {
  propertyId?: string | null;
  includeCancelled?: boolean;
  excludeDeleted?: boolean;
}
