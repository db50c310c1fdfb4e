/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { startPublicWorkerStub } from '../tests/lib/public-worker-stub.mjs';
import { SQLiteStore } from '../web/store';
import { PublicSiteService, publishAvailability } from '../web/website';

const line = (text: string) => process.stdout.write(`website ${text}\n`);
const heapMb = () => (process.memoryUsage().heapUsed / 1048576).toFixed(0);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const DAY = 86_400_000;
const dayText = (n: number) => new Date(Date.UTC(2026, 0, 1) + n * DAY).toISOString().slice(0, 10);
const today = () => Math.floor(Date.now() / DAY);

/** One property of `apartments` apartments with `bookings` stays spread over the next two years. */
async function project(apartments: number, bookings: number): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  const start = today() - Math.floor(Date.UTC(2026, 0, 1) / DAY);
  await store.saveProperty({ id: 'prop', name: 'Bench', public_token: 'f'.repeat(48), max_range_days: 730 });
  await store.transaction((tx) => {
    for (let a = 0; a < apartments; a++)
      tx.executeWithParams(
        "INSERT INTO apartments (id, property_id, name, project_id, is_active, public_base_price) VALUES (?, 'prop', ?, 'bench', 1, 90)",
        [`apt${a}`, `Apartamento ${a}`],
      );
    for (let i = 0; i < bookings; i++) {
      const from = start + ((i * 7) % 720);
      tx.executeWithParams(
        "INSERT INTO bookings (id, project_id, property_id, apartment_id, check_in, check_out, status, guest_name) VALUES (?, 'bench', 'prop', ?, ?, ?, ?, 'Huésped')",
        [
          `b${i}`,
          `apt${i % apartments}`,
          dayText(from),
          dayText(from + 2 + (i % 5)),
          i % 15 ? 'confirmed' : 'cancelled',
        ],
      );
    }
  });
  return store;
}

test('publishAvailability: 100 apartments × 730 days, 20,000 bookings', async () => {
  const store = await project(100, 20_000);
  const stub = await startPublicWorkerStub({ adminKey: 'bench-key' });
  try {
    const property = (await store.getProperties())[0]!;
    const heapBefore = heapMb();
    const t0 = performance.now();
    const result = await publishAvailability(property, stub.url, 'bench-key', { store });
    const ms = performance.now() - t0;
    const body = stub.publishes()[0]?.body.length ?? 0;
    line(
      `publishAvailability 100 apartments x 730 days, 20000 bookings: ${ms.toFixed(0)} ms, ok ${result.ok}, ` +
        `body ${(body / 1048576).toFixed(1)} MB, heap ${heapBefore} -> ${heapMb()} MB, peak RSS ${peak()} MB`,
    );
  } finally {
    await stub.close();
  }
});

test('buildPublicAvailability over 10,000 bookings', async () => {
  const store = await project(50, 10_000);
  const site = new PublicSiteService(() => store);
  await site.buildPublicAvailability('prop', 365);
  const t0 = performance.now();
  const map = await site.buildPublicAvailability('prop', 365);
  const nights = Object.values(map).reduce((n, m) => n + Object.keys(m).length, 0);
  line(
    `buildPublicAvailability 50 apartments, 10000 bookings, 365 days: ${(performance.now() - t0).toFixed(0)} ms, ` +
      `${nights} blocked nights, peak RSS ${peak()} MB`,
  );
});

test('getAllMediaAssets over 50 MB of images', async () => {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  const payload = Buffer.alloc(500 * 1024, 7).toString('base64'); // ~667 KB of text each
  const count = Math.ceil((50 * 1048576) / payload.length);
  for (let i = 0; i < count; i++)
    await store.saveMedia({
      id: `m${i}`,
      site_id: `apt${i % 10}`,
      filename: `f${i}.jpg`,
      mime_type: 'image/jpeg',
      data_base64: payload,
      created_at: i,
    });
  const t0 = performance.now();
  const rows = await store.getAllMediaAssets();
  const mb = rows.reduce((n, r) => n + String(r.data_base64).length, 0) / 1048576;
  line(
    `getAllMediaAssets ${rows.length} images, ${mb.toFixed(0)} MB: ${(performance.now() - t0).toFixed(0)} ms, ` +
      `heap ${heapMb()} MB, peak RSS ${peak()} MB`,
  );
});
