/* global window */
// In Chromium, the data tools page restoring a JSON data file of 100,000 bookings (written as
// the data export writes them) into a new project, and refusing one whose guest name is
// 20 MiB: the time to the result toast and the longest task the page ran meanwhile, against
// the bound of 200 ms. Figures only; nothing is asserted.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serve } from '../tests/e2e/browser.mjs';

const BOOKINGS = 100_000;
const day = (n) => new Date(Date.UTC(2024, 0, 1) + n * 86_400_000).toISOString().slice(0, 10);

function dataFile(bookings) {
  const rows = Array.from({ length: bookings }, (_, i) => ({
    id: `b${i}`,
    property_id: 'bench-p',
    apartment_id: `a${i % 50}`,
    check_in: day(i % 1400),
    check_out: day((i % 1400) + 2 + (i % 5)),
    status: i % 9 === 0 ? 'pending' : 'confirmed',
    total_price: 100 + (i % 400),
    guests: 2,
    source: ['manual', 'AIRBNB', 'BOOKING', 'DIRECT_WEB'][i % 4],
    guest_name: `Huésped ${i}`,
    created_at: 1_700_000_000_000 + i,
    event_kind: 'BOOKING',
    event_state: 'confirmed',
    conflict_detected: 0,
    needs_details: 0,
  }));
  const travelers = Array.from({ length: bookings / 4 }, (_, i) => ({ id: `t${i}`, nombre: `Nombre${i}` }));
  return JSON.stringify(
    {
      app_version: '2.0.0',
      schema_version: 2,
      exported_at: new Date().toISOString(),
      type: 'DATA_ONLY',
      travelers,
      bookings: rows,
    },
    null,
    2,
  );
}

/** Chooses `path` in the data restore and waits for the toast matching `done`: { ms, longest }. */
async function restore(page, path, done) {
  await page.evaluate(() => {
    window.__longest = 0;
    window.__seen?.disconnect();
    window.__seen = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longest = Math.max(window.__longest, e.duration);
    });
    window.__seen.observe({ type: 'longtask' });
    window.__t0 = performance.now();
  });
  await page.locator('[data-tool="restore-data"]').setInputFiles(path);
  await page.locator('[data-sonner-toast]').filter({ hasText: done }).first().waitFor({ timeout: 600_000 });
  return page.evaluate(() => {
    for (const e of window.__seen.takeRecords()) window.__longest = Math.max(window.__longest, e.duration);
    return { ms: performance.now() - window.__t0, longest: window.__longest };
  });
}

const dir = mkdtempSync(join(tmpdir(), 'json-import-bench-'));
const server = await serve();
const browser = await launch();
try {
  const big = join(dir, 'datos.json');
  const text = dataFile(BOOKINGS);
  writeFileSync(big, text);
  const long = join(dir, 'largo.json');
  writeFileSync(
    long,
    JSON.stringify({
      schema_version: 2,
      bookings: [
        {
          id: 'x',
          check_in: '2026-03-01',
          check_out: '2026-03-02',
          guest_name: 'x'.repeat(20 * 1024 * 1024),
        },
      ],
    }),
  );
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(() => (window.location.hash = '/importers'));
  await page.getByRole('tab', { name: 'Backup' }).click();

  const refused = await restore(page, long, 'es demasiado largo');
  console.log(
    `json restore, a 20 MiB guest name refused: ${refused.ms.toFixed(0)} ms, longest task ${refused.longest.toFixed(0)} ms (bound ≤ 200 ms)`,
  );
  const r = await restore(page, big, 'Restauración completada');
  const count = await page.evaluate(
    async () => (await window.projectManager.getStore().query('SELECT COUNT(*) AS c FROM bookings'))[0].c,
  );
  console.log(
    `json restore, ${BOOKINGS.toLocaleString('en')} bookings (${(Buffer.byteLength(text) / 1048576).toFixed(0)} MB): ${r.ms.toFixed(0)} ms to the result, longest task ${r.longest.toFixed(0)} ms (bound ≤ 200 ms), ${count} bookings in the project`,
  );
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
