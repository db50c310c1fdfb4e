import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore } from '../../store/test-helpers';
import { getDateString, getTodayInTimezone, readWeekArrivals } from './arrivals';
import { cleaningsToDo } from './load';

async function insert(store: SQLiteStore, table: string, row: Record<string, unknown>) {
  const cols = Object.keys(row);
  await store.executeWithParams(
    `INSERT INTO ${table} (${cols.join(', ')}) VALUES (${cols.map(() => '?').join(', ')})`,
    cols.map((c) => row[c]),
  );
}

const booking = (id: string, check_in: string, patch: Record<string, unknown> = {}) => ({
  id,
  property_id: 'p1',
  apartment_id: 'a1',
  check_in,
  check_out: '2026-12-31',
  status: 'confirmed',
  total_price: 100,
  guests: 2,
  source: 'manual',
  guest_name: id,
  created_at: 1,
  ...patch,
});

const stay = (id: string, check_in: string, patch: Record<string, unknown> = {}) => ({
  id,
  date: check_in,
  type: 'income',
  concept: `stay ${id}`,
  reservation_id: `r_${id}`,
  property_id: 'p1',
  apartment_id: 'a1',
  amount_gross: 250,
  platform: 'AIRBNB',
  check_in,
  check_out: '2026-12-31',
  source_event_type: 'STAY_RESERVATION',
  event_state: 'confirmed',
  created_at: 1,
  ...patch,
});

const ids = (records: { id: string }[]) => records.map((r) => r.id);

let store: SQLiteStore;
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  // 10:00 in Madrid, Friday 20 March 2026
  vi.setSystemTime(new Date('2026-03-20T09:00:00Z'));
  store = await openStore('p1');
  // the first open loads the engine: slow on a busy machine
}, 30_000);
afterEach(() => {
  vi.useRealTimers();
});

describe('today in a zone', () => {
  it.each([
    ['2026-03-20T23:30:00Z', 'Europe/Madrid', '2026-03-21'],
    ['2026-03-20T23:30:00Z', 'UTC', '2026-03-20'],
    ['2026-03-21T02:00:00Z', 'America/New_York', '2026-03-20'],
    ['2026-12-31T23:30:00Z', 'Europe/Madrid', '2027-01-01'],
  ])('%s in %s is %s', (now, zone, day) => {
    vi.setSystemTime(new Date(now));
    expect(getDateString(getTodayInTimezone(zone))).toBe(day);
  });
});

describe('arrival queries', () => {
  it('seven days cover eight check-in days, from bookings when no stay movement falls in them', async () => {
    for (const [id, day] of [
      ['yesterday', '2026-03-19'],
      ['today', '2026-03-20'],
      ['mid', '2026-03-24'],
      ['seventh', '2026-03-27'],
      ['eighth', '2026-03-28'],
    ])
      await insert(store, 'bookings', booking(id, day));
    await insert(store, 'bookings', booking('pend', '2026-03-22', { status: 'pending' }));
    await insert(store, 'bookings', booking('other', '2026-03-22', { project_id: 'p2' }));
    const upcoming = await store.getUpcomingArrivals(7);
    expect(ids(upcoming)).toEqual(['today', 'mid', 'seventh']);
    expect(upcoming[0]).toMatchObject({ conflict_detected: false, total_price: 100, guests: 2 });
    expect(ids(await store.getProvisionalArrivals(7))).toEqual(['pend']);
    expect(ids(await store.getPendingCheckins(1))).toEqual(['today']);
  });

  it('a stay movement in the window wins over every booking row', async () => {
    await insert(store, 'bookings', booking('row', '2026-03-21'));
    await insert(store, 'accounting_movements', stay('m1', '2026-03-23', { guests: null, concept: null }));
    const [only, ...rest] = await store.getUpcomingArrivals();
    expect(rest).toEqual([]);
    expect(only).toMatchObject({
      id: 'r_m1',
      status: 'confirmed',
      event_state: 'confirmed',
      event_kind: 'BOOKING',
      total_price: 250,
      guests: 1,
      source: 'AIRBNB',
      guest_name: '',
      check_in: '2026-03-23',
    });
  });

  it('provisional stay movements read as pending arrivals', async () => {
    await insert(store, 'accounting_movements', stay('m2', '2026-03-22', { event_state: 'provisional' }));
    await insert(store, 'accounting_movements', stay('m3', '2026-03-22'));
    const list = await store.getProvisionalArrivals();
    expect(list.map((r) => [r.id, r.status, r.event_state])).toEqual([['r_m2', 'pending', 'provisional']]);
  });

  it('narrows by property unless "all"', async () => {
    await insert(store, 'bookings', booking('here', '2026-03-21'));
    await insert(store, 'bookings', booking('there', '2026-03-22', { property_id: 'p9' }));
    expect(ids(await store.getUpcomingArrivals(7, 'p9'))).toEqual(['there']);
    expect(ids(await store.getUpcomingArrivals(7, 'all'))).toEqual(['here', 'there']);
    expect(ids(await store.getUpcomingArrivals(7, "p1' OR '1'='1"))).toEqual([]);
  });

  it('takes today in the zone: 23:30 UTC is already the next day in Madrid', async () => {
    vi.setSystemTime(new Date('2026-03-20T23:30:00Z'));
    await insert(store, 'bookings', booking('fri', '2026-03-20'));
    await insert(store, 'bookings', booking('sat', '2026-03-21'));
    expect(ids(await store.getPendingCheckins(0))).toEqual(['sat']);
    expect(ids(await store.getPendingCheckins(0, null, 'UTC'))).toEqual(['fri']);
  });
});

