import { beforeEach, describe, expect, it, vi } from 'vitest';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import type { ICalLogSink } from './debug-log';
import type { ChannelProjectPort } from './ports';
import { reconcileBookings } from './reconcile';
import { SyncEngine } from './sync-engine';

const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
let fx: ChannelFixture;
let engine: SyncEngine;
beforeEach(async () => {
  vi.restoreAllMocks();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fx = await channelFixture();
  const port: ChannelProjectPort = {
    store: () => fx.store,
    isProjectLoaded: () => true,
    currentMode: () => 'real',
    saveProject: async () => {},
  };
  engine = new SyncEngine({ project: () => port, online: () => true, log: quiet });
});

const content = async (apartment = 'apt1') =>
  (await fx.bookings(apartment)).map(({ updated_at: _, ...rest }) => rest);

describe('runs over an apartment as an idle run left it', () => {
  it('are skipped, answer the same count, and leave what a full run would leave', async () => {
    await fx.connection('air', 'AIRBNB', { ical_url: 'mock://air' });
    await fx.connection('bk', 'BOOKING', { ical_url: 'mock://bk' });
    await fx.event('air', 'a@p', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana García' });
    await fx.event('bk', 'b@p', { start: '2026-05-02', end: '2026-05-05', summary: 'Luis Pérez' });
    await fx.event('bk', 'c@p', { start: '2026-06-01', end: '2026-06-03', description: 'Total: 90 EUR' });
    const saves = vi.spyOn(fx.store, 'saveBookings');
    const counts: number[] = [];
    const conflicts: number[] = [];
    for (let run = 0; run < 7; run++) {
      saves.mockClear();
      conflicts.push((await engine.syncApartment('apt1')).conflicts);
      counts.push(saves.mock.calls.length);
    }
    // A run over its own output changes nothing: only the first one writes.
    expect(counts[0]).toBeGreaterThan(0);
    expect(counts.slice(1)).toEqual(counts.slice(1).map(() => 0));
    expect(conflicts).toEqual(conflicts.map(() => 1));
    const settled = await content();
    await reconcileBookings(fx.store, 'apt1', quiet);
    expect(await content()).toEqual(settled);
  });

  it('run again once a booking, an event or a proposal changed', async () => {
    await fx.connection('air', 'AIRBNB', { ical_url: 'mock://air' });
    await fx.event('air', 'a@p', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana García' });
    for (let run = 0; run < 3; run++) await engine.syncApartment('apt1');
    const saves = vi.spyOn(fx.store, 'saveBookings');

    // A local stay sold by hand over the feed's nights: the next run flags it.
    await fx.store.saveBooking({
      id: 'local',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-02',
      check_out: '2026-05-03',
      status: 'confirmed',
      guest_name: 'Pedro',
    });
    saves.mockClear();
    expect((await engine.syncApartment('apt1')).conflicts).toBe(1);
    expect(saves.mock.calls.length).toBeGreaterThan(0);

    await fx.event('air', 'z@p', { start: '2026-07-01', end: '2026-07-03', summary: 'Zoe' });
    await engine.syncApartment('apt1');
    expect((await fx.bookings()).map((b) => b.external_ref)).toContain('z@p');

    // A proposal naming the apartment, on an apartment without feeds: placed on its next run.
    for (let run = 0; run < 2; run++) await engine.syncApartment('apt2');
    await fx.store.saveProvisionalBooking({
      id: 'hold1',
      provider: 'DIRECT_WEB',
      status: 'HOLD',
      start_date: '2026-08-01',
      end_date: '2026-08-04',
      guest_name: 'Web',
      apartment_hint: 'bajo jardín',
    });
    await engine.syncApartment('apt2');
    expect((await fx.bookings('apt2')).map((b) => b.provisional_id)).toContain('hold1');
  });

  it('after a run that wrote, one more runs; a write by someone else meanwhile is not passed over', async () => {
    await fx.connection('air', 'AIRBNB', { ical_url: 'mock://air' });
    await fx.event('air', 'a@p', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana García' });
    const reads = vi.spyOn(fx.store, 'getApartmentBookings');
    for (let run = 0; run < 2; run++) await engine.syncApartment('apt1');
    reads.mockClear();
    await engine.syncApartment('apt1');
    expect(reads).not.toHaveBeenCalled();

    // A proposal naming the apartment arrives while a run is writing the feed's new stay.
    await fx.event('air', 'b@p', { start: '2026-06-01', end: '2026-06-04', summary: 'Luis Pérez' });
    const real = fx.store.saveBookings.bind(fx.store);
    let arrived = false;
    vi.spyOn(fx.store, 'saveBookings').mockImplementation(async (list) => {
      const outcomes = await real(list);
      if (arrived) return outcomes;
      arrived = true;
      await fx.store.saveProvisionalBooking({
        id: 'late',
        provider: 'DIRECT_WEB',
        status: 'HOLD',
        start_date: '2026-08-01',
        end_date: '2026-08-04',
        guest_name: 'Web',
        apartment_hint: 'ático',
      });
      return outcomes;
    });
    await engine.syncApartment('apt1');
    expect(arrived).toBe(true);
    await engine.syncApartment('apt1');
    expect((await fx.bookings()).map((b) => b.provisional_id)).toContain('late');
  });
});
