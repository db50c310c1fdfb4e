import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import type { Booking, Payment } from './booking';

// Saving many bookings at once writes the same rows, movements and calendar events as saving
// each on its own.
beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const pay = (id: string, amount: number, method: string, status: string): Payment => ({
  id,
  type: 'confirmacion',
  amount,
  date: '2026-02-01',
  method,
  status,
});

async function seeded(): Promise<SQLiteStore> {
  const store = await openStore('p1');
  await store.executeWithParams(
    `INSERT INTO travelers (id, nombre, apellidos, project_id) VALUES ('t1', ' Luis', 'Gil ', 'p1')`,
  );
  await store.executeWithParams(
    `INSERT INTO accounting_movements (id, reservation_id, import_hash, type, amount_gross, accounting_bucket, concept, project_id, source_event_type, check_in, check_out, date, payment_id) VALUES
      ('base', 'b1', 'base_booking_b1', 'income', 300, 'A', 'Reserva: Ana', 'p1', NULL, NULL, NULL, '2026-03-01', NULL),
      ('stay', 'R1', 'ical-R1', 'income', 0, 'A', 'Ana', 'p1', 'STAY_RESERVATION', '2026-02-27', '2026-03-02', '2026-02-27', NULL),
      ('paid3', 'b3', 'h3', 'income', 50, 'A', 'Pago', 'p1', NULL, NULL, NULL, '2026-01-01', 'p3'),
      ('gone4', 'b4', 'h4', 'income', 70, 'A', 'Pago', 'p1', NULL, NULL, NULL, '2026-01-01', 'old')`,
  );
  // Events the bookings below mirror: rows rewritten in place, and one whose stay moved.
  for (const [id, connection, from, to] of [
    ['ev6', 'c1', '2026-08-01', '2026-08-03'],
    ['ev7', 'c1', '2026-09-01', '2026-09-02'],
    ['evt_b8', 'manual', '2026-10-01', '2026-10-02'],
    ['ev9', 'c1', '2026-11-01', '2026-11-04'],
  ] as const)
    await store.executeWithParams(
      `INSERT INTO calendar_events (id, connection_id, external_uid, apartment_id, start_date, end_date, status, summary, description, raw_data, project_id, ical_uid, event_kind, event_state, source_type, confidence, created_at, updated_at)
       VALUES (?, ?, 'uid', 'a2', ?, ?, 'confirmed', 'Guest', 'Total: 90 EUR', 'BEGIN:VEVENT', 'p1', ?, 'BOOKING', 'provisional', 'feed', 0.5, 1, 1)`,
      [id, connection, from, to, `uid-${id}`],
    );
  return store;
}

// Made from a feed event: its own kind and creation time, texts or nothing.
const fromFeed = (n: number, extra: Partial<Booking>): Booking => ({
  id: `b${String(n)}`,
  property_id: 'prop',
  apartment_id: 'a2',
  traveler_id: 'placeholder',
  external_ref: `feed-${String(n)}`,
  linked_event_id: `ev${String(n)}`,
  connection_id: 'c1',
  ical_uid: `feed-${String(n)}`,
  status: 'confirmed',
  event_kind: 'BOOKING',
  created_at: 1_700_000_000_000 + n,
  ...extra,
});

const bookings = (): Booking[] => [
  {
    id: 'b1',
    external_ref: 'R1',
    apartment_id: 'a1',
    traveler_id: 't1',
    check_in: '2026-03-01',
    check_out: '2026-03-04',
    status: 'confirmed',
    guest_name: 'Ana',
    payments: [pay('p1', 120, 'Efectivo', 'pagado'), pay('p2', 80, 'Transferencia', 'pendiente')],
  },
  { id: 'b2', apartment_id: 'a1', check_in: '2026-04-05', check_out: '2026-04-05', status: 'confirmed' },
  {
    id: 'b3',
    apartment_id: 'a1',
    check_in: '2026-05-01',
    check_out: '2026-05-03',
    status: 'cancelled',
    payments: [pay('p3', 50, 'Tarjeta', 'pagado')],
  },
  {
    id: 'b4',
    apartment_id: 'a2',
    traveler_id: 'placeholder',
    check_in: '2026-06-01',
    check_out: '2026-06-03',
    status: 'confirmed',
    guest_name: 'Eva',
    payments: [pay('p4', 90, 'Bizum', 'pagado')],
  },
  {
    id: 'b5',
    apartment_id: 'a2',
    external_ref: 'feed-5',
    linked_event_id: 'ev5',
    connection_id: 'c1',
    ical_uid: 'feed-5',
    check_in: '2026-07-01',
    check_out: '2026-07-04',
    status: 'blocked',
    event_kind: 'BLOCK',
    summary: 'Not available',
  },
  // the feed's row in place: the booking's values over it, the feed's own texts gone
  fromFeed(6, {
    check_in: '2026-08-01',
    check_out: '2026-08-03',
    guest_name: 'Rosa',
    payment_notes: 'Pagado',
  }),
  // the stay moved: the row of the old nights is replaced
  fromFeed(7, {
    check_in: '2026-09-05',
    check_out: '2026-09-06',
    summary: 'Not available',
    status: 'blocked',
  }),
  // no event of its own yet, no guest and no summary, an empty status and no project
  fromFeed(8, {
    linked_event_id: '',
    connection_id: '',
    ical_uid: '',
    check_in: '2026-10-01',
    check_out: '2026-10-01',
    status: '',
  }),
  fromFeed(9, {
    check_in: '2026-11-01',
    check_out: '2026-11-04',
    status: 'pending',
    guest_name: '',
    summary: '',
  }),
];

const STAMPS = new Set(['updated_at', 'created_at', 'import_hash']);
/** The tables as sorted rows, without write times and the ids new movements draw. */
async function written(store: SQLiteStore): Promise<Record<string, string[]>> {
  const dump = async (table: string, dropId: boolean) =>
    (await store.query(`SELECT * FROM ${table}`))
      .map((row) =>
        JSON.stringify(
          Object.entries(row).filter(
            ([k]) => !STAMPS.has(k) && !(dropId && k === 'id' && !row.source_event_type),
          ),
        ),
      )
      .sort();
  return {
    bookings: await dump('bookings', false),
    movements: await dump('accounting_movements', true),
    events: await dump('calendar_events', false),
  };
}

describe('saving bookings in a batch', () => {
  it('writes exactly what saving each on its own writes', async () => {
    const one = await seeded();
    for (const b of bookings()) await one.saveBooking(b);
    const many = await seeded();
    const outcomes = await many.saveBookings(bookings());
    expect(outcomes).toEqual(bookings().map(() => ({ mirrored: true })));
    const expected = await written(one);
    expect(expected.movements.length).toBeGreaterThan(2);
    expect(await written(many)).toEqual(expected);
  });

  it('keeps a failing booking out alone, and gives the callers the check-outs the save corrected', async () => {
    const store = await seeded();
    const list = bookings();
    const bad = { ...list[1]!, id: 'bad', apartment_id: 'a1' } as Booking;
    (bad as unknown as Record<string, unknown>).guests = { not: 'a value' };
    const outcomes = await store.saveBookings([list[0]!, bad, list[1]!]);
    expect(outcomes.map((o) => 'error' in o)).toEqual([false, true, false]);
    expect(list[1]!.check_out).toBe('2026-04-06');
    const ids = (await store.query('SELECT id FROM bookings ORDER BY id')).map((r) => r.id);
    expect(ids).toEqual(['b1', 'b2']);
  });
});
