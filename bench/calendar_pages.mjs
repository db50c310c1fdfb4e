/* global window, document, requestAnimationFrame */
// The calendar in Chromium over 20,000 bookings in 50 apartments, 50,000 movements and 5,000
// travellers (bench/season-project.mjs), and over 100 bookings (the anchor) in the same run:
// from the navigation to the first painted bars of the month view (all the bars the window
// shows are drawn with that paint; the lanes below it follow), and from "Año" to the
// coloured days of the year view. Figures only; nothing is asserted.
import { serve } from '../tests/e2e/browser.mjs';
import { median, timeToPaintWithLongestTask } from './page-timing.mjs';
import { inOwnBrowser, openSeasonProject, ratioLine } from './season-project.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

/** Navigation to the month's bars and "Año" to the year's days, over a season of `bookings`. */
async function calendarLoads(page, bookings) {
  await openSeasonProject(page, server.url, bookings, '#/');
  const month = [];
  const year = [];
  const longestTasks = [];
  for (let r = 0; r < RUNS; r++) {
    await page.evaluate(() => (window.location.hash = '/'));
    await page.locator('main [data-page="Dashboard"]').waitFor();
    const { ms, longest } = await timeToPaintWithLongestTask(
      page,
      () => (window.location.hash = '/calendar'),
      () => document.querySelectorAll('[data-testid="calendar-bar"]').length > 0,
    );
    month.push(Math.round(ms));
    longestTasks.push(Math.round(longest));
    // the bars drawn with that first paint, then the whole month (the lanes below the window
    // are drawn in the frames after it)
    const first = await page.locator('[data-testid="calendar-bar"]').count();
    await page.locator('[data-testid="month-view"][data-drawn="all"]').waitFor();
    const bars = await page.locator('[data-testid="calendar-bar"]').count();
    const t1 = Date.now();
    await page.getByRole('group', { name: 'Vista' }).getByRole('button', { name: 'Año' }).click();
    // the anchor's stays cover a hundred days around today, the season's the whole year
    await page.waitForFunction(
      (least) => document.querySelectorAll('[data-testid="year-day"][data-color]').length > least,
      bookings > 1_000 ? 300 : 30,
      {
        timeout: 120000,
        polling: 'raf',
      },
    );
    await page.evaluate(painted);
    year.push(Date.now() - t1);
    if (r === 0)
      console.log(
        `calendar pages: month view draws ${bars} segments of ${bookings} bookings (${first} with its first paint)`,
      );
  }
  return { month, year, longestTasks };
}

const server = await serve();
try {
  const anchor = await inOwnBrowser((page) => calendarLoads(page, 100));
  const { month, year, longestTasks } = await inOwnBrowser((page) => calendarLoads(page, 20_000));
  console.log(
    `calendar pages: navigation to painted month bars, 20000 bookings in 50 apartments, 50000 movements, 5000 travellers: median ${median(month)} ms (runs ${month.join(', ')}; 100 bookings: ${anchor.month.join(', ')})`,
  );
  console.log(`calendar, month painted: ${ratioLine(median(month), median(anchor.month))}`);
  console.log(`calendar, first visit after the open: ${ratioLine(month[0], anchor.month[0])} (bound ≤ 2×)`);
  console.log(
    `calendar, later visits: ${ratioLine(median(month.slice(1)), median(anchor.month.slice(1)))} (bound ≤ 1.5×)`,
  );
  console.log(
    `calendar, longest task of each month load (first visit first): ${longestTasks.join(', ')} ms (100 bookings: ${anchor.longestTasks.join(', ')} ms; bound ≤ 200 ms)`,
  );
  console.log(
    `calendar pages: "Año" to painted year days: median ${median(year)} ms (runs ${year.join(', ')}; 100 bookings: ${anchor.year.join(', ')})`,
  );
} finally {
  await server.close();
}
