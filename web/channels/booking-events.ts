import { SQLiteStore, isBlockOrProvisional, registerStoreMethods, type BookingLike } from '../store';

/** The booking fields the mirror event is built from. */
export interface MirroredBooking extends BookingLike {
  id: string;
  linked_event_id?: string | null;
  connection_id?: string | null;
  ical_uid?: string | null;
  external_ref?: string | null;
  property_id?: string | null;
  apartment_id?: string | null;
  status?: string | null;
  summary?: string | null;
  payment_notes?: string | null;
  created_at?: number | null;
  project_id?: string | null;
}

/** The id of the calendar event that mirrors a booking. */
export function mirrorEventId(booking: Pick<MirroredBooking, 'id' | 'linked_event_id'>): string {
  return booking.linked_event_id || `evt_${booking.id}`;
}

const bookingEventMethods = {
  /** Writes the calendar event that mirrors a booking (replacing the event row). */
  async upsertCalendarEventFromBooking(this: SQLiteStore, b: MirroredBooking): Promise<void> {
    const now = Date.now();
    const event: Record<string, unknown> = {
      id: mirrorEventId(b),
      connection_id: b.connection_id || 'manual',
      external_uid: b.ical_uid || b.external_ref || b.id,
      property_id: b.property_id ?? null,
      apartment_id: b.apartment_id ?? null,
      start_date: b.check_in ?? null,
      end_date: b.check_out ?? null,
      status: b.status || 'confirmed',
      summary: b.guest_name || b.summary || 'Reserva Manual',
      description: b.payment_notes || '',
      created_at: b.created_at || now,
      updated_at: now,
      booking_id: b.id,
    };
    if (this.schemaFlags.calendar_event_kind) {
      event.event_kind = b.event_kind || (isBlockOrProvisional(b) ? 'BLOCK' : 'BOOKING');
      event.event_state = b.status === 'confirmed' ? 'confirmed' : 'provisional';
    }
    if (this.schemaFlags.calendar_project_id) event.project_id = b.project_id || this.getProjectScopeId();
    const names = Object.keys(event);
    await this.executeWithParams(
      `INSERT OR REPLACE INTO calendar_events (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')})`,
      Object.values(event),
    );
  },
};

type BookingEventMethods = typeof bookingEventMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends BookingEventMethods {}
}

/** Adds the booking-mirror event method to every store; the app entry calls it once. */
export function registerBookingEventStore(): void {
  registerStoreMethods('channels', bookingEventMethods);
}
