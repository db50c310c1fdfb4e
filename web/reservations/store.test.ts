import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { onDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { onIcalAutoPublish } from './auto-publish';
import type { Booking } from './booking';

/** The window events a test raised, in order. */
let events: string[] = [];
const unsubscribe: (() => void)[] = [];
beforeEach(() => {
  events = [];
  unsubscribe.push(
    // the open's own signals (the marketing templates) are not this family's
    onDataChanged((d) => d.entity !== 'marketing_templates' && events.push(`data-changed:${d.entity}`)),
    onIcalAutoPublish((d) => events.push(`ical-auto-publish:${d.apartmentId}`)),
  );
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  for (const off of unsubscribe.splice(0)) off();
  vi.restoreAllMocks();
});

const booking = (patch: Partial<Booking> = {}): Booking => ({
  id: 'b1',
  property_id: 'prop_default',
  apartment_id: 'a1',
  check_in: '2026-03-01',
  check_out: '2026-03-04',
  status: 'pending',
  total_price: 300,
  guests: 2,
  source: 'manual',
  guest_name: 'Ana',
  created_at: 1000,
  ...patch,
});

const row = async (store: SQLiteStore, id = 'b1') =>
  (await store.query('SELECT * FROM bookings WHERE id = ?', [id]))[0];

describe('saving a booking', () => {
  it('writes every column by the save rules and hands the guarded dates back', async () => {
    const store = await openStore('p1');
    const b = booking({
      check_out: '2026-03-01',
      conflict_detected: true,
      needs_details: 0,
      pax_children: 0,
      summary: '',
      payment_notes: 'Llega tarde',
      guests: 0,
      payments: [
        { id: 'x', type: 'final', amount: 300, date: '2026-03-01', method: 'Bizum', status: 'pendiente' },
      ],
    });
    await store.saveBooking(b);
    expect(b.check_out).toBe('2026-03-02');
    expect(b.updated_at).toBeGreaterThan(0);
    const stored = await row(store);
    expect(stored).toMatchObject({
      id: 'b1',
      check_in: '2026-03-01',
      check_out: '2026-03-02',
      total_price: 300,
      guests: 0,
      source: 'manual',
      created_at: 1000,
      conflict_detected: 1,
      needs_details: 0,
      pax_children: null,
      summary: null,
      external_ref: null,
      payment_notes: 'Llega tarde',
      project_id: 'p1',
      updated_at: b.updated_at,
      payments_json: JSON.stringify(b.payments),
      deleted_at: null,
    });

    // Its own project is kept; without payments there is no payments text.
    await store.saveBooking(booking({ id: 'b2', project_id: 'other', guests: undefined }));
    expect(await row(store, 'b2')).toMatchObject({ project_id: 'other', payments_json: null, guests: null });
  });

  it('saves in place: bookings of the same stay coexist, a price snapshot survives, deleted_at clears', async () => {
    const store = await openStore('p1');
    await store.saveBooking(booking());
    await store.saveBooking(booking({ id: 'b2', source: 'AIRBNB' }));
    await store.saveBookingPriceSnapshot({ bookingId: 'b1', snapshotJson: '{"n":3}', createdAt: 1 });
    await store.softDeleteReservation('b1');
    expect((await row(store))!.deleted_at).toBeGreaterThan(0);

    await store.saveBooking(booking({ guest_name: 'Ana Gil' }));
    await store.saveBooking(booking({ id: 'b2', source: 'BOOKING' }));
    expect(await store.query('SELECT id, guest_name, source, deleted_at FROM bookings ORDER BY id')).toEqual([
      { id: 'b1', guest_name: 'Ana Gil', source: 'manual', deleted_at: null },
      { id: 'b2', guest_name: 'Ana', source: 'BOOKING', deleted_at: null },
    ]);
    expect(await store.query('SELECT booking_id FROM bookings_price_snapshot')).toEqual([
      { booking_id: 'b1' },
    ]);
  });

  it('a confirmed save asks for the feed before the data-changed signal, and runs the hook', async () => {
    const store = await openStore('p1');
    const hook = vi.fn(() => {
      events.push('hook');
    });
    store.setWriteHook(hook);
    await store.saveBooking(booking({ status: 'confirmed' }));
    await store.saveBooking(booking({ status: 'pending' }));
    expect(events).toEqual([
      'ical-auto-publish:a1',
      'hook',
      'data-changed:bookings',
      'hook',
      'data-changed:bookings',
    ]);
    expect(await store.query('SELECT id, booking_id, status, event_state FROM calendar_events')).toEqual([
      { id: 'evt_b1', booking_id: 'b1', status: 'pending', event_state: 'provisional' },
    ]);
  });

  it('a failing event write only warns; a failing ledger write fails the save after the row, silently', async () => {
    const store = await openStore('p1');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await store.execute(
      "CREATE TRIGGER no_events BEFORE INSERT ON calendar_events BEGIN SELECT RAISE(ABORT, 'events refused'); END",
    );
    await store.saveBooking(booking({ status: 'confirmed' }));
    expect(warn).toHaveBeenCalledWith('[SQLITE:SAVE] Failed to sync calendar event', expect.any(Error));
    expect(events).toEqual(['ical-auto-publish:a1', 'data-changed:bookings']);

    events = [];
    await store.execute(
      "CREATE TRIGGER no_movements BEFORE INSERT ON accounting_movements BEGIN SELECT RAISE(ABORT, 'ledger full'); END",
    );
    const paid = {
      id: 'pay1',
      type: 'final',
      amount: 300,
      date: '2026-03-01',
      method: 'Tarjeta',
      status: 'pagado',
    };
    await expect(store.saveBooking(booking({ status: 'confirmed', payments: [paid] }))).rejects.toThrow(
      'ledger full',
    );
    expect((await row(store))!.payments_json).toBe(JSON.stringify([paid]));
    expect(events).toEqual([]);
  });
});

describe('updating a booking', () => {
  it('merges by id or by outside reference, records the sources and keeps the stored id', async () => {
    const store = await openStore('p1');
    await store.saveBooking(booking({ external_ref: 'ABC', status: 'confirmed' }));
    events = [];

    const merged = await store.updateReservation('b1', { guest_name: 'Eva', guests: 3 }, 'MANUAL');
    expect(merged).toMatchObject({ id: 'b1', guest_name: 'Eva', guests: 3, external_ref: 'ABC' });
    expect(events).toEqual(['ical-auto-publish:a1', 'data-changed:bookings']);

    // A feed patch naming another id still writes the booking it found by reference.
    await store.updateReservation('ABC', { id: 'feed-uid', status: 'cancelled' }, 'ICAL');
    await store.updateReservation('ABC', { external_ref: undefined }, 'MANUAL');
    const rows = await store.query(
      'SELECT id, status, external_ref, guest_name, field_sources FROM bookings',
    );
    expect(rows).toEqual([
      {
        id: 'b1',
        status: 'cancelled',
        external_ref: null,
        guest_name: 'Eva',
        field_sources: JSON.stringify({
          guest_name: 'MANUAL',
          guests: 'MANUAL',
          id: 'ICAL',
          status: 'ICAL',
          external_ref: 'MANUAL',
        }),
      },
    ]);

    // Without a source the patched keys leave the map; bad stored text counts as an empty map.
    await store.updateReservation('b1', { guests: 4, status: 'pending' });
    expect(JSON.parse(String((await row(store))!.field_sources))).toEqual({
      guest_name: 'MANUAL',
      id: 'ICAL',
      external_ref: 'MANUAL',
    });
    await store.executeWithParams("UPDATE bookings SET field_sources = '{oops' WHERE id = 'b1'");
    await store.upsertGuestData('b1', { guest_name: 'Eva Gil' }, 'CHECKIN_SCAN');
    expect((await row(store))!.field_sources).toBe('{"guest_name":"CHECKIN_SCAN"}');

    await expect(store.updateReservation('nope', { guests: 1 }, 'MANUAL')).rejects.toThrow(
      'Booking nope not found',
    );
    await expect(store.upsertPayment('nope', { id: 'p' })).rejects.toThrow('Booking not found');
    expect(await store.query('SELECT COUNT(*) AS n FROM bookings')).toEqual([{ n: 1 }]);
  });

  it('upsertPayment overlays the entry of the same id or adds one', async () => {
    const store = await openStore('p1');
    const first = {
      id: 'p1',
      type: 'confirmacion',
      amount: 100,
      date: '2026-02-01',
      method: 'Bizum',
      status: 'pendiente',
    };
    await store.saveBooking(booking({ payments: [first] }));
    await store.upsertPayment('b1', { id: 'p1', amount: 120 }, 'MANUAL');
    const merged = await store.upsertPayment(
      'b1',
      { id: 'p2', type: 'final', amount: 180, date: '', method: 'Otro', status: 'pendiente' },
      'MANUAL',
    );
    expect(merged.payments).toEqual([
      { ...first, amount: 120 },
      { id: 'p2', type: 'final', amount: 180, date: '', method: 'Otro', status: 'pendiente' },
    ]);
    expect(JSON.parse(String((await row(store))!.field_sources))).toEqual({ payments: 'MANUAL' });
  });

  it('gives a payment entry without an id one, so it can be found again', async () => {
    const store = await openStore('p1');
    const b = booking({
      payments: [{ type: 'final', amount: 5, date: '', method: 'Otro', status: 'pendiente' } as never],
    });
    await store.saveBooking(b);
    const [stored] = JSON.parse(String((await row(store))!.payments_json));
    expect(stored.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(b.payments![0]!.id).toBe(stored.id);
  });
});

describe('reading bookings', () => {
  it('parses payments with defaults, adds the legacy entry in lists only, and scopes the list', async () => {
    const store = await openStore('p1');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await store.executeWithParams(
      `INSERT INTO bookings (id, project_id, check_in, total_price, payments_json, conflict_detected, external_ref) VALUES
        ('bad', 'p1', '2026-01-01', 0, '[oops', 1, 'R1'),
        ('legacy', NULL, '2026-02-01', 250, NULL, 0, NULL),
        ('plain', 'p1', '2026-03-01', 90, '[{"id":"x","amount":90}]', NULL, NULL),
        ('other', 'p2', '2026-04-01', 50, NULL, 0, NULL)`,
    );
    const list = await store.getBookings();
    expect(list.map((b) => b.id)).toEqual(['plain', 'legacy', 'bad']);
    expect(list.map((b) => [b.conflict_detected, b.payments])).toEqual([
      [false, [{ id: 'x', amount: 90, type: 'extra', status: 'pendiente' }]],
      [
        false,
        [
          {
            id: 'legacy-legacy',
            type: 'final',
            amount: 250,
            date: '2026-02-01',
            method: 'Unknown',
            status: 'pendiente',
            note: 'Migrado de sistema anterior',
          },
        ],
      ],
      [true, []],
    ]);
    expect(warn).toHaveBeenCalledWith('Error parsing payments_json', expect.anything());

    expect((await store.getBooking('plain'))!.payments).toEqual([{ id: 'x', amount: 90 }]);
    expect((await store.getBooking('legacy'))!.payments).toEqual([]);
    expect((await store.getBooking('other'))!.id).toBe('other');
    expect(await store.getBooking('none')).toBeNull();
    warn.mockClear();
    expect(await store.getBookingByExternalRef('R1')).toMatchObject({ id: 'bad', payments: [] });
    expect(warn).not.toHaveBeenCalled();
    expect(await store.getBookingByExternalRef('R2')).toBeNull();

    // Saving the listed record stores the legacy entry.
    await store.saveBooking(list[1]!);
    expect(JSON.parse(String((await row(store, 'legacy'))!.payments_json))[0].id).toBe('legacy-legacy');
  });

  it('finds a booking by exact project, apartment and stay', async () => {
    const store = await openStore('p1');
    await store.saveBooking(booking({ conflict_detected: true }));
    expect(await store.findBookingByStay('p1', 'a1', '2026-03-01', '2026-03-04')).toMatchObject({
      id: 'b1',
      conflict_detected: true,
      payments_json: null,
    });
    expect(await store.findBookingByStay('p2', 'a1', '2026-03-01', '2026-03-04')).toBeNull();
    expect(await store.findBookingByStay('p1', 'a1', '2026-03-01', '2026-03-05')).toBeNull();
  });

  it('deleteBooking removes the row only and calls the hook', async () => {
    const store = await openStore('p1');
    await store.saveBooking(booking());
    const hook = vi.fn();
    store.setWriteHook(hook);
    events = [];
    await store.deleteBooking('b1');
    expect(await store.query('SELECT COUNT(*) AS n FROM bookings')).toEqual([{ n: 0 }]);
    expect(await store.query('SELECT id FROM calendar_events')).toEqual([{ id: 'evt_b1' }]);
    expect([hook.mock.calls.length, events]).toEqual([1, []]);
  });
});

describe('range query', () => {
  async function withStays() {
    const store = await openStore('p1');
    await store.executeWithParams(
      `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, project_id, deleted_at) VALUES
        ('before', 'P', 'a1', '2026-02-28', '2026-03-01', 'confirmed', 'p1', NULL),
        ('edge', 'P', 'a1', '2026-03-31', '2026-04-02', 'confirmed', 'p1', NULL),
        ('inside', 'P', 'a2', '2026-03-10', '2026-03-12', 'pending', 'p2', NULL),
        ('late', 'Q', 'a1', '2026-03-05', '2026-03-08', 'confirmed', 'p1', NULL),
        ('early', 'P', 'a1', '2026-03-05', '2026-03-06', 'confirmed', 'p1', NULL),
        ('cancelled', 'P', 'a1', '2026-03-15', '2026-03-16', 'cancelled', 'p1', NULL),
        ('no_status', 'P', 'a1', '2026-03-15', '2026-03-17', NULL, 'p1', NULL),
        ('deleted', 'P', 'a1', '2026-03-20', '2026-03-21', 'confirmed', 'p1', 5),
        ('after', 'P', 'a1', '2026-04-01', '2026-04-03', 'confirmed', 'p1', NULL)`,
    );
    return store;
  }

  it.each<[string, string | null, object, string[]]>([
    ['every apartment and project', null, {}, ['early', 'late', 'inside', 'edge']],
    ['one apartment', 'a1', {}, ['early', 'late', 'edge']],
    ['one property', null, { propertyId: 'P' }, ['early', 'inside', 'edge']],
    [
      'with the cancelled and the unset',
      'a1',
      { includeCancelled: true },
      ['early', 'late', 'cancelled', 'no_status', 'edge'],
    ],
    ['with the deleted', 'a1', { excludeDeleted: false }, ['early', 'late', 'deleted', 'edge']],
  ])('%s', async (_name, apartment, options, ids) => {
    const store = await withStays();
    const rows = await store.queryReservationsByRange(apartment, '2026-03-01', '2026-04-01', options);
    expect(rows.map((r) => r.id)).toEqual(ids);
  });

  it('returns rows as stored', async () => {
    const store = await withStays();
    const [first] = await store.queryReservationsByRange('a1', '2026-03-05', '2026-03-06');
    expect(first).toMatchObject({ id: 'early', conflict_detected: 0 });
    expect(first).not.toHaveProperty('payments');
  });
});
