import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import type { ICalLogSink } from './debug-log';
import type { ChannelProjectPort } from './ports';
import { SyncEngine } from './sync-engine';

// A reconciliation leaves a mark with the data, after its own writes; a later run, of this
// engine or of a new one after an open, reads none of the apartment's rows while the mark
// stands, and any write to those rows (by anyone) drops it. A write by someone else landing
// while a run reads or writes leaves no mark behind that run.
const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
let fx: ChannelFixture;
let store: SQLiteStore;

beforeEach(async () => {
  vi.restoreAllMocks();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fx = await channelFixture();
  store = fx.store;
  for (const apt of ['apt1', 'apt2']) {
    await fx.connection(`c-${apt}`, 'AIRBNB', { apartment_id: apt });
    await fx.event(`c-${apt}`, `u-${apt}`, { start: '2026-05-02', end: '2026-05-05', summary: 'Ana García' });
    await store.saveBooking({
      id: `own-${apt}`,
      property_id: 'prop1',
      apartment_id: apt,
      check_in: '2026-05-01',
      check_out: '2026-05-03',
      status: 'confirmed',
      guest_name: 'Pedro',
    });
  }
});

const engine = () => {
  const port: ChannelProjectPort = {
    store: () => store,
    isProjectLoaded: () => true,
    currentMode: () => 'real',
    saveProject: async () => {},
  };
  return new SyncEngine({ project: () => port, online: () => true, log: quiet });
};

/** The run's count, and whether it read the apartment's bookings. */
async function run(e: SyncEngine, apartment = 'apt1'): Promise<[number, boolean]> {
  const reads = vi.spyOn(store, 'getApartmentBookings');
  const conflicts = await e.reconcileBookings(apartment);
  const read = reads.mock.calls.length > 0;
  reads.mockRestore();
  return [conflicts, read];
}

describe('reconciliation marks', () => {
  it('spare a new engine and an open the rows of a settled apartment, until one is written', async () => {
    const first = engine();
    expect(await run(first)).toEqual([1, true]); // flags the double booking: writes, then marks
    expect(await run(first)).toEqual([1, false]);
    expect(await run(engine())).toEqual([1, false]);

    let dirty = 0;
    store.setDirtyHook(() => dirty++);
    await store.load(await store.export());
    expect(await run(engine())).toEqual([1, false]);
    expect(dirty).toBe(0); // marks are kept without making the project unsaved

    const cases: [string, () => Promise<unknown>, boolean][] = [
      [
        'a booking of another apartment',
        () => store.executeWithParams("UPDATE bookings SET guests = 3 WHERE id = 'own-apt2'"),
        false,
      ],
      [
        'a booking of this apartment',
        () => store.executeWithParams("UPDATE bookings SET guests = 3 WHERE id = 'own-apt1'"),
        true,
      ],
      [
        'a cached event of this apartment',
        () =>
          store.executeWithParams("UPDATE calendar_events SET summary = 'Ana' WHERE apartment_id = 'apt1'"),
        true,
      ],
      [
        'a proposal anywhere',
        () => store.executeWithParams("UPDATE bookings SET provisional_id = 'p1' WHERE id = 'own-apt2'"),
        true,
      ],
      [
        'the minimal mode',
        async () =>
          store.saveSettings({ ...(await store.getSettings()), enable_minimal_bookings_from_ical: 1 }),
        true,
      ],
      [
        'a booking moved out of this apartment',
        () => store.executeWithParams("UPDATE bookings SET apartment_id = 'apt2' WHERE id = 'own-apt1'"),
        true,
      ],
    ];
    for (const [name, write, reads] of cases) {
      await run(engine()); // settles again
      await run(engine());
      await write();
      const fresh = engine();
      expect([name, (await run(fresh))[1]]).toEqual([name, reads]);
    }
  });

  it('a write by someone else landing while a run reads or writes leaves no mark behind it', async () => {
    const writeOf =
      (apartment: string, column = 'guests = guests + 1') =>
      () =>
        store.executeWithParams(`UPDATE bookings SET ${column} WHERE id = ?`, [`own-${apartment}`]);
    const cases: [string, 'read' | 'save', () => Promise<unknown>, boolean][] = [
      ['this apartment, while it reads', 'read', writeOf('apt1'), true],
      ['this apartment, after it saved', 'save', writeOf('apt1'), true],
      [
        'a cached event of this apartment, after it saved',
        'save',
        () =>
          store.executeWithParams("UPDATE calendar_events SET summary = 'Ana' WHERE external_uid = 'u-apt1'"),
        true,
      ],
      ['a proposal elsewhere, after it saved', 'save', writeOf('apt2', "provisional_id = 'p9'"), true],
      ['another apartment, after it saved', 'save', writeOf('apt2'), false],
    ];
    for (const [name, when, write, reads] of cases) {
      // A new feed stay over the own booking: the run has to read and save.
      await store.executeWithParams("UPDATE bookings SET provisional_id = NULL WHERE id = 'own-apt2'");
      await fx.event('c-apt1', `late-${name}`, {
        start: '2026-05-01',
        end: '2026-05-02',
        summary: 'Luis Pérez',
      });
      const spied = when === 'read' ? 'getApartmentBookings' : 'saveBookings';
      const real = (store[spied] as (arg: never) => Promise<unknown>).bind(store);
      const spy = vi.spyOn(store, spied).mockImplementationOnce((async (arg: never) => {
        const result = await real(arg);
        await write();
        return result;
      }) as never);
      await engine().reconcileBookings('apt1');
      expect([name, spy.mock.calls.length > 0]).toEqual([name, true]);
      spy.mockRestore();
      expect([name, (await run(engine()))[1]]).toEqual([name, reads]);
    }
  });

  it('a write landing after a second run of the apartment ended still counts for the first', async () => {
    await run(engine()); // settles
    await store.executeWithParams('DELETE FROM channel_reconcile_marks'); // the next run reads, writes nothing
    const real = store.getApartmentBookings.bind(store);
    vi.spyOn(store, 'getApartmentBookings').mockImplementationOnce(async (id) => {
      const rows = await real(id);
      expect(await run(engine())).toEqual([1, true]); // a second run, begun and ended meanwhile
      await store.executeWithParams("UPDATE bookings SET guests = 4 WHERE id = 'own-apt1'");
      return rows;
    });
    await engine().reconcileBookings('apt1');
    vi.restoreAllMocks();
    expect((await run(engine()))[1]).toBe(true);
  });

  it('a database opened again while a run is under way leaves no mark behind it', async () => {
    await run(engine());
    await store.executeWithParams('DELETE FROM channel_reconcile_marks');
    const real = store.getApartmentBookings.bind(store);
    vi.spyOn(store, 'getApartmentBookings').mockImplementationOnce(async (id) => {
      const rows = await real(id);
      await store.load(await store.export());
      await store.executeWithParams("UPDATE bookings SET guests = 4 WHERE id = 'own-apt1'");
      return rows;
    });
    await engine().reconcileBookings('apt1');
    vi.restoreAllMocks();
    expect((await run(engine()))[1]).toBe(true);
  });

  it('a run that wrote answers from its mark as a run over the rows would', async () => {
    await run(engine()); // flags the double booking and marks
    await fx.event('c-apt1', 'u2', { start: '2026-05-04', end: '2026-05-06', summary: 'Eva Ruiz' });
    const wrote = await run(engine());
    expect(wrote).toEqual([2, true]);
    expect(await run(engine())).toEqual([2, false]);
    await store.executeWithParams('DELETE FROM channel_reconcile_marks');
    expect(await run(engine())).toEqual([2, true]);
  });
});
