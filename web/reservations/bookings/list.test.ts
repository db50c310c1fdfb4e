import { describe, expect, it } from 'vitest';
import { SQLiteStore } from '../../store';
import type { Booking } from '../booking';
import {
  INITIAL_FILTERS,
  filterBookings,
  getStayPhase,
  listContext,
  madridDay,
  mergeBookings,
  parseFilterPreset,
  sortBookings,
  type ListFilters,
  type SortKey,
} from './list';

const b = (id: string, fields: Partial<Booking> = {}): Booking => ({
  id,
  guest_name: `Huésped ${id}`,
  total_price: 100,
  status: 'confirmed',
  ...fields,
});
const ids = (list: readonly Booking[]) => list.map((r) => r.id);

describe('merge', () => {
  // a payment's movement, or a bank income tied to the booking, knows only its own date,
  // concept and sum: the booking is listed as it was booked
  it('lists a paid booking once, as its own row, whatever movements it has', async () => {
    const store = new SQLiteStore();
    await store.init({ projectId: 'p1' });
    await store.saveBooking({
      id: 'bk1',
      property_id: 'prop',
      apartment_id: 'a1',
      check_in: '2026-03-10',
      check_out: '2026-03-12',
      status: 'confirmed',
      total_price: 500,
      guest_name: 'Ana',
      source: 'manual',
      payments: [
        {
          id: 'p1',
          type: 'confirmacion',
          amount: 150,
          date: '2026-03-01',
          method: 'Bizum',
          status: 'pagado',
        },
        { id: 'p2', type: 'final', amount: 350, date: '', method: 'Bizum', status: 'pendiente' },
      ],
    });
    await store.saveBooking({
      id: 'bk2',
      check_in: '2026-04-01',
      check_out: '2026-04-03',
      status: 'pending',
    });
    await store.saveMovement({
      id: 'bank-1',
      date: '2026-03-05',
      type: 'income',
      category: 'Alquiler',
      concept: 'Transferencia estancia',
      reservation_id: 'bk1',
      amount_gross: 350,
      amount_net: 350,
      accounting_bucket: 'A',
      created_at: 1,
      updated_at: 1,
    });
    // an income of a reservation that has no booking row still shows as its own record
    await store.saveMovement({
      id: 'bank-2',
      date: '2026-05-01',
      type: 'income',
      category: 'Alquiler',
      concept: 'Reserva antigua',
      reservation_id: 'old-1',
      amount_gross: 80,
      amount_net: 80,
      accounting_bucket: 'A',
      created_at: 1,
      updated_at: 1,
    });
    const merged = mergeBookings(await store.getBookings(), await store.getBookingsFromAccounting());
    expect(ids(merged.records)).toEqual(['bk1', 'old-1', 'bk2']);
    expect(merged.records[0]).toMatchObject({
      guest_name: 'Ana',
      property_id: 'prop',
      check_in: '2026-03-10',
      check_out: '2026-03-12',
      total_price: 500,
    });
    expect(merged.records[1]).toMatchObject({ guest_name: 'Reserva antigua', total_price: 80 });
    expect(merged.fromAccounting).toEqual(new Set(['old-1']));
    expect(merged.source).toBe('ical');
    await store.close();
  });

  it.each([
    ['a row without movements', [b('r1')], [], ['r1'], 'internal'],
    [
      'a row whose id is an accounting record',
      [b('r1'), b('r2')],
      [b('r1', { total_price: 5 })],
      ['r1', 'r2'],
      'ical',
    ],
    // movements of a feed booking may be keyed by its outside reference
    ['a feed booking by its reference', [b('r1', { external_ref: 'HM123' })], [b('HM123')], ['r1'], 'ical'],
    ['accounting records first, in their order', [b('r3')], [b('x2'), b('x1')], ['x2', 'x1', 'r3'], 'ical'],
    [
      "a row stands in at its record's place, once",
      [b('r1'), b('r2')],
      [b('r2'), b('x1'), b('r2')],
      ['r2', 'x1', 'r1'],
      'ical',
    ],
  ] as const)('%s', (_, rows, accounting, expected, source) => {
    const merged = mergeBookings(rows, accounting);
    expect(ids(merged.records)).toEqual(expected);
    // a listed row is the row itself, never the record rebuilt for it
    for (const r of merged.records) if (rows.some((row) => row.id === r.id)) expect(rows).toContain(r);
    expect(merged.source).toBe(source);
  });
});

describe('search', () => {
  const ctx = listContext(
    [{ id: 't1', nombre: 'Lucía', apellidos: 'Pérez Gil', documento: 'X1234567L' }],
    [{ id: 'a1', name: 'Ático Mar' }],
  );
  const rows = [
    b('traveler', { traveler_id: 't1', guest_name: 'nombre del feed' }),
    b('guest', { guest_name: 'Marta Ruiz' }),
    b('ref', { external_ref: 'HMABC99' }),
    b('summary', { summary: 'Reserved - Airbnb' }),
    b('notes', { payment_notes: 'Llega tarde, llave en buzón' }),
    b('apt', { apartment_id: 'a1' }),
  ];
  it.each([
    ['lucía pérez', ['traveler']],
    ['x1234567', ['traveler']],
    // the traveller's name stands for the guest name
    ['nombre del feed', []],
    ['RUIZ', ['guest']],
    ['hmabc', ['ref']],
    ['airbnb', ['summary']],
    ['buzón', ['notes']],
    ['ático', ['apt']],
    ['  ', ids(rows)],
  ])('%j', (search, expected) => {
    expect(ids(filterBookings(rows, { ...INITIAL_FILTERS, search }, ctx, { local: '', madrid: '' }))).toEqual(
      expected,
    );
  });
});

