/* global window, document */
// In Chromium, a project of 20,000 bookings in 50 apartments, 50,000 movements (a fifth of them
// stays) and 5,000 travellers: the home page from the hash change to every card filled, against
// the same with 100 bookings (the same shape, bench/season-project.mjs) in the same run; each
// arrival query on the open store, and one Pulse screenshot read through the bookings page
// (time and the browser's peak memory). Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { browserPss } from './browser-memory.mjs';
import { median, timeToPaintWithLongestTask } from './page-timing.mjs';
import { inOwnBrowser, openSeasonProject, ratioLine, seasonSize } from './season-project.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);

/** The home page's loads, from another page to every card filled, over a season of `bookings`. */
async function dashboardLoads(page, bookings) {
  await openSeasonProject(page, server.url, bookings);
  const travelers = String(seasonSize(bookings).travelers);
  const loads = [];
  const longestTasks = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => (window.location.hash = '/travelers'));
    await page.locator('main [data-page="Travelers"]').waitFor();
    const { ms, longest } = await timeToPaintWithLongestTask(
      page,
      () => (window.location.hash = '/'),
      new Function(
        `return document.querySelector('[data-figure="Viajeros"]')?.textContent === '${travelers}' &&
            [...document.querySelectorAll('b')].some((b) => b.textContent === 'ACTIVA');`,
      ),
    );
    loads.push(ms);
    longestTasks.push(longest);
  }
  return Object.assign(loads, { longestTasks });
}

const server = await serve();
const anchor = await inOwnBrowser((page) => dashboardLoads(page, 100));
const browser = await launch();
try {
  const { page } = await browser.newPage();
  const loads = await dashboardLoads(page, 20_000);
  console.log(
    `dashboard, 20,000 bookings / 50,000 movements / 5,000 travellers, hash change to every card filled: median ${median(loads).toFixed(0)} ms (${loads.map((x) => x.toFixed(0)).join(', ')}); 100 bookings: ${anchor.map((x) => x.toFixed(0)).join(', ')}`,
  );
  console.log(`dashboard, every card filled: ${ratioLine(median(loads), median(anchor))}`);
  console.log(`dashboard, first visit after the open: ${ratioLine(loads[0], anchor[0])} (bound ≤ 2×)`);
  console.log(
    `dashboard, later visits: ${ratioLine(median(loads.slice(1)), median(anchor.slice(1)))} (bound ≤ 1.5×)`,
  );
  const tasks = (xs) => xs.longestTasks.map((x) => x.toFixed(0)).join(', ');
  console.log(
    `dashboard, longest task of each load (first visit first): ${tasks(loads)} ms (100 bookings: ${tasks(anchor)} ms; bound ≤ 200 ms)`,
  );

  const queries = await page.evaluate(async (runs) => {
    const store = window.projectManager.getStore();
    const calls = {
      'getUpcomingArrivals(7)': () => store.getUpcomingArrivals(7, 'bench-p'),
      'getProvisionalArrivals(7)': () => store.getProvisionalArrivals(7, 'bench-p'),
      'getPendingCheckins(1)': () => store.getPendingCheckins(1, 'bench-p'),
      'getBirthdaysToday()': () => store.getBirthdaysToday('bench-p'),
    };
    const out = {};
    for (const [name, call] of Object.entries(calls)) {
      const times = [];
      let rows = 0;
      for (let i = 0; i < runs; i++) {
        const t = performance.now();
        rows = (await call()).length;
        times.push(performance.now() - t);
      }
      times.sort((a, b) => a - b);
      out[name] = { median: times[Math.floor(times.length / 2)], rows };
    }
    return out;
  }, RUNS);
  for (const [name, { median: ms, rows }] of Object.entries(queries))
    console.log(`dashboard query ${name}: median ${ms.toFixed(1)} ms, ${rows} rows`);

  // one screenshot read, cold, through the bookings page's completion dialog
  const png = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1170;
    canvas.height = 2532;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = '#111';
    ctx.font = '56px sans-serif';
    ['Reserva de Maria Lopez', 'Localizador 1234 567 890', 'Total: EUR 456,78', '2 adultos 1 niño'].forEach(
      (line, i) => ctx.fillText(line, 60, 200 + i * 160),
    );
    return canvas.toDataURL('image/png').split(',')[1];
  });
  await page.evaluate(() => (window.location.hash = '/bookings/pulse'));
  await page.getByRole('button', { name: /Completar desde Pulse/ }).click({ timeout: 60_000 });
  const idle = browserPss();
  let peak = idle;
  const sampler = setInterval(() => (peak = Math.max(peak, browserPss())), 100);
  const t = performance.now();
  await page.getByTestId('pulse-file').setInputFiles({
    name: 'pulse.png',
    mimeType: 'image/png',
    buffer: Buffer.from(png, 'base64'),
  });
  await page
    .locator('[data-sonner-toast]')
    .filter({ hasText: /OCR: Datos detectados|Error al procesar/ })
    .first()
    .waitFor({ timeout: 120_000 });
  const ms = performance.now() - t;
  clearInterval(sampler);
  const locator = await page.getByLabel('Localizador').inputValue();
  console.log(
    `pulse screenshot read 1,170 × 2,532 (cold: worker, core and "spa" data loaded): ${ms.toFixed(0)} ms, peak memory of the browser's processes (PSS) ${(peak / 1024).toFixed(0)} MB (${(idle / 1024).toFixed(0)} MB before), locator ${locator === '1234567890' ? 'read' : 'NOT read'}`,
  );
} finally {
  await browser.close();
  await server.close();
}
