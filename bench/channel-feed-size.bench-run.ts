/* Prints figures; asserts nothing about speed. */
import { test, vi } from 'vitest';
import { ICalChannelAdapter, SyncEngine, parseICal, type ChannelConnection } from '../web/channels';
import { SQLiteStore } from '../web/store';
import { benchPort, quiet, timedWithWaits } from './channel-bench';
import { channelFeed } from './channel-feeds.mjs';

// The sync of one feed for one apartment that holds 5,000 bookings: pull (the real adapter over
// a local answer), ingest and reconciliation, beside the parse of the same feed in the same
// run, and the longest the event loop waited during the sync. The feed of 2,000 / 10,000 /
// 50,000 events with blocks and cancellations (see channel-feeds.mjs), then 50,000 distinct
// stays. channels.sh runs it on one CPU.
// Alone: npx vitest run --config bench/vitest.bench.config.ts bench/channel-feed-size.bench-run.ts
const SIZES = (process.env.BENCH_FEED_SIZES ?? '2000,10000,50000').split(',').map(Number);
const DISTINCT = Number(process.env.BENCH_DISTINCT_SIZE ?? 50_000);
const line = (text: string) => process.stdout.write(`sync ${text}\n`);
const iso = (n: number) => new Date(Date.UTC(2020, 0, 1 + n)).toISOString().slice(0, 10);

async function project(): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.getSettings();
  await store.transaction((tx) => {
    tx.executeWithParams("INSERT INTO properties (id, name) VALUES ('prop', 'Bench')");
    tx.executeWithParams("INSERT INTO apartments (id, property_id, name) VALUES ('apt0', 'prop', 'Apto 0')");
    // 5,000 own bookings, all before the feed's stays
    for (let i = 0; i < 5000; i++)
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, project_id, created_at)
         VALUES (?, 'prop', 'apt0', 'placeholder', ?, ?, ?, 100, 2, 'DIRECT_WEB', ?, 'bench', 0)`,
        [
          `b${String(i)}`,
          iso(i * 2 - 12000),
          iso(i * 2 - 11999),
          i % 9 ? 'confirmed' : 'cancelled',
          `Huésped ${String(i)}`,
        ],
      );
  });
  return store;
}

test('feed sync as the feed grows', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const syncs: number[] = [];
  const runs: ['blocks' | 'distinct', number][] = [
    ...SIZES.map((n): ['blocks', number] => ['blocks', n]),
    ...(DISTINCT > 0 ? [['distinct', DISTINCT] as ['distinct', number]] : []),
  ];
  for (const [shape, size] of runs) {
    const text = channelFeed(size, shape);
    const parse = await timedWithWaits(async () => parseICal(text, quiet).length);
    const store = await project();
    const port = benchPort(store);
    const adapter = new ICalChannelAdapter({
      log: quiet,
      fetch: async () => new Response(text, { status: 200, headers: { 'content-type': 'text/calendar' } }),
    });
    const engine = new SyncEngine({
      project: () => port,
      online: () => true,
      log: quiet,
      adapterFor: () => adapter,
    });
    const connection: ChannelConnection = {
      id: 'feed',
      apartment_id: 'apt0',
      channel_name: 'AIRBNB',
      ical_url: 'https://platform.test/feed.ics',
      force_direct: true,
      enabled: true,
    };
    await store.saveChannelConnection(connection);
    const sync = await timedWithWaits(() => engine.syncApartment('apt0'));
    const stored = (
      await store.query('SELECT COUNT(*) AS n FROM bookings WHERE external_ref IS NOT NULL')
    )[0]!.n;
    if (shape === 'blocks') syncs.push(sync.ms);
    const what = shape === 'blocks' ? 'events' : 'distinct stays';
    line(
      `feed of ${size.toLocaleString('en')} ${what}, one apartment with 5,000 bookings: sync ${sync.ms.toFixed(0)} ms, ` +
        `parse ${parse.ms.toFixed(0)} ms, sync / parse ${(sync.ms / parse.ms).toFixed(1)} (goal for 50,000 ≤ 10); ` +
        `longest wait of the event loop ${sync.blocked.toFixed(0)} ms (goal ≤ 200); ${String(stored)} feed bookings stored` +
        (sync.result.errors.length ? `; errors ${sync.result.errors.join(' | ')}` : ''),
    );
    await store.close();
  }
  const first = syncs[0]!;
  const last = syncs[syncs.length - 1]!;
  line(
    `sync of ${SIZES[SIZES.length - 1]!.toLocaleString('en')} events / ${SIZES[0]!.toLocaleString('en')}: ${(last / first).toFixed(1)} ` +
      `(goal ≤ 27 for 50,000 / 2,000; the feed is ${(SIZES[SIZES.length - 1]! / SIZES[0]!).toFixed(0)}× as long)`,
  );
}, 3_600_000);
