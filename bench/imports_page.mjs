/* global window, requestAnimationFrame */
// The financial import of 100,000 lines against 20,000 bookings in Chromium, from the file
// choice to the summary: total time and the longest main-thread stall (long tasks and the
// longest gap between two painted frames) while it runs. Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { bookingRows, financialCsv } from './import-files.mjs';

const LINES = Number(process.env.BENCH_IMPORT_LINES ?? 100_000);
const BOOKINGS = Number(process.env.BENCH_IMPORT_BOOKINGS ?? 20_000);

const server = await serve();
const browser = await launch();
// a page of its own: the test kit's console listener would ship every log line out of the page
const page = await browser.context.newPage();
page.setDefaultTimeout(900_000);
await page.goto(server.url);
await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
await page.locator('main [data-page]').waitFor();

await page.evaluate(async (rows) => {
  const store = window.projectManager.getStore();
  await store.saveProperty({ id: 'P', name: 'Casa' });
  for (let a = 0; a < 50; a++)
    await store.saveApartment({ id: `a${a}`, property_id: 'P', name: `Apto ${a}` });
  await store.transaction((tx) => {
    for (const b of rows)
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, guest_name, booking_key, source)
         VALUES (?, 'P', ?, ?, ?, 'confirmed', ?, ?, 'Airbnb')`,
        [b.id, b.apartment_id, b.check_in, b.check_out, b.guest_name, b.booking_key],
      );
  });
}, bookingRows(BOOKINGS));

await page.evaluate(() => (window.location.hash = '/importers'));
await page.locator('main [data-page="Importers"]').waitFor();
await page.evaluate(() => {
  const watch = { longest: 0, frameGap: 0, running: true, long: [] };
  window.__watch = watch;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (!watch.running) continue;
      watch.longest = Math.max(watch.longest, e.duration);
      if (e.duration > 100) watch.long.push([Math.round(e.startTime), Math.round(e.duration)]);
    }
  }).observe({ type: 'longtask' });
  let last = performance.now();
  const frame = (t) => {
    if (!watch.running) return;
    watch.frameGap = Math.max(watch.frameGap, t - last);
    last = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
});

const text = financialCsv(LINES, BOOKINGS);
const t0 = Date.now();
await page
  .locator('[data-tool="financial"]')
  .setInputFiles({ name: 'grande.csv', mimeType: 'text/csv', buffer: Buffer.from(text) });
await page.locator('[data-terminal]').getByText('Resumen: OK:').waitFor();
const total = Date.now() - t0;
const summary = await page.locator('[data-terminal]').getByText('Resumen: OK:').innerText();
// the project save that follows a run is the project's own cost; the figures stop here
const watch = await page.evaluate(() => {
  window.__watch.running = false;
  return window.__watch;
});
process.stdout.write(
  `imports chromium: ${LINES} lines against ${BOOKINGS} bookings: ${total} ms to the summary (${summary.replace(/^[\d:]+: /, '')});` +
    ` longest long task ${watch.longest.toFixed(0)} ms, longest gap between frames ${watch.frameGap.toFixed(0)} ms\n`,
);
if (process.env.BENCH_IMPORT_TASKS)
  process.stdout.write(`  long tasks [start, ms]: ${JSON.stringify(watch.long)}\n`);
await browser.close();
process.exit(0);
