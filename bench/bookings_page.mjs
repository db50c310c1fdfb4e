/* global window, document, requestAnimationFrame, HTMLInputElement */
// In Chromium, a project of 20,000 bookings in 50 apartments with 50,000 movements and 5,000
// travellers (bench/season-project.mjs): the bookings page from the hash change to its first
// painted rows, against the same with 100 bookings in the same run, with the longest task of
// each load, and a search keystroke to the painted list (median and 95th percentile). Figures
// only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { timeToPaintWithLongestTask } from './page-timing.mjs';
import { inOwnBrowser, openSeasonProject, ratioLine } from './season-project.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const fmt = (xs) =>
  `median ${pct(xs, 50).toFixed(0)} ms, p95 ${pct(xs, 95).toFixed(0)} ms (min ${sorted(xs)[0].toFixed(0)}, max ${sorted(xs).at(-1).toFixed(0)}, ${xs.length} samples)`;

/** The page's loads, from the home page to its first painted rows, over a season of `bookings`. */
async function pageLoads(page, bookings) {
  await openSeasonProject(page, server.url, bookings, '#/');
  const loads = [];
  const longestTasks = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => (window.location.hash = '/'));
    await page.locator('main [data-page="Dashboard"]').waitFor({ timeout: 60_000 });
    const { ms, longest } = await timeToPaintWithLongestTask(
      page,
      () => (window.location.hash = '/bookings'),
      () => document.querySelectorAll('[data-testid="booking-row"]').length > 0,
    );
    loads.push(ms);
    longestTasks.push(longest);
  }
  return Object.assign(loads, { longestTasks });
}

const server = await serve();
const anchor = await inOwnBrowser((page) => pageLoads(page, 100));
const browser = await launch();
try {
  const { page } = await browser.newPage();
  const loads = await pageLoads(page, 20_000);
  const total = await page.getByRole('list', { name: 'Reservas' }).getAttribute('data-total');
  console.log(`bookings page, ${total} listed rows, hash change to painted first rows: ${fmt(loads)}`);
  console.log(`bookings page, first visit after the open: ${ratioLine(loads[0], anchor[0])} (bound ≤ 2×)`);
  console.log(`bookings page, first row painted: ${ratioLine(pct(loads, 50), pct(anchor, 50))}`);
  console.log(
    `bookings page, later visits: ${ratioLine(pct(loads.slice(1), 50), pct(anchor.slice(1), 50))} (bound ≤ 1.5×)`,
  );
  const tasks = (xs) => xs.longestTasks.map((x) => x.toFixed(0)).join(', ');
  console.log(
    `bookings page, longest task of each load (first visit first): ${tasks(loads)} ms (100 bookings: ${tasks(anchor)} ms; bound ≤ 200 ms)`,
  );

  const keys = [];
  const word = 'Huésped 1234';
  for (let run = 0; run < RUNS; run++) {
    for (let n = 1; n <= word.length * 2; n++) {
      const value = n <= word.length ? word.slice(0, n) : word.slice(0, word.length * 2 - n);
      keys.push(
        await page.evaluate(
          (text) =>
            new Promise((resolve) => {
              const input = document.querySelector('input[aria-label="Buscar"]');
              const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
              const t0 = performance.now();
              setter.call(input, text);
              input.dispatchEvent(new Event('input', { bubbles: true }));
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
            }),
          value,
        ),
      );
    }
  }
  console.log(`bookings search over ${total} rows, keystroke to painted list: ${fmt(keys)}`);
} finally {
  await browser.close();
  await server.close();
}
