/* Prints figures; asserts nothing about speed. */
import { test, vi } from 'vitest';
import { SyncEngine, SyncScheduler } from '../web/channels';
import { SQLiteStore } from '../web/store';
import { benchPort, quiet, timedWithWaits } from './channel-bench';

// The scheduler over 20 / 40 / 80 apartments with 5,000 / 10,000 / 20,000 bookings, each
// apartment with one simulated feed of 25 cached events, and a few apartments without feeds:
// the first pass, the passes after it (the second already finds nothing new), how many
// apartments' rows each pass read and how many store writes it made, the first pass
// of a new engine over the reconciled project (as after an open), and the longest the event
// loop waited during them.
// Alone: npx vitest run --config bench/vitest.bench.config.ts bench/scheduler-scale.bench-run.ts
const PASSES = Number(process.env.BENCH_PASSES ?? 6);
const line = (text: string) => process.stdout.write(`scheduler ${text}\n`);
const todayPlus = (n: number) => {
  const d = new Date();
  d.setUTCDate(d.getUTCDate() + n);
  return d.toISOString().slice(0, 10);
};

const UNCONNECTED = 5;

async function project(apartments: number, bookings: number): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.getSettings();
  await store.transaction((tx) => {
    tx.executeWithParams("INSERT INTO properties (id, name) VALUES ('prop', 'Bench')");
    for (let a = 0; a < apartments; a++) {
      tx.executeWithParams("INSERT INTO apartments (id, property_id, name) VALUES (?, 'prop', ?)", [
        `apt${a}`,
        `Apto ${a}`,
      ]);
      tx.executeWithParams(
        "INSERT INTO channel_connections (id, apartment_id, channel_name, ical_url, enabled, last_status, created_at) VALUES (?, ?, 'AIRBNB', ?, 1, 'OK', 0)",
        [`mock${a}`, `apt${a}`, `mock://apt${a}`],
      );
      for (let e = 0; e < 25; e++)
        tx.executeWithParams(
          `INSERT INTO calendar_events (id, connection_id, external_uid, ical_uid, property_id, apartment_id, start_date, end_date, status, summary, event_kind, project_id, created_at, updated_at)
           VALUES (?, ?, ?, ?, 'prop', ?, ?, ?, 'confirmed', ?, 'BOOKING', 'bench', 0, 0)`,
          [
            `ev${a}-${e}`,
            `mock${a}`,
            `u${a}-${e}`,
            `u${a}-${e}`,
            `apt${a}`,
            todayPlus(800 + e * 3),
            todayPlus(802 + e * 3),
            `Guest ${e}`,
          ],
        );
    }
    for (let a = 0; a < UNCONNECTED; a++)
      tx.executeWithParams("INSERT INTO apartments (id, property_id, name) VALUES (?, 'prop', ?)", [
        `bare${a}`,
        `Estudio ${a}`,
      ]);
    for (let i = 0; i < bookings; i++) {
      const start = Math.floor(i / apartments) * 3;
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, project_id, created_at)
         VALUES (?, 'prop', ?, 'placeholder', ?, ?, ?, 100, 2, 'DIRECT_WEB', ?, 'bench', 0)`,
        [
          `b${i}`,
          `apt${i % apartments}`,
          todayPlus(start - 30),
          todayPlus(start - 28),
          i % 9 ? 'confirmed' : 'cancelled',
          `Huésped ${i}`,
        ],
      );
    }
  });
  return store;
}

test('scheduler passes as the data grows', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const firsts: number[] = [];
  for (const [apartments, bookings] of [
    [20, 5_000],
    [40, 10_000],
    [80, 20_000],
  ] as const) {
    const store = await project(apartments, bookings);
    const port = benchPort(store);
    const schedulerOf = () =>
      new SyncScheduler({
        engine: new SyncEngine({ project: () => port, online: () => true, log: quiet }),
        project: () => port,
        online: () => ({ isOnline: () => true, subscribe: () => () => {} }),
        isOnline: () => true,
      });
    let writes = 0;
    store.setDirtyHook(() => writes++);
    const reads = vi.spyOn(store, 'getApartmentBookings');
    const pass = async (scheduler: SyncScheduler) => {
      writes = 0;
      reads.mockClear();
      const t = await timedWithWaits(() => scheduler.triggerNow());
      return { ...t, writes, reconciled: reads.mock.calls.length };
    };
    const scheduler = schedulerOf();
    const passes: Awaited<ReturnType<typeof pass>>[] = [];
    for (let p = 0; p < PASSES; p++) passes.push(await pass(scheduler));
    const reopened = await pass(schedulerOf());
    const first = passes[0]!;
    const second = passes[1]!;
    const last = passes[passes.length - 1]!;
    firsts.push(first.ms);
    const all = [...passes, reopened];
    line(
      `${apartments} apartments (+${UNCONNECTED} without feeds), ${bookings} bookings: passes ${passes.map((p) => p.ms.toFixed(0)).join(' / ')} ms; ` +
        `longest wait of the event loop ${Math.max(...all.map((p) => p.blocked)).toFixed(0)} ms (goal ≤ 200); ` +
        `second pass (nothing new) / first ${(second.ms / first.ms).toFixed(3)}, last / first ${(last.ms / first.ms).toFixed(3)} (goal ≤ 0.1)`,
    );
    line(
      `${apartments} apartments: apartments whose rows each pass read (to reconcile, or to find them as left) ${passes.map((p) => p.reconciled).join(' / ')}; ` +
        `store writes per pass ${passes.map((p) => p.writes).join(' / ')} (a mock feed's pull writes its connection row)`,
    );
    line(
      `${apartments} apartments: first pass of a new engine over the reconciled project ${reopened.ms.toFixed(0)} ms, ` +
        `${(reopened.ms / first.ms).toFixed(3)} of the first; ${reopened.reconciled} apartments read, ${reopened.writes} store writes`,
    );
    await store.close();
  }
  line(`first pass, ×4 data / ×1: ${(firsts[2]! / firsts[0]!).toFixed(2)} (goal ≤ 4.5)`);
}, 3_600_000);