describe('modes and presets', () => {
  const ctx = listContext([], []);
  const today = '2026-03-15';
  const days = { local: today, madrid: today };
  const rows = [
    b('arrives', { check_in: today, check_out: '2026-03-18' }),
    b('stays', { check_in: '2026-03-12', check_out: '2026-03-17' }),
    b('leaves', { check_in: '2026-03-10', check_out: today }),
    b('later', { check_in: '2026-04-01', check_out: '2026-04-03' }),
    b('block', { check_in: today, check_out: '2026-03-16', guest_name: 'Blocked', total_price: 0 }),
    b('cancelled', { check_in: '2026-03-12', check_out: '2026-03-17', status: 'cancelled' }),
  ];
  const run = (f: Partial<ListFilters>) => ids(filterBookings(rows, { ...INITIAL_FILTERS, ...f }, ctx, days));

  it('presets: the three views, anything else ignored', () => {
    expect(parseFilterPreset('departures_today')).toBe('departures_today');
    expect(parseFilterPreset('arrivals_today')).toBe('arrivals_today');
    expect(parseFilterPreset('active_today')).toBe('active_today');
    for (const v of ['DEPARTURES_TODAY', 'tomorrow', '', null, undefined])
      expect(parseFilterPreset(v)).toBeNull();
  });

  it('the arrival day is still "Por Venir" while "Activas" already counts it', () => {
    expect(getStayPhase(today, '2026-03-18', today)).toBe('upcoming');
    expect(run({ mode: 'TODAY', todayView: 'active_today' })).toEqual(['arrives', 'stays', 'cancelled']);
    expect(run({ phase: 'upcoming' })).toEqual(['arrives', 'later']);
    expect(run({ phase: 'staying' })).toEqual(['stays']);
    expect(run({ phase: 'past' })).toEqual(['leaves']);
  });

  it.each([
    ['arrivals_today', ['arrives']],
    ['departures_today', ['leaves']],
  ] as const)('TODAY %s: real bookings only, other filters ignored', (todayView, expected) => {
    expect(run({ mode: 'TODAY', todayView, status: 'pending', showBlocks: true, phase: 'past' })).toEqual(
      expected,
    );
  });

  it('ALL: blocks only when shown, exact filters', () => {
    expect(run({})).not.toContain('block');
    expect(run({ showBlocks: true })).toContain('block');
    expect(run({ status: 'cancelled' })).toEqual(['cancelled']);
  });

  it('the stay phase is the day in Madrid, not the machine day', () => {
    // 23:30 UTC on 14 March is already the 15th in Madrid
    expect(madridDay(new Date('2026-03-14T23:30:00Z'))).toBe('2026-03-15');
    expect(madridDay(new Date('2026-07-01T21:59:00Z'))).toBe('2026-07-01');
    expect(madridDay(new Date('2026-07-01T22:00:00Z'))).toBe('2026-07-02');
  });
});

describe('sort', () => {
  const ctx = listContext(
    [],
    [
      { id: 'aZ', name: 'Zafiro' },
      { id: 'aA', name: 'Ático' },
      { id: 'aB', name: 'Bajo' },
    ],
  );
  const rows = [
    b('r1', {
      check_in: '2026-03-05',
      check_out: '2026-03-09',
      created_at: 10,
      apartment_id: 'aZ',
      source: 'manual',
      status: 'pending',
    }),
    b('r2', {
      check_in: '2026-03-01',
      check_out: '2026-03-10',
      created_at: null,
      updated_at: 30,
      apartment_id: 'aA',
      source: 'AIRBNB',
      status: 'confirmed',
    }),
    b('r3', {
      check_in: '2026-03-09',
      check_out: '2026-03-11',
      created_at: 20,
      apartment_id: 'gone',
      source: 'BOOKING',
      status: 'cancelled',
    }),
    b('r4', {
      check_in: '2026-03-02',
      check_out: '2026-03-04',
      created_at: null,
      apartment_id: 'aB',
      source: 'VRBO',
      status: 'confirmed',
    }),
  ];
  it.each<[SortKey, string[]]>([
    ['checkin_asc', ['r2', 'r4', 'r1', 'r3']],
    ['checkin_desc', ['r3', 'r1', 'r4', 'r2']],
    ['checkout_asc', ['r4', 'r1', 'r2', 'r3']],
    ['checkout_desc', ['r3', 'r2', 'r1', 'r4']],
    // created, else updated, else 0
    ['created_desc', ['r2', 'r3', 'r1', 'r4']],
    // an unknown apartment sorts as an empty name
    ['apartment', ['r3', 'r2', 'r4', 'r1']],
    ['channel', ['r2', 'r3', 'r1', 'r4']],
    // confirmed first; the rest keep their order
    ['status', ['r2', 'r4', 'r1', 'r3']],
  ])('%s', (key, expected) => {
    expect(ids(sortBookings(rows, key, ctx))).toEqual(expected);
    expect(ids(rows)).toEqual(['r1', 'r2', 'r3', 'r4']);
  });
});
