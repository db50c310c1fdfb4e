// @vitest-environment jsdom
/* Prints figures; asserts nothing about speed. */
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { test, vi } from 'vitest';
import { SyncEngine, connectChannelProject, loadChannelManager, type ChannelAdapter } from '../web/channels';
import { SQLiteStore, onDataChanged } from '../web/store';
import { benchPort } from './channel-bench';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

const line = (text: string) => process.stdout.write(`page ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const day = (n: number) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString().slice(0, 10);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until(test: () => boolean, what: string): Promise<void> {
  const end = Date.now() + 120_000;
  while (!test()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(1);
  }
}

/** 20 apartments with a feed each, 5,000 bookings among them (some double-booked, some blocks). */
async function project(): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.getSettings();
  await store.saveProperty({ id: 'prop', name: 'Bench' });
  for (let a = 0; a < 20; a++) {
    await store.saveApartment({ id: `apt${a}`, property_id: 'prop', name: `Apto ${a}` });
    await store.saveChannelConnection({
      id: `c${a}`,
      apartment_id: `apt${a}`,
      channel_name: a % 2 ? 'BOOKING' : 'AIRBNB',
      ical_url: `https://platform.test/${a}.ics`,
      enabled: true,
      last_status: 'OK',
      last_sync: Date.now(),
    });
  }
  await store.transaction((tx) => {
    for (let i = 0; i < 5000; i++) {
      const apt = i % 20;
      const start = Math.floor(i / 20) * 3;
      const block = i % 7 === 0;
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, external_ref, conflict_detected, project_id, created_at)
         VALUES (?, 'prop', ?, 'placeholder', ?, ?, ?, ?, 2, 'AIRBNB', ?, ?, ?, 'bench', 0)`,
        [
          `b${i}`,
          `apt${apt}`,
          day(start),
          day(start + 2),
          i % 11 ? (block ? 'blocked' : 'confirmed') : 'cancelled',
          block ? 0 : 100,
          block ? null : `Huésped ${i}`,
          `uid-${i}`,
          i % 97 === 0 ? 1 : 0,
        ],
      );
    }
  });
  return store;
}

test('channel manager page figures', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const store = await project();
  // Not "loaded": the scheduler the page starts makes no pass of its own here.
  const port = benchPort(store, false);
  connectChannelProject(port);

  // Every read of the page's lists starts with the properties and waits longest for the bookings.
  let reads = 0;
  let readMs = 0;
  const getProperties = store.getProperties.bind(store);
  const getBookings = store.getBookings.bind(store);
  let readStart = 0;
  store.getProperties = () => {
    reads++;
    readStart = performance.now();
    return getProperties();
  };
  store.getBookings = async () => {
    const list = await getBookings();
    readMs += performance.now() - readStart;
    return list;
  };

  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const { ChannelManager } = await loadChannelManager();
  const started = performance.now();
  root.render(createElement(ChannelManager));
  const apartments = () =>
    host.querySelector('[data-count="Apartamentos"]')?.textContent?.startsWith('20') ?? false;
  await until(apartments, 'the general view');
  await until(
    () => !(host.textContent ?? '').includes('Loading provisional bookings...'),
    'the review panel',
  );
  line(
    `first render of the general view, 20 apartments, 5,000 bookings: ${(performance.now() - started).toFixed(0)} ms, ` +
      `${String(host.querySelectorAll('[data-conflict-card]').length)} conflict cards, ` +
      `${String(host.querySelectorAll('[data-block]').length)} uncovered blocks, peak RSS ${peak()} MB`,
  );

  // One sync of 500 events while the page is open.
  let signals = 0;
  const off = onDataChanged(() => signals++);
  reads = 0;
  readMs = 0;
  const events = Array.from({ length: 500 }, (_, i) => ({
    external_uid: `feed-${i}@platform.test`,
    ical_uid: `feed-${i}@platform.test`,
    event_kind: i % 5 ? 'BOOKING' : 'BLOCK',
    start_date: day(800 + i * 2),
    end_date: day(802 + i * 2),
    status: 'confirmed',
    summary: i % 5 ? `Guest ${i}` : 'Not available',
    description: '',
    raw_data: `BEGIN:VEVENT\nUID:feed-${i}\nEND:VEVENT`,
  }));
  const adapter = {
    pullReservations: async () => ({ events, metadataUpdates: { content_hash: 'h1' }, log: 'Descarga OK' }),
  } as unknown as ChannelAdapter;
  const engine = new SyncEngine({
    project: () => port,
    online: () => true,
    log: { logInfo: () => {}, logWarn: () => {}, logError: () => {} },
    adapterFor: () => adapter,
  });
  const syncStart = performance.now();
  await engine.syncApartment('apt0');
  const syncMs = performance.now() - syncStart;
  const settleStart = performance.now();
  let last = -1;
  while (last !== reads) {
    last = reads;
    await sleep(200);
  }
  off();
  line(
    `one 500-event sync with the page open: sync ${syncMs.toFixed(0)} ms, ${String(signals)} data-changed signals, ` +
      `${String(reads)} list re-reads taking ${readMs.toFixed(0)} ms (${(reads / Math.max(signals, 1)).toFixed(3)} reads per signal), ` +
      `settled ${(performance.now() - settleStart - 200).toFixed(0)} ms after the sync, peak RSS ${peak()} MB`,
  );
  root.unmount();
  await store.close();
});
