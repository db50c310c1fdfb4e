import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import type { Booking } from './booking';
import { loadDashboard } from './dashboard/load';

// A double booking of a local stay (A) and a feed stay (B) in one apartment, beside another
// apartment's pair that no change here touches; an owner's block overlaps A too.
const stay = (id: string, patch: Partial<Booking>): Booking => ({
  id,
  property_id: 'p1',
  apartment_id: 'a1',
  status: 'confirmed',
  total_price: 300,
  source: 'manual',
  guest_name: id,
  created_at: 1,
  ...patch,
});
const SEED: Booking[] = [
  stay('A', {
    check_in: '2026-03-01',
    check_out: '2026-03-05',
    conflict_detected: true,
    source: 'CALENDARIO',
  }),
  stay('B', {
    check_in: '2026-03-03',
    check_out: '2026-03-07',
    conflict_detected: true,
    source: 'AIRBNB',
    external_ref: 'uid-b',
  }),
  stay('K', {
    check_in: '2026-03-02',
    check_out: '2026-03-04',
    guest_name: 'Bloqueo propietario',
    total_price: 0,
  }),
  stay('C', { apartment_id: 'a2', check_in: '2026-03-01', check_out: '2026-03-03', conflict_detected: true }),
  stay('D', { apartment_id: 'a2', check_in: '2026-03-02', check_out: '2026-03-04', conflict_detected: true }),
];

let store: SQLiteStore;
beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  store = await openStore('p1');
  for (const b of SEED) await store.saveBooking({ ...b });
});

const flag = async (id: string) =>
  Number((await store.query('SELECT conflict_detected AS f FROM bookings WHERE id = ?', [id]))[0]?.f);
const dashboardConflicts = async () => (await loadDashboard(store, { propertyId: 'all' })).conflicts;

describe('a double booking one side leaves', () => {
  it('starts as two pairs on the home page', async () => {
    expect(await store.countConflictPairs()).toBe(2);
    expect(await dashboardConflicts()).toBe(2);
  });

  it.each<[string, (s: SQLiteStore) => Promise<unknown>, number]>([
    [
      'cancelled on the bookings page (MANUAL)',
      (s) => s.updateReservation('B', { status: 'cancelled' }, 'MANUAL'),
      0,
    ],
    ['cancelled by its feed in a batch', (s) => s.saveBookings([{ ...SEED[1]!, status: 'cancelled' }]), 0],
    [
      'moved to other nights',
      (s) => s.updateReservation('uid-b', { check_in: '2026-03-10', check_out: '2026-03-12' }),
      0,
    ],
    ['moved to another apartment', (s) => s.updateReservation('B', { apartment_id: 'a3' }), 0],
    ['deleted', (s) => s.deleteBooking('B'), 0],
    [
      'turned into an owner block',
      (s) => s.updateReservation('B', { guest_name: 'Bloqueo mantenimiento', total_price: 0 }),
      0,
    ],
    [
      'moved but still over A',
      (s) => s.updateReservation('B', { check_in: '2026-03-04', check_out: '2026-03-08' }),
      1,
    ],
    [
      'cancelled while a third guest still overlaps A',
      async (s) => {
        await s.saveBooking(stay('E', { check_in: '2026-03-04', check_out: '2026-03-06' }));
        await s.updateReservation('B', { status: 'cancelled' }, 'MANUAL');
      },
      1,
    ],
  ])('B %s', async (_name, change, kept) => {
    await change(store);
    expect(await flag('A')).toBe(kept);
    // the other apartment's pair is left as it was
    expect([await flag('C'), await flag('D')]).toEqual([1, 1]);
    const pairs = kept ? 2 : 1;
    expect(await store.countConflictPairs()).toBe(pairs);
    expect(await dashboardConflicts()).toBe(pairs);
  });
});
