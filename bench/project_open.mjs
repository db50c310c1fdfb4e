/* global window, document, indexedDB */
// In Chromium, the open of a saved project of 50 apartments, each with a channel connection
// (so the scheduler's first pass runs as the project opens), filled as the dashboard bench
// fills it — 20,000 bookings, 50,000 movements (a fifth of them stays), 5,000 travellers —
// and the same project with 100 bookings (movements and travellers in the same ratio):
// from the page load until its first page answers, against a blank page of the same server,
// and the longest task the page ran until then and in the 15 s after the load. Figures only.
// Alone: node bench/project_open.mjs (after npm run build); BENCH_RUNS=1 for a quick look.
import initSqlJs from 'sql.js';
import { launch, serve } from '../tests/e2e/browser.mjs';
import { median } from './page-timing.mjs';
import { fillSeason, readStoredRecord, writeStoredRecord } from './season-project.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const DAY = 86_400_000;
const day = (offset) => new Date(Date.now() + offset * DAY).toISOString().slice(0, 10);

/** The season of the page benches, and a channel connection with ten feed events per apartment. */
function fill(db, bookings) {
  fillSeason(db, bookings);
  db.run('BEGIN');
  for (let a = 0; a < 50; a++) {
    db.run(
      "INSERT INTO channel_connections (id, apartment_id, channel_name, ical_url, enabled, last_status, created_at) VALUES (?, ?, 'AIRBNB', ?, 1, 'OK', 0)",
      [`open-c${a}`, `a${a}`, `mock://a${a}`],
    );
    for (let e = 0; e < 10; e++)
      db.run(
        "INSERT INTO calendar_events (id, connection_id, external_uid, ical_uid, property_id, apartment_id, start_date, end_date, status, summary, event_kind, created_at, updated_at) VALUES (?, ?, ?, ?, 'bench-p', ?, ?, ?, 'confirmed', ?, 'BOOKING', 0, 0)",
        [
          `e${a}-${e}`,
          `open-c${a}`,
          `u${a}-${e}`,
          `u${a}-${e}`,
          `a${a}`,
          day(900 + e * 3),
          day(902 + e * 3),
          `Guest ${e}`,
        ],
      );
  }
  db.run('COMMIT');
}

const LONG_TASKS = () => {
  window.__tasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__tasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
};
const longest = (tasks, until = Infinity) =>
  Math.max(0, ...tasks.filter(([start]) => start < until).map(([, duration]) => duration));

const server = await serve();
const browser = await launch();
try {
  await browser.context.addInitScript(LONG_TASKS);
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(() => window.projectManager.saveProject());
  const id = await page.evaluate(() => localStorage.getItem('active_project_id'));
  const template = await page.evaluate(readStoredRecord, id);
  const SQL = await initSqlJs();
  const figures = {};
  for (const bookings of [100, 20_000]) {
    const db = new SQL.Database(Buffer.from(template.data, 'base64'));
    fill(db, bookings);
    const data = Buffer.from(db.export()).toString('base64');
    db.close();
    const opens = [];
    const untilOpen = [];
    const after = [];
    for (let i = 0; i < RUNS; i++) {
      await page.goto(`${server.url}version.json`);
      await page.evaluate(writeStoredRecord, { ...template, data });
      const t = Date.now();
      await page.goto(`${server.url}#/travelers`);
      await page.locator('main [data-page="Travelers"]').waitFor({ timeout: 600_000 });
      opens.push(Date.now() - t);
      const answered = await page.evaluate(() => performance.now());
      await page.waitForTimeout(15_000);
      const tasks = await page.evaluate(() => window.__tasks);
      untilOpen.push(longest(tasks, answered));
      after.push(longest(tasks));
    }
    figures[bookings] = {
      open: median(opens),
      untilOpen: Math.max(...untilOpen),
      longest: Math.max(...after),
    };
  }
  // Anchors, each timed from a page that is already idle: a blank document of the same
  // server, and the app itself started with no project to open and none in its library (to
  // its start screen).
  await page.goto(`${server.url}version.json`);
  await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const req = indexedDB.deleteDatabase('VarneloPersistence');
        req.onsuccess = resolve;
        req.onerror = () => reject(req.error);
      }),
  );
  const blanks = [];
  const starts = [];
  for (let i = 0; i < RUNS; i++) {
    let t = Date.now();
    await page.goto(`${server.url}version.json`);
    await page.evaluate(() => document.body.textContent.length);
    blanks.push(Date.now() - t);
    await page.evaluate(() => localStorage.clear());
    t = Date.now();
    await page.goto(server.url);
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).waitFor();
    starts.push(Date.now() - t);
    await page.goto(`${server.url}version.json`);
  }
  const blank = median(blanks);
  const start = median(starts);
  const [small, large] = [figures[100], figures[20_000]];
  console.log(
    `open of a saved project, 50 apartments with feeds, the dashboard bench's fill: 100 bookings ${small.open} ms (${(small.open / blank).toFixed(1)}× a blank page of ${blank} ms, goal ≤ 2; ${(small.open / start).toFixed(2)}× the app's start with no project, ${start} ms), 20,000 bookings ${large.open} ms (${(large.open / small.open).toFixed(2)}× the 100, goal ≤ 1.5)`,
  );
  console.log(
    `longest task until the first page answers: 100 bookings ${small.untilOpen.toFixed(0)} ms, 20,000 bookings ${large.untilOpen.toFixed(0)} ms; in the 15 s after the load: ${small.longest.toFixed(0)} ms, ${large.longest.toFixed(0)} ms (goal ≤ 200)`,
  );
} finally {
  await browser.close();
  await server.close();
}
