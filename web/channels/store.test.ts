import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';

const EVENT_COLUMNS =
  'id, connection_id, external_uid, property_id, apartment_id, start_date, end_date, status, summary, description, booking_id, event_kind, event_state, project_id';

describe('the calendar event that mirrors a booking', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      'a manual booking',
      {
        id: 'b1',
        property_id: 'prop',
        apartment_id: 'a1',
        check_in: '2026-03-01',
        check_out: '2026-03-04',
        status: 'confirmed',
        guest_name: 'Ana',
        payment_notes: 'Llega tarde',
        created_at: 7,
      },
      {
        id: 'evt_b1',
        connection_id: 'manual',
        external_uid: 'b1',
        property_id: 'prop',
        apartment_id: 'a1',
        start_date: '2026-03-01',
        end_date: '2026-03-04',
        status: 'confirmed',
        summary: 'Ana',
        description: 'Llega tarde',
        booking_id: 'b1',
        event_kind: 'BOOKING',
        event_state: 'confirmed',
        project_id: 'p1',
      },
    ],
    [
      'a feed booking',
      {
        id: 'b2',
        linked_event_id: 'ev9',
        connection_id: 'c1',
        ical_uid: 'uid9',
        external_ref: 'ref9',
        status: 'pending',
        summary: 'Reserved',
        total_price: 0,
        project_id: 'p7',
      },
      {
        id: 'ev9',
        connection_id: 'c1',
        external_uid: 'uid9',
        status: 'pending',
        summary: 'Reserved',
        description: '',
        event_kind: 'BLOCK',
        event_state: 'provisional',
        project_id: 'p7',
      },
    ],
    [
      'a bare row',
      { id: 'b3', external_ref: 'ref3', total_price: 120, event_kind: 'BOOKING' },
      {
        id: 'evt_b3',
        external_uid: 'ref3',
        status: 'confirmed',
        summary: 'Reserva Manual',
        event_kind: 'BOOKING',
        event_state: 'provisional',
      },
    ],
  ])('%s', async (_name, booking, event) => {
    const store = await openStore('p1');
    await store.upsertCalendarEventFromBooking(booking as never);
    const [row] = await store.query(`SELECT ${EVENT_COLUMNS}, created_at, updated_at FROM calendar_events`);
    expect(row).toMatchObject(event);
    expect(row!.created_at).toBe(booking.created_at ?? row!.updated_at);
  });

  it('replaces the event on the next save', async () => {
    const store = await openStore('p1');
    await store.upsertCalendarEventFromBooking({ id: 'b1', guest_name: 'Ana', status: 'confirmed' });
    await store.upsertCalendarEventFromBooking({ id: 'b1', guest_name: 'Eva', status: 'cancelled' });
    expect(await store.query('SELECT id, summary, status FROM calendar_events')).toEqual([
      { id: 'evt_b1', summary: 'Eva', status: 'cancelled' },
    ]);
  });
});
