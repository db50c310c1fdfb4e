import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { onDataChanged } from '../store';
import { channelFixture } from './channel-fixture.test-support';
import type { ICalLogSink } from './debug-log';
import type { ChannelProjectPort, OnlinePort } from './ports';
import { onAnyPassEnd } from './pass-end';
import { SyncEngine } from './sync-engine';
import { SYNC_INTERVAL_KEY, SyncScheduler, readStoredInterval } from './sync-scheduler';

const storage = new Map<string, string>();
vi.stubGlobal('localStorage', {
  getItem: (k: string) => storage.get(k) ?? null,
  setItem: (k: string, v: string) => void storage.set(k, String(v)),
  removeItem: (k: string) => void storage.delete(k),
});

/** An online state the test switches, told to its listeners as the shell's does. */
function onlineSwitch(initial = true) {
  let state = initial;
  const listeners = new Set<(up: boolean) => void>();
  const port: OnlinePort = {
    isOnline: () => state,
    subscribe(l) {
      listeners.add(l);
      l(state);
      return () => listeners.delete(l);
    },
  };
  return {
    port,
    set(up: boolean) {
      state = up;
      for (const l of listeners) l(up);
    },
  };
}

let runs: string[];
let project: { loaded: boolean; mode: string };
const apartments = [{ id: 'a1' }, { id: 'a2' }];
const engine = {
  syncApartment: vi.fn(async (id: string) => {
    runs.push(id);
    return { processed: 0, conflicts: 0, errors: [] };
  }),
};
const projectPort = (): ChannelProjectPort => ({
  store: () => ({ getAllApartments: async () => apartments }) as never,
  isProjectLoaded: () => project.loaded,
  currentMode: () => project.mode,
  saveProject: async () => {},
});

