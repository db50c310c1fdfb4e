/* global window, document, indexedDB */
// In Chromium, the open of a saved project of 50 apartments, each with a channel connection
// (so the scheduler's first pass runs as the project opens), filled as the dashboard bench
// fills it — 20,000 bookings, 50,000 movements (a fifth of them stays), 5,000 travellers —
// and the same project with 100 bookings (movements and travellers in the same ratio):
// from the page load until its first page answers, against a blank page of the same server,
// and the longest task the page ran until then and in the 15 s after the load, and when the
// page was quiet again (its last long task ended); and a project of
// 50 MB (BENCH_MB) of photos: its open, and the longest task of a save beside that of the save's
// export alone, and that of the store's open of it alone. Figures only.
// Alone: node bench/project_open.mjs (after npm run build); BENCH_RUNS=1 for a quick look.
import initSqlJs from 'sql.js';
import { launch, serve } from '../tests/e2e/browser.mjs';
import { mb } from './large-project.mjs';
import { median } from './page-timing.mjs';
import { fillSeason, newProjectRecord, writeStoredRecord } from './season-project.mjs';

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

/** About `megabytes` MB of photos in the media table: Base64 of bytes that do not repeat. */
function addMedia(db, megabytes) {
  const row = 64 * 1024;
  const raw = Buffer.alloc((row / 4) * 3);
  db.run('BEGIN');
  for (let i = 0; i < (megabytes * 1024 * 1024) / row; i++) {
    for (let j = 0; j < raw.length; j++) raw[j] = (i * 131 + j * 7 + (j >> 5) * 13) & 0xff;
    db.run('INSERT INTO media_assets (id, filename, data_base64) VALUES (?, ?, ?)', [
      `open-m${i}`,
      `m${i}.jpg`,
      `data:image/jpeg;base64,${raw.toString('base64')}`,
    ]);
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
/** The longest task that ran while [from, to] (page times) lasted. */
const longestWithin = (tasks, from, to) =>
  Math.max(0, ...tasks.filter(([start, d]) => start + d > from && start < to).map(([, d]) => d));

/**
 * In the page: runs `work` (the open project's save, or its export alone) and gives its time
 * and the page's longest task while it ran, once the observer has reported every task.
 */
async function timedInPage(page, work) {
  const [from, to] = await page.evaluate(async (body) => {
    const run = new Function(`return (${body})();`);
    // from a task of the page's own: what runs inside the driver's evaluation is no task the
    // observer reports
    return new Promise((resolve, reject) =>
      setTimeout(() => {
        const t = performance.now();
        run().then(() => resolve([t, performance.now()]), reject);
      }, 0),
    );
  }, work.toString());
  // the observer reports a task after it has ended, in a task of its own
  await page.waitForFunction((end) => performance.now() > end + 250, to);
  return { ms: to - from, longest: longestWithin(await page.evaluate(() => window.__tasks), from, to) };
}

/**
 * In the page: the open project's database loaded into a store of its own (the store's open
 * alone: file image, upgrade checks, family steps), then closed; its time and longest task.
 */
async function loadInPage(page) {
  await page.evaluate(async () => {
    window.__bytes = await window.projectManager.getStore().export();
  });
  const load = await timedInPage(page, () => {
    const Store = window.projectManager.getStore().constructor;
    const store = new Store();
    return store.load(window.__bytes).then(() => store.close());
  });
  await page.evaluate(() => delete window.__bytes);
  return load;
}

const server = await serve();
const browser = await launch();
try {
  await browser.context.addInitScript(LONG_TASKS);
  const { page } = await browser.newPage();
  const template = await newProjectRecord(page, server.url);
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
    const settles = [];
    const busy = [];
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
      // quiet once its last long task has ended (the scheduler's first pass, the pages' re-reads)
      const later = tasks.filter(([start, d]) => start + d > answered);
      settles.push(Math.max(0, ...later.map(([start, d]) => start + d - answered)));
      busy.push(later.reduce((sum, [, d]) => sum + d, 0));
    }
    const load = await loadInPage(page);
    const exported = await timedInPage(page, () => window.projectManager.getStore().export());
    figures[bookings] = {
      open: median(opens),
      untilOpen: Math.max(...untilOpen),
      longest: Math.max(...after),
      settle: median(settles),
      busy: median(busy),
      loadLongest: load.longest,
      exportLongest: exported.longest,
    };
  }
  // A project of 50 MB (the 100 bookings' season and photos): its open, the longest task of a
  // save after it, and of the save's own export of the database, the save's floor.
  const BIG_MB = Number(process.env.BENCH_MB ?? 50);
  const bigDb = new SQL.Database(Buffer.from(template.data, 'base64'));
  fill(bigDb, 100);
  addMedia(bigDb, BIG_MB);
  const bigBytes = bigDb.export();
  bigDb.close();
  const bigData = Buffer.from(bigBytes).toString('base64');
  const big = { opens: [], untilOpen: [], saves: [], saveLongest: [], exportLongest: [], loadLongest: [] };
  for (let i = 0; i < RUNS; i++) {
    await page.goto(`${server.url}version.json`);
    await page.evaluate(writeStoredRecord, { ...template, data: bigData });
    const t = Date.now();
    await page.goto(`${server.url}#/travelers`);
    await page.locator('main [data-page="Travelers"]').waitFor({ timeout: 600_000 });
    big.opens.push(Date.now() - t);
    const answered = await page.evaluate(() => performance.now());
    big.untilOpen.push(longest(await page.evaluate(() => window.__tasks), answered));
    // the open's own first save is done before the one measured
    await page
      .locator('[data-testid="save-badge"][data-state="saved"]')
      .first()
      .waitFor({ timeout: 600_000 });
    const save = await timedInPage(page, () => window.projectManager.saveProject());
    big.saves.push(save.ms);
    big.saveLongest.push(save.longest);
    const exported = await timedInPage(page, () => window.projectManager.getStore().export());
    big.exportLongest.push(exported.longest);
    big.loadLongest.push((await loadInPage(page)).longest);
  }
  figures.big = {
    open: median(big.opens),
    untilOpen: Math.max(...big.untilOpen),
    save: median(big.saves),
    saveLongest: median(big.saveLongest),
    exportLongest: median(big.exportLongest),
    loadLongest: median(big.loadLongest),
  };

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
  console.log(
    `settle after the open on Viajeros (until its last long task ends, within 15 s of its first page): 100 bookings ${small.settle.toFixed(0)} ms, 20,000 bookings ${large.settle.toFixed(0)} ms (goal ≤ 3000; long tasks ${large.busy.toFixed(0)} ms in all, the longest ${large.longest.toFixed(0)} ms, goal ≤ 200)`,
  );
  const loadLine = (f) =>
    `${f.loadLongest.toFixed(0)} ms (${(f.loadLongest / Math.max(1, f.exportLongest)).toFixed(2)}× the longest of an export of it, ${f.exportLongest.toFixed(0)} ms)`;
  console.log(
    `longest task of the store's open alone (its database loaded into a store of its own): 20,000 bookings ${loadLine(large)}`,
  );
  const b = figures.big;
  console.log(
    `project of ${mb(bigBytes.length)} MB (100 bookings and photos): open ${b.open} ms (${(b.open / start).toFixed(2)}× the app's start with no project, ${(b.open / small.open).toFixed(2)}× the 100 bookings' open), longest task until its first page answers ${b.untilOpen.toFixed(0)} ms; a save ${b.save.toFixed(0)} ms, its longest task ${b.saveLongest.toFixed(0)} ms (${(b.saveLongest / b.exportLongest).toFixed(2)}× the longest of the save's export alone, ${b.exportLongest.toFixed(0)} ms); the store's open alone ${b.loadLongest.toFixed(0)} ms (${(b.loadLongest / b.exportLongest).toFixed(2)}× that export's)`,
  );
} finally {
  await browser.close();
  await server.close();
}