describe('birthdays', () => {
  it('lists a traveller on their month and day only', async () => {
    await insert(store, 'travelers', { id: 't1', nombre: 'Ana', fecha_nacimiento: '2003-05-12' });
    await insert(store, 'travelers', { id: 't2', nombre: 'Luis', fecha_nacimiento: '2003-03-05' });
    await insert(store, 'travelers', { id: 't3', nombre: 'Sin fecha', fecha_nacimiento: '' });
    vi.setSystemTime(new Date('2026-05-12T10:00:00Z'));
    expect((await store.getBirthdaysToday()).map((t) => t.nombre)).toEqual(['Ana']);
    vi.setSystemTime(new Date('2026-03-05T10:00:00Z'));
    expect((await store.getBirthdaysToday('p-any')).map((t) => t.nombre)).toEqual(['Luis']);
    // the night of the 11th in UTC is already the 12th in Madrid
    vi.setSystemTime(new Date('2026-05-11T22:30:00Z'));
    expect((await store.getBirthdaysToday()).map((t) => t.nombre)).toEqual(['Ana']);
  });
});

describe('cleanings to do', () => {
  it('counts an apartment and day once; a finished task removes it', async () => {
    const out = (id: string, apt: string, day: string, status = 'confirmed') =>
      insert(store, 'bookings', booking(id, '2026-03-10', { apartment_id: apt, check_out: day, status }));
    await out('b1', 'a1', '2026-03-20');
    await out('b2', 'a1', '2026-03-20');
    await out('b3', 'a2', '2026-03-21');
    await out('b4', 'a3', '2026-03-20', 'cancelled');
    await out('b5', 'a4', '2026-03-22');
    expect(await cleaningsToDo(store, '2026-03-20', '2026-03-21')).toBe(2);
    await insert(store, 'cleaning_tasks', {
      id: 'c1',
      apartment_id: 'a1',
      due_date: '2026-03-20',
      status: 'DONE',
    });
    await insert(store, 'cleaning_tasks', {
      id: 'c2',
      apartment_id: 'a2',
      due_date: '2026-03-21',
      status: 'PENDING',
    });
    expect(await cleaningsToDo(store, '2026-03-20', '2026-03-21')).toBe(1);
  });
});

// The home page reads the three arrival queries' answers with one pass over the ledger.
describe("the home page's week of arrivals", () => {
  const seeds: [string, [string, Record<string, unknown>][]][] = [
    [
      'stays of both states in the week',
      [
        ['stay', stay('s1', '2026-03-20')],
        ['stay', stay('s2', '2026-03-21', { event_state: 'provisional' })],
        ['stay', stay('s3', '2026-03-25')],
        ['stay', stay('s4', '2026-03-20', { property_id: 'p2' })],
        ['booking', booking('b1', '2026-03-21')],
      ],
    ],
    [
      'confirmed stays only after tomorrow: the check-ins from the bookings',
      [
        ['stay', stay('s1', '2026-03-24')],
        ['booking', booking('b1', '2026-03-20')],
        ['booking', booking('b2', '2026-03-21', { status: 'pending' })],
      ],
    ],
    [
      'no stay in the week: every list from the bookings',
      [
        ['stay', stay('s1', '2026-03-29')],
        ['booking', booking('b1', '2026-03-20')],
        ['booking', booking('b2', '2026-03-27', { status: 'pending' })],
        ['booking', booking('b3', '2026-03-21', { property_id: 'p2' })],
      ],
    ],
    [
      'stays of one day, written out of order',
      [
        ['stay', stay('s2', '2026-03-21', { created_at: 5 })],
        ['stay', stay('s1', '2026-03-21', { created_at: 2 })],
        ['stay', stay('s3', '2026-03-21', { event_state: 'provisional' })],
      ],
    ],
  ];
  it.each(seeds)('answer as the queries do: %s', async (_case, rows) => {
    for (const [kind, row] of rows)
      await insert(store, kind === 'stay' ? 'accounting_movements' : 'bookings', row);
    for (const property of ['p1', 'all', null]) {
      const week = await readWeekArrivals(store, property, 'Europe/Madrid');
      expect(week).toEqual({
        upcoming: await store.getUpcomingArrivals(7, property, 'Europe/Madrid'),
        provisional: await store.getProvisionalArrivals(7, property, 'Europe/Madrid'),
        pending: await store.getPendingCheckins(1, property, 'Europe/Madrid'),
      });
    }
  });
});
