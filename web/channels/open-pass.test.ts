import { beforeEach, describe, expect, it, vi } from 'vitest';
import { onDataChanged, readVersion } from '../store';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import type { ICalLogSink } from './debug-log';
import { getChannelAdapter, type ChannelAdapter } from './ical-fetch';
import type { ChannelProjectPort } from './ports';
import { SyncEngine } from './sync-engine';
import { SyncScheduler } from './sync-scheduler';

const failing: ChannelAdapter = {
  pullReservations: () => Promise.reject(new Error('HTTP 500')),
  pushAvailability: async () => {},
  pushRates: async () => {},
  getSyncStatus: async () => 'OK',
};
const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
const DATA = ['bookings', 'calendar_events', 'accounting_movements'];
let fx: ChannelFixture;
let port: ChannelProjectPort;
beforeEach(async () => {
  vi.restoreAllMocks();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fx = await channelFixture();
  port = {
    store: () => fx.store,
    isProjectLoaded: () => true,
    currentMode: () => 'real',
    saveProject: async () => {},
  };
});

/** A scheduler with an engine of its own, as a project's open makes them (nothing remembered). */
const openedScheduler = () =>
  new SyncScheduler({
    engine: new SyncEngine({
      project: () => port,
      online: () => true,
      log: quiet,
      adapterFor: (c) => (c.ical_url === 'mock://fail' ? failing : getChannelAdapter(c)),
    }),
    project: () => port,
    online: () => ({ isOnline: () => true, subscribe: () => () => {} }),
    isOnline: () => true,
  });

const rows = async () => Promise.all(DATA.map((t) => fx.store.query(`SELECT * FROM ${t} ORDER BY id`)));

/** One pass, and the data-changed signals it raised (let through as it ends). */
async function pass(): Promise<string[]> {
  const signals: string[] = [];
  const off = onDataChanged((d) => signals.push(d.entity));
  try {
    await openedScheduler().processQueue();
  } finally {
    off();
  }
  return signals;
}

describe('the pass a project open starts', () => {
  it('over unchanged feeds and bookings writes nothing and signals nothing', async () => {
    await fx.connection('air', 'AIRBNB', { ical_url: 'mock://air' });
    await fx.connection('bk', 'BOOKING', { ical_url: 'mock://bk' });
    await fx.event('air', 'a@p', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana García' });
    await fx.event('bk', 'b@p', { start: '2026-05-02', end: '2026-05-05', summary: 'Luis Pérez' });
    await fx.store.saveBooking({
      id: 'local',
      property_id: 'prop1',
      apartment_id: 'apt2',
      check_in: '2026-05-02',
      check_out: '2026-05-06',
      status: 'confirmed',
      guest_name: 'Pedro',
    });
    // The first pass brings the bookings in step with the feeds, and says so.
    expect(await pass()).toEqual(expect.arrayContaining(['bookings', 'all']));

    const before = await rows();
    const versions = DATA.map((t) => fx.store.tableVersion(t));
    // what the bookings list's cached build stands for
    const listVersion = readVersion(fx.store, ['bookings', 'accounting_movements']);
    const connections = await fx.store.getChannelConnections();
    for (let open = 0; open < 2; open++) expect(await pass()).toEqual([]);
    expect(await rows()).toEqual(before);
    expect(DATA.map((t) => fx.store.tableVersion(t))).toEqual(versions);
    expect(readVersion(fx.store, ['bookings', 'accounting_movements'])).toBe(listVersion);
    // the pulls are still stamped
    const after = await fx.store.getChannelConnections();
    expect(after.map((c) => c.last_status)).toEqual(connections.map(() => 'OK'));
    expect(after.every((c, i) => (c.last_sync ?? 0) >= (connections[i]?.last_sync ?? 0))).toBe(true);

    // A feed that starts failing changes no data, but the count of feeds in error moves.
    await fx.store.saveChannelConnection({ ...after[0]!, ical_url: 'mock://fail' });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await pass()).toEqual(['all']);
    expect((await fx.store.getChannelConnections()).map((c) => c.last_status)).toContain('ERROR');

    // A changed feed is still written and signalled.
    await fx.event('air', 'z@p', { start: '2026-07-01', end: '2026-07-03', summary: 'Zoe' });
    expect(await pass()).toEqual(expect.arrayContaining(['bookings', 'all']));
    expect((await fx.bookings()).map((b) => b.external_ref)).toContain('z@p');
  });
});