function scheduler(online = onlineSwitch()) {
  const s = new SyncScheduler({
    engine,
    project: projectPort,
    online: () => online.port,
    isOnline: online.port.isOnline,
  });
  return { s, online };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  storage.clear();
  runs = [];
  project = { loaded: true, mode: 'real' };
  engine.syncApartment.mockClear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the sync scheduler', () => {
  it('runs every 60 minutes when nothing is stored, at once when it starts', async () => {
    const { s } = scheduler();
    expect(s.getInterval()).toBe(60);
    await flush();
    expect(runs).toEqual(['a1', 'a2']);
    await vi.advanceTimersByTimeAsync(3_599_999);
    expect(runs).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toHaveLength(4);
    s.stop();
  });

  it('setInterval(15) stores "15", runs at once, then every 900,000 ms', async () => {
    const { s } = scheduler();
    await flush();
    runs = [];
    s.setInterval(15);
    expect(storage.get(SYNC_INTERVAL_KEY)).toBe('15');
    await flush();
    expect(runs).toEqual(['a1', 'a2']);
    await vi.advanceTimersByTimeAsync(900_000);
    expect(runs).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(2_700_000);
    expect(runs).toHaveLength(10);
    s.stop();
  });

  it('with "MANUAL" stored nothing starts, online or not; triggerNow runs a pass', async () => {
    storage.set(SYNC_INTERVAL_KEY, 'MANUAL');
    const { s, online } = scheduler();
    online.set(false);
    online.set(true);
    await vi.advanceTimersByTimeAsync(10 * 3_600_000);
    expect(runs).toEqual([]);
    await s.triggerNow();
    expect(runs).toEqual(['a1', 'a2']);
  });

  it('going offline clears the timer; back online starts again with a pass', async () => {
    const { s, online } = scheduler();
    await flush();
    online.set(false);
    expect(s.running).toBe(false);
    await vi.advanceTimersByTimeAsync(2 * 3_600_000);
    expect(runs).toHaveLength(2);
    online.set(true);
    await flush();
    expect(runs).toHaveLength(4);
    expect(s.running).toBe(true);
    s.stop();
  });

  it.each([
    ['no project', () => (project.loaded = false), true],
    ['demo', () => (project.mode = 'demo'), true],
    ['offline', () => {}, false],
  ])('a pass with %s runs no engine and raises no signal', async (_n, set, up) => {
    storage.set(SYNC_INTERVAL_KEY, 'MANUAL');
    const { s } = scheduler(onlineSwitch(up));
    set();
    const signals: unknown[] = [];
    const stop = onDataChanged((d) => signals.push(d));
    await s.triggerNow();
    stop();
    expect(runs).toEqual([]);
    expect(signals).toEqual([]);
  });

  it.each([
    ['0', 60],
    ['-5', 60],
    ['abc', 60],
    ['1.5', 60],
    ['', 60],
    ['30', 30],
    ['MANUAL', 'MANUAL'],
  ])('reads a stored %j as %s', (text, interval) => {
    expect(readStoredInterval(text)).toBe(interval);
  });

  it('an invalid stored value still runs hourly', async () => {
    storage.set(SYNC_INTERVAL_KEY, '0');
    const { s } = scheduler();
    await flush();
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(runs).toHaveLength(4);
    s.stop();
  });

  it('a tick during a pass joins it', async () => {
    storage.set(SYNC_INTERVAL_KEY, 'MANUAL');
    const { s } = scheduler();
    let release!: () => void;
    engine.syncApartment.mockImplementationOnce(async (id: string) => {
      runs.push(id);
      await new Promise<void>((r) => (release = r));
      return { processed: 0, conflicts: 0, errors: [] };
    });
    const ended = vi.fn();
    s.onPassEnd(ended);
    // the app hears every scheduler's passes, also of one a page made before it listened
    const anyEnded = vi.fn();
    const stopAny = onAnyPassEnd(anyEnded);
    const first = s.triggerNow();
    await flush();
    const second = s.triggerNow();
    expect(second).toBe(first);
    release();
    await first;
    expect(runs).toEqual(['a1', 'a2']);
    expect(ended).toHaveBeenCalledTimes(1);
    expect(anyEnded).toHaveBeenCalledTimes(1);
    stopAny();
  });

  it('a failing apartment is logged and the next one follows, then "all" is signalled and the pass ends', async () => {
    storage.set(SYNC_INTERVAL_KEY, 'MANUAL');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { s } = scheduler();
    engine.syncApartment.mockRejectedValueOnce(new Error('store closed'));
    const signals: unknown[] = [];
    const stop = onDataChanged((d) => signals.push(d.entity));
    const ended = vi.fn(() => expect(signals).toEqual(['all']));
    s.onPassEnd(ended);
    await s.triggerNow();
    stop();
    expect(ended).toHaveBeenCalledTimes(1);
    expect(engine.syncApartment).toHaveBeenCalledTimes(2);
    expect(error).toHaveBeenCalledWith('Auto-Sync Error Apt a1:', expect.any(Error));
    expect(signals).toEqual(['all']);
  });
});

describe('a scheduled pass on a real store', () => {
  it('turns cached events of every apartment into bookings', async () => {
    vi.useRealTimers();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    storage.set(SYNC_INTERVAL_KEY, 'MANUAL');
    const fx = await channelFixture();
    await fx.connection('m1', 'AIRBNB', { ical_url: 'mock://m1' });
    await fx.connection('m2', 'BOOKING', { ical_url: 'mock://m2', apartment_id: 'apt2' });
    await fx.event('m1', 'u1', { start: '2026-05-01', end: '2026-05-03', summary: 'Ana' });
    await fx.event('m2', 'u2', { start: '2026-05-01', end: '2026-05-03', summary: 'Luis' });
    const port: ChannelProjectPort = { ...projectPort(), store: () => fx.store };
    const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
    const realEngine = new SyncEngine({ project: () => port, online: () => true, log: quiet });
    const s = new SyncScheduler({
      engine: realEngine,
      project: () => port,
      online: () => onlineSwitch().port,
      isOnline: () => true,
    });
    await s.triggerNow();
    expect((await fx.bookings('apt1')).map((b) => b.guest_name)).toEqual(['Ana']);
    expect((await fx.bookings('apt2')).map((b) => b.guest_name)).toEqual(['Luis']);
    expect((await fx.store.getChannelConnections()).map((c) => c.last_status)).toEqual(['OK', 'OK']);
  });
});
