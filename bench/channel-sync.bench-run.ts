/* Prints figures; asserts nothing about speed. */
import { test, vi } from 'vitest';
import {
  ICalExporter,
  PublicCalendarExporter,
  SyncEngine,
  SyncScheduler,
  getChannelAdapter,
  type ChannelAdapter,
  type ICalEvent,
} from '../web/channels';
import { SQLiteStore } from '../web/store';
import { benchPort, quiet } from './channel-bench';

const line = (text: string) => process.stdout.write(`sync ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const day = (n: number) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString().slice(0, 10);
const todayPlus = (n: number) => {
  const d = new Date();
  d.setUTCDate(d.getUTCDate() + n);
  return d.toISOString().slice(0, 10);
};

async function timed<T>(work: () => Promise<T>): Promise<[string, T]> {
  const t = performance.now();
  const result = await work();
  return [(performance.now() - t).toFixed(0), result];
}

/** 20 apartments, 5,000 bookings over the next two years, 3 rate plans and pricing each. */
async function project(): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.getSettings();
  await store.saveProperty({ id: 'prop', name: 'Bench' });
  await store.saveCancellationPolicy({
    id: 'cp',
    property_id: 'prop',
    name: 'Flexible',
    type: 'FLEXIBLE',
    rules_json: '[]',
  });
  for (let a = 0; a < 20; a++) {
    await store.saveApartment({ id: `apt${a}`, property_id: 'prop', name: `Apto ${a}` });
    await store.savePricingDefaults(`apt${a}`, { basePrice: 80 + a, defaultMinNights: 2 });
    for (let p = 0; p < 3; p++)
      await store.saveRatePlan({
        id: `rp${a}-${p}`,
        apartment_id: `apt${a}`,
        name: `Plan ${p}`,
        cancellation_policy_id: 'cp',
        price_modifier_type: 'PERCENT',
        price_modifier_value: p * 5,
        is_active: true,
      });
    await store.saveChannelConnection({
      id: `mock${a}`,
      apartment_id: `apt${a}`,
      channel_name: 'AIRBNB',
      ical_url: `mock://apt${a}`,
      enabled: true,
    });
  }
  await store.transaction((tx) => {
    for (let i = 0; i < 5000; i++) {
      const apt = i % 20;
      const start = Math.floor(i / 20) * 3;
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, project_id, created_at)
         VALUES (?, 'prop', ?, 'placeholder', ?, ?, ?, 100, 2, 'DIRECT_WEB', ?, 'bench', 0)`,
        [
          `b${i}`,
          `apt${apt}`,
          todayPlus(start - 30),
          todayPlus(start - 28),
          i % 9 ? 'confirmed' : 'cancelled',
          `Huésped ${i}`,
        ],
      );
    }
    // Each apartment's mock feed left 25 cached events, as a pull that read it would.
    for (let a = 0; a < 20; a++)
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
  });
  return store;
}

const feedEvents = (n: number, shift: number): ICalEvent[] =>
  Array.from({ length: n }, (_, i) => ({
    external_uid: `feed-${i}@platform.test`,
    ical_uid: `feed-${i}@platform.test`,
    event_kind: i % 5 ? 'BOOKING' : 'BLOCK',
    start_date: day(i * 2 + shift),
    end_date: day(i * 2 + shift + 2),
    status: i % 31 ? 'confirmed' : 'cancelled',
    summary: i % 5 ? `Guest ${i}` : 'Not available',
    description: `Total: ${100 + i} EUR`,
    raw_data: `BEGIN:VEVENT\nUID:feed-${i}\nEND:VEVENT`,
  }));

test('sync engine, scheduler and outbound figures', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const store = await project();
  const port = benchPort(store);
  let shift = 0;
  const adapter = {
    pullReservations: async () => ({
      events: feedEvents(2000, shift),
      metadataUpdates: { content_hash: `h${shift}` },
      log: 'Descarga OK',
    }),
  } as unknown as ChannelAdapter;
  const engine = new SyncEngine({
    project: () => port,
    online: () => true,
    log: quiet,
    adapterFor: (c) => (c.id === 'feed' ? adapter : getChannelAdapter(c)),
  });
  const feed = {
    id: 'feed',
    apartment_id: 'apt0',
    channel_name: 'BOOKING',
    ical_url: 'https://platform.test/feed.ics',
    enabled: true,
  };
  await store.saveChannelConnection(feed);
  const [first] = await timed(() => engine.ingestConnection(feed));
  line(`ingest of 2,000 new events: ${first} ms, peak RSS ${peak()} MB`);
  shift = 1;
  const [changed] = await timed(() => engine.ingestConnection(feed));
  line(`ingest of 2,000 changed events: ${changed} ms, peak RSS ${peak()} MB`);
  await store.deleteChannelConnection('feed');

  const scheduler = new SyncScheduler({
    engine,
    project: () => port,
    online: () => ({ isOnline: () => true, subscribe: () => () => {} }),
    isOnline: () => true,
  });
  const [pass] = await timed(() => scheduler.triggerNow());
  line(`scheduler pass, 20 apartments, 5,000 bookings: ${pass} ms, peak RSS ${peak()} MB`);
  const [again] = await timed(() => scheduler.triggerNow());
  line(`second pass: ${again} ms, peak RSS ${peak()} MB`);

  const exporter = new ICalExporter(() => store);
  const [feeds, sizes] = await timed(async () => {
    let bytes = 0;
    for (let a = 0; a < 20; a++) bytes += (await exporter.generateForUnit(`apt${a}`)).length;
    return bytes;
  });
  line(
    `generateForUnit for 20 apartments: ${feeds} ms, ${(sizes / 1024).toFixed(0)} KB of feeds, peak RSS ${peak()} MB`,
  );
  const [calendar, doc] = await timed(() => new PublicCalendarExporter(() => store).export('prop'));
  const json = JSON.stringify(doc);
  line(
    `public calendar, 20 apartments x 3 rate plans: ${calendar} ms, ${(json.length / 1024).toFixed(0)} KB, peak RSS ${peak()} MB`,
  );
  await store.close();
});
