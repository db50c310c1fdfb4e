// Bringing an existing booking in step with its feed event, field by field.
import { rawDescription } from './raw-text';

export interface MergeableBooking {
  id: string;
  check_in?: string | null;
  check_out?: string | null;
  guest_name?: string | null;
  total_price?: number | null;
  status?: string | null;
  event_kind?: string | null;
  summary?: string | null;
  source?: string | null;
  external_ref?: string | null;
  linked_event_id?: string | null;
  connection_id?: string | null;
  ical_uid?: string | null;
  raw_summary?: string | null;
  raw_description?: string | null;
  event_origin?: string | null;
  event_state?: string | null;
  updated_at?: number | null;
  field_sources?: string | null;
}

export interface MergedEvent {
  id: string;
  connection_id: string;
  external_uid: string;
  ical_uid?: string | null;
  start_date: string;
  end_date: string;
  summary?: string | null;
  description?: string | null;
}

export type EventKind = 'BOOKING' | 'BLOCK' | string;

/** The fields of a booking set by hand ("MANUAL"); an unreadable record protects nothing. */
export function manualFields(fieldSources: string | null | undefined): Set<string> {
  if (!fieldSources) return new Set();
  try {
    const parsed: unknown = JSON.parse(fieldSources);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return new Set();
    return new Set(
      Object.entries(parsed as Record<string, unknown>)
        .filter(([, v]) => v === 'MANUAL')
        .map(([k]) => k),
    );
  } catch {
    return new Set();
  }
}

/** Updates the booking in memory; fields marked "MANUAL" keep their values. */
export function mergeEventIntoBooking(
  booking: MergeableBooking,
  event: MergedEvent,
  guestName: string,
  price: number,
  sourceLabel: string,
  kind: EventKind,
): void {
  const manual = manualFields(booking.field_sources);
  const set = <K extends keyof MergeableBooking>(field: K, value: MergeableBooking[K]) => {
    if (manual.has(field)) {
      console.log(`[SyncEngine] Protected MANUAL field: ${field} for booking ${booking.id}`);
      return;
    }
    booking[field] = value;
  };
  set('check_in', event.start_date);
  set('check_out', event.end_date);
  set('guest_name', guestName || booking.guest_name);
  if (price > 0) set('total_price', price);
  if (manual.has('status')) {
    console.log(`[SyncEngine] Protected MANUAL field: status for booking ${booking.id}`);
  } else {
    booking.status = kind === 'BLOCK' ? 'blocked' : 'confirmed';
    booking.event_kind = kind;
  }
  set('summary', event.summary ?? null);
  set('source', sourceLabel);
  booking.external_ref = event.external_uid;
  booking.linked_event_id = event.id;
  booking.connection_id = event.connection_id;
  booking.ical_uid = event.ical_uid || event.external_uid;
  booking.raw_summary = event.summary ?? null;
  booking.raw_description = rawDescription(event.description);
  booking.event_origin = 'ical';
  booking.event_state = 'confirmed';
  booking.updated_at = Date.now();
}
