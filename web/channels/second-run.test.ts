import { beforeEach, describe, expect, it, vi } from 'vitest';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import type { ICalLogSink } from './debug-log';
import type { ChannelProjectPort } from './ports';
import { reconcileBookings } from './reconcile';
import { SyncEngine } from './sync-engine';

// A reconciliation over the rows its last run left, feeds unchanged, has nothing to do: it
// writes nothing, and whatever it reads back (the mirror rows its saves wrote into the feed's
// cached events) does not change the bookings it made.
const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
let fx: ChannelFixture;
let writes: number;
beforeEach(async () => {
  vi.restoreAllMocks();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fx = await channelFixture();
  writes = 0;
  fx.store.setDirtyHook(() => writes++);
});

/** Every row of every table, in a fixed order. */
async function dump(): Promise<string> {
  const tables = await fx.store.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  const out: Record<string, unknown[]> = {};
  for (const { name } of tables)
    out[String(name)] = await fx.store.query(`SELECT * FROM "${String(name)}" ORDER BY rowid`);
  return JSON.stringify(out);
}

/** A season's mix on apt1: every kind of event and booking the reconciliation treats apart. */
async function season(minimal: 0 | 1): Promise<void> {
  await fx.store.saveSettings({
    ...(await fx.store.getSettings()),
    enable_minimal_bookings_from_ical: minimal,
  });
  await fx.connection('air', 'AIRBNB', { alias: 'Piso', priority: 50 });
  await fx.connection('bk', 'BOOKING');
  const events: [string, string, Parameters<ChannelFixture['event']>[2]][] = [
    // a platform suffix the guest name drops, a price in the description
    [
      'air',
      'suffix',
      {
        start: '2026-05-01',
        end: '2026-05-04',
        summary: 'Ana García (Airbnb)',
        description: 'Total: 450,50 EUR\nNotas',
      },
    ],
    // two feeds selling the same nights
    ['bk', 'double', { start: '2026-05-02', end: '2026-05-05', summary: 'John Smith' }],
    // nameless: no summary at all, or one that reduces to nothing
    ['bk', 'empty', { start: '2026-06-01', end: '2026-06-03', description: 'Precio: 90 €' }],
    [
      'bk',
      'word',
      { start: '2026-06-10', end: '2026-06-12', summary: 'Reservation', description: 'Código HM123' },
    ],
    [
      'air',
      'block',
      { start: '2026-07-01', end: '2026-07-05', summary: 'Airbnb (Not available)', kind: 'BLOCK' },
    ],
    ['air', 'gone', { start: '2026-08-01', end: '2026-08-03', summary: 'Eva', status: 'cancelled' }],
    ['air', 'local-over', { start: '2026-09-02', end: '2026-09-04', summary: 'Marta Ruiz' }],
  ];
  for (const [connection, uid, input] of events) await fx.event(connection, uid, input);
  await fx.store.saveBooking({
    id: 'local',
    property_id: 'prop1',
    apartment_id: 'apt1',
    check_in: '2026-09-01',
    check_out: '2026-09-03',
    status: 'confirmed',
    guest_name: 'Pedro',
    total_price: 200,
    source: 'OTHER',
  });
  await fx.store.saveProvisionalBooking({
    id: 'mail',
    provider: 'AIRBNB',
    status: 'HOLD',
    start_date: '2026-10-01',
    end_date: '2026-10-04',
    apartment_hint: 'ático',
    guest_name: 'Lola',
  });
}

describe('a second reconciliation over unchanged feeds', () => {
  it.each([0, 1] as const)(
    'writes nothing and leaves every row as the first left it (minimal mode %i)',
    async (minimal) => {
      await season(minimal);
      await reconcileBookings(fx.store, 'apt1', quiet);
      // A booking edited by hand since: its marks are kept as they are.
      const suffix = (await fx.bookings()).find((b) => b.external_ref === 'suffix')!;
      await fx.store.updateReservation(suffix.id, { check_in: '2026-04-30', guest_name: 'Ana G.' }, 'MANUAL');
      await reconcileBookings(fx.store, 'apt1', quiet);
      const first = await dump();
      writes = 0;
      const conflicts = await reconcileBookings(fx.store, 'apt1', quiet);
      expect(writes).toBe(0);
      expect(await dump()).toBe(first);
      expect(conflicts).toBe(2);
    },
  );

  it('keeps what the first run took from the feed: names, texts, prices', async () => {
    await season(0);
    await reconcileBookings(fx.store, 'apt1', quiet);
    const fields = async () =>
      (await fx.bookings()).map((b) => [
        b.external_ref,
        b.guest_name ?? null,
        b.summary ?? null,
        b.source,
        b.total_price,
        b.raw_summary ?? null,
        b.raw_description ?? null,
      ]);
    const byFeed = await fields();
    expect(byFeed).toContainEqual(['empty', null, null, 'CALENDARIO', 90, null, 'Precio: 90 €']);
    expect(byFeed).toContainEqual([
      'suffix',
      'Ana García',
      'Ana García (Airbnb)',
      'AIRBNB (Piso)',
      450.5,
      'Ana García (Airbnb)',
      'Total: 450,50 EUR\nNotas',
    ]);
    // The mirrors now stand in the feed's cached rows; the bookings read through them alike.
    const mirrored = await fx.store.getCalendarEvents('bk');
    expect(mirrored.find((e) => e.external_uid === 'empty')!.summary).toBe('Reserva Manual');
    for (let run = 0; run < 2; run++) await reconcileBookings(fx.store, 'apt1', quiet);
    expect(await fields()).toEqual(byFeed);
  });

  it('made by a new engine over a reconciled project (the first pass after an open) writes only the connection rows', async () => {
    await season(1);
    await reconcileBookings(fx.store, 'apt1', quiet);
    const port: ChannelProjectPort = {
      store: () => fx.store,
      isProjectLoaded: () => true,
      currentMode: () => 'real',
      saveProject: async () => {},
    };
    const engine = new SyncEngine({ project: () => port, online: () => true, log: quiet });
    const connectionSaves = vi.spyOn(fx.store, 'saveChannelConnection');
    const bookings = await fx.store.tableVersion('bookings');
    const events = await fx.store.tableVersion('calendar_events');
    writes = 0;
    await engine.syncApartment('apt1', { isAutomated: true });
    await engine.syncApartment('apt2', { isAutomated: true });
    // a mock feed's pull records when it ran; nothing else is written
    expect(connectionSaves).toHaveBeenCalledTimes(2);
    expect(writes).toBe(2);
    expect([fx.store.tableVersion('bookings'), fx.store.tableVersion('calendar_events')]).toEqual([
      bookings,
      events,
    ]);
  });
});
