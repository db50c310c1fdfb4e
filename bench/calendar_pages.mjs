/* global window, document, requestAnimationFrame */
// The calendar in Chromium over 20,000 bookings in 50 apartments and 50,000 movements: from the
// navigation to the first painted bars of the month view, and from "Año" to the coloured days of
// the year view. Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { median } from './page-timing.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const BOOKINGS = 20_000;
const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

const server = await serve();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.clock.install({ time: new Date('2026-06-15T10:00:00+02:00') });
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').waitFor();
  await page.evaluate(async (n) => {
    const store = window.projectManager.getStore();
    await store.saveProperty({ id: 'p_bench', name: 'Casa' });
    for (let a = 0; a < 50; a++)
      await store.saveApartment({ id: `a${a}`, property_id: 'p_bench', name: `Apto ${a}` });
    const day = (d) => new Date(Date.UTC(2024, 0, 1 + d)).toISOString().slice(0, 10);
    await store.transaction((tx) => {
      // 400 stays per apartment over four years, back to back with a free day now and then
      for (let i = 0; i < n; i++) {
        const start = Math.floor(i / 50) * 3 + (i % 3);
        tx.executeWithParams(
          'INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, guest_name, total_price, conflict_detected) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
          [
            `b${i}`,
            'p_bench',
            `a${i % 50}`,
            day(start),
            day(start + 2),
            i % 40 ? 'confirmed' : 'cancelled',
            `Huésped ${i}`,
            200,
            i % 97 ? 0 : 1,
          ],
        );
      }
      for (let i = 0; i < 50_000; i++)
        tx.executeWithParams(
          "INSERT INTO accounting_movements (id, reservation_id, type, amount_gross, amount_net, date, created_at) VALUES (?, ?, 'income', 10, 10, ?, ?)",
          [`m${i}`, `b${i % n}`, day(i % 1460), i],
        );
    });
  }, BOOKINGS);

  const month = [];
  const year = [];
  for (let r = 0; r < RUNS; r++) {
    await page.evaluate(() => (window.location.hash = '/'));
    await page.locator('main [data-page="Dashboard"]').waitFor();
    const t0 = Date.now();
    await page.evaluate(() => (window.location.hash = '/calendar'));
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="calendar-bar"]').length > 0,
      null,
      {
        timeout: 120000,
        polling: 'raf',
      },
    );
    await page.evaluate(painted);
    month.push(Date.now() - t0);
    const bars = await page.locator('[data-testid="calendar-bar"]').count();
    const t1 = Date.now();
    await page.getByRole('group', { name: 'Vista' }).getByRole('button', { name: 'Año' }).click();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="year-day"][data-color]').length > 300,
      null,
      {
        timeout: 120000,
        polling: 'raf',
      },
    );
    await page.evaluate(painted);
    year.push(Date.now() - t1);
    if (r === 0) console.log(`calendar pages: month view draws ${bars} segments`);
  }
  console.log(
    `calendar pages: navigation to painted month bars, ${BOOKINGS} bookings in 50 apartments, 50000 movements: median ${median(month)} ms (runs ${month.join(', ')})`,
  );
  console.log(
    `calendar pages: "Año" to painted year days: median ${median(year)} ms (runs ${year.join(', ')})`,
  );
} finally {
  await browser.close();
  await server.close();
}
