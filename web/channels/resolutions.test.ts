import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import { ICalDebugLog } from './debug-log';
import { generalLists } from './page-model';
import { reconcileBookings } from './reconcile';
import { blockDates, keepBooking, type ResolutionDeps } from './resolutions';

let fx: ChannelFixture;
let deps: ResolutionDeps;
beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fx = await channelFixture();
  deps = { store: fx.store, saveProject: vi.fn(async () => {}) };
});
afterEach(() => vi.restoreAllMocks());

const sync = () => reconcileBookings(fx.store, 'apt1', new ICalDebugLog());
const manualStatus = (b: { field_sources?: string | null }) =>
  (JSON.parse(b.field_sources ?? '{}') as Record<string, string>).status;

/** Two feeds selling the same nights; the priorities decide which event is read first. */
async function doubleBooked(airPriority: number, bookingPriority: number) {
  await fx.connection('air', 'AIRBNB', { priority: airPriority });
  await fx.connection('bk', 'BOOKING', { priority: bookingPriority });
  await fx.event('air', 'uid-air', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana García' });
  await fx.event('bk', 'uid-bk', { start: '2026-05-02', end: '2026-05-05', summary: 'John Smith' });
  expect(await sync()).toBe(1);
  const [air, bk] = await fx.bookings();
  return { air: air!, bk: bk! };
}

describe('resolving a double booking', () => {
  it.each([
    ['kept one read first', 90, 10],
    ['kept one read last', 10, 90],
  ])('keeping one stays resolved through the next sync (%s)', async (_n, air, booking) => {
    const pair = await doubleBooked(air, booking);
    expect(await keepBooking(deps, await fx.store.getBookings(), pair.air.id, pair.bk.id)).toBe(true);
    expect(deps.saveProject).toHaveBeenCalledTimes(1);

    expect(await sync()).toBe(0);
    const [kept, other] = await fx.bookings();
    expect([kept!.status, kept!.conflict_detected, manualStatus(kept!)]).toEqual([
      'confirmed',
      false,
      'MANUAL',
    ]);
    expect([other!.status, manualStatus(other!)]).toEqual(['cancelled', 'MANUAL']);
    expect(generalLists(await fx.store.getBookings()).conflicts).toEqual([]);
  });

  it('keeping one of a pair of which one is gone writes nothing', async () => {
    const pair = await doubleBooked(50, 50);
    const before = await fx.store.query('SELECT * FROM bookings ORDER BY id');
    const listed = (await fx.store.getBookings()).filter((b) => b.id !== pair.bk.id);
    expect(await keepBooking(deps, listed, pair.air.id, pair.bk.id)).toBe(false);
    expect(await fx.store.query('SELECT * FROM bookings ORDER BY id')).toEqual(before);
    expect(deps.saveProject).not.toHaveBeenCalled();
  });

  it('blocking the dates leaves a manual block beside the cancelled pair, through the next sync', async () => {
    const pair = await doubleBooked(50, 50);
    await blockDates(deps, pair.air, pair.bk);
    expect(deps.saveProject).toHaveBeenCalledTimes(2);
    expect(await sync()).toBe(0);

    const all = await fx.bookings();
    expect(all.map((b) => [b.source, b.check_in, b.check_out, b.status, b.total_price])).toEqual([
      ['AIRBNB', '2026-05-01', '2026-05-04', 'cancelled', 0],
      ['MANUAL', '2026-05-01', '2026-05-04', 'confirmed', 0],
      ['BOOKING', '2026-05-02', '2026-05-05', 'cancelled', 0],
    ]);
    const lists = generalLists(await fx.store.getBookings());
    expect(lists.conflicts).toEqual([]);
    // No real booking stands under the block: it is listed among the uncovered ones.
    expect(lists.uncovered.map((b) => [b.source, b.guest_name ?? null])).toEqual([['MANUAL', null]]);
  });
});
