// The real desktop window under the X display in $DISPLAY, as ratios to their anchors:
//  - start-up of the app (the test host over the app's own assets) from process start to the
//    welcome card (no workspace remembered) and to the drawn layout of the remembered
//    workspace, beside a blank page in a web context of the app's own kind (persistent
//    website data manager, custom scheme) built here; a plain about:blank view for reference;
//  - the page's save of the open workspace as the Guardar button runs it (export, Base64,
//    bridge, the host's decode and atomic write), of a small and a large database, and its
//    open of the large one, beside cp + sync of the same file; the same save started 2 s after
//    the layout of the large workspace appeared (what it waits behind at start-up);
//  - the longest the window leaves a probe of the page unanswered while the large save runs,
//    beside the save's own length (the later probes' longest wait is the time the command
//    holds the window's main thread);
//  - the sync of each large feed (bench/channel-feeds.mjs) from the channel manager page, with
//    the longest the page's own timer waited, then a save of the grown workspace and the
//    channel manager's general view over every booking.
// Medians of a few runs; figures only, nothing is asserted.
//   bash bench/desktop_window.sh            (alone: starts its own Xvfb display)
//   node bench/desktop_window.mjs <build-dir>   (under an X display)
// BENCH_RUNS, BENCH_STARTUP_MB, BENCH_SMALL_MB, BENCH_LARGE_MB and BENCH_FEED_PAGE_SIZE change
// the runs and sizes; BENCH_WINDOW_FEEDS_ONLY=1 runs the feeds alone (BENCH_FEED_SHAPE one of
// them), BENCH_WINDOW_OPEN_ONLY=1 the open of a BENCH_OPEN_MB workspace and its save in parts alone;
// BENCH_FEED_TRACE=1 prints what the page ran in the longest waits after a feed's sync (with
// BENCH_FEED_SETTLE_MS): its timer, frame and message callbacks, store calls, saves and signals.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import initSqlJs from 'sql.js';
import { startChannelWorkerStub } from '../tests/lib/channel-worker-stub.mjs';
import { hostEnv } from '../tests/lib/host-env.mjs';
import { FEED_SHAPES, channelFeed, seedFeedApartment } from './channel-feeds.mjs';

const [buildDir] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const MB = 1024 * 1024;
const STARTUP_MB = Number(process.env.BENCH_STARTUP_MB ?? 2);
const SMALL_MB = Number(process.env.BENCH_SMALL_MB ?? 0.5);
const LARGE_MB = Number(process.env.BENCH_LARGE_MB ?? 50);
const FEED_SIZE = Number(process.env.BENCH_FEED_PAGE_SIZE ?? 50_000);
const FEED_ONLY = process.env.BENCH_WINDOW_FEEDS_ONLY === '1';
const OPEN_ONLY = process.env.BENCH_WINDOW_OPEN_ONLY === '1';
const OPEN_MB = Number(process.env.BENCH_OPEN_MB ?? 70);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-bench-window-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const home = path.join(work, 'home');
// A home whose app never chose a workspace: it starts on the welcome card.
const welcomeHome = path.join(work, 'home-welcome');
fs.mkdirSync(welcomeHome, { recursive: true });
const folder = path.join(home, 'Trabajo');
fs.mkdirSync(folder, { recursive: true });
const database = path.join(folder, 'database.sqlite');

function compileBlankPage() {
  const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], {
    encoding: 'utf8',
  });
  if (flags.status !== 0) throw new Error(`pkg-config: ${flags.stderr}`);
  const out = path.join(work, 'blank-page');
  const cc = spawnSync(
    'cc',
    ['-O2', path.join(here, 'window/blank-page.c'), '-o', out, ...flags.stdout.trim().split(/\s+/)],
    {
      encoding: 'utf8',
    },
  );
  if (cc.status !== 0) throw new Error(`cc: ${cc.stderr}`);
  return out;
}

// Runs the process to its end; resolves its standard output and the wall clock it started at.
function timed(file, args, timeoutMs, inHome = home) {
  return new Promise((resolve, reject) => {
    const started = performance.timeOrigin + performance.now();
    const child = spawn(file, args, { env: hostEnv(inHome), stdio: ['ignore', 'pipe', 'pipe'] });
    const killer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('close', (status) => {
      clearTimeout(killer);
      resolve({ started, stdout, stderr, status });
    });
  });
}

// One page script in the app; resolves its value and the wall clock the process started at.
async function runScript(
  name,
  { answers = [], close = 0, vars = {}, code = {}, timeout = 120, inHome = home, hostArgs = [] } = {},
) {
  const prelude = fs.readFileSync(path.join(here, 'window/prelude.js'), 'utf8');
  let source = fs.readFileSync(path.join(here, 'window', name), 'utf8').replace('@PRELUDE@', () => prelude);
  for (const [key, value] of Object.entries(vars))
    source = source.replaceAll(`@${key}@`, JSON.stringify(value));
  // functions the script runs, by their source
  for (const [key, fn] of Object.entries(code)) source = source.replaceAll(`@${key}@`, () => fn.toString());
  const script = path.join(work, name);
  const answersFile = path.join(work, 'answers.json');
  fs.writeFileSync(script, source);
  fs.writeFileSync(answersFile, JSON.stringify(answers));
  const args = ['--test-script', script, '--test-answers', answersFile, '--test-timeout', String(timeout)];
  if (close) args.push('--test-close', String(close));
  args.push(...hostArgs);
  const r = await timed(host, args, (timeout + 30) * 1000, inHome);
  const line = r.stdout.split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  const report = line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
  if (!report?.ok)
    throw new Error(
      `${name}: ${report ? report.error : `no report (status ${r.status})`}\n${r.stderr.slice(-800)}`,
    );
  return { value: report.value, started: r.started };
}

// Fills the workspace database to about `mb` MiB with bookings of long descriptions.
async function fillDatabase(mb) {
  const SQL = await initSqlJs();
  const db = new SQL.Database(fs.readFileSync(database));
  // The filler of an earlier size goes, and its pages with it: a smaller size starts small.
  db.run("DELETE FROM bookings WHERE id LIKE 'banco-%'");
  db.run('VACUUM');
  const row = 'Descripción de la reserva con notas del huésped. '.repeat(40);
  const insert = db.prepare(
    'INSERT INTO bookings (id, check_in, check_out, status, guest_name, raw_description) VALUES (?, ?, ?, ?, ?, ?)',
  );
  const size = () =>
    db.exec('PRAGMA page_count')[0].values[0][0] * db.exec('PRAGMA page_size')[0].values[0][0];
  db.run('BEGIN');
  for (let i = 0; size() < mb * MB;)
    for (const end = i + 100; i < end; i++)
      insert.run([`banco-${i}`, '2025-07-01', '2025-07-08', 'confirmed', `Huésped ${i}`, `${i} ${row}`]);
  db.run('COMMIT');
  insert.free();
  const bytes = db.export();
  db.close();
  fs.writeFileSync(database, bytes);
  return bytes.length;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');
const msText = (v) => `${Math.round(v)} ms`;

async function blankStart(blank, kind) {
  const r = await timed(blank, kind === 'plain' ? ['--plain'] : [], 60000);
  const at = Number(r.stdout.trim()) / 1000;
  if (!at) throw new Error(`blank page: no time (status ${r.status})\n${r.stderr.slice(-400)}`);
  return at - r.started;
}

async function appStart() {
  const { value, started } = await runScript('layout.js', { timeout: 60 });
  if (value.error) throw new Error(`the workspace did not open: ${value.error}`);
  if (value.early) console.log('   (the layout was there before the page had loaded: figure too high)');
  return value.at - started;
}

async function welcomeStart() {
  const { value, started } = await runScript('welcome.js', { timeout: 60, inHome: welcomeHome });
  return value.at - started;
}

function cpSync() {
  const copy = path.join(work, 'copy.sqlite');
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    fs.rmSync(copy, { force: true });
    spawnSync('sync');
    const t = performance.now();
    const r = spawnSync('sh', ['-c', 'cp "$0" "$1" && sync "$1"', database, copy]);
    times.push(performance.now() - t);
    if (r.status !== 0) throw new Error('cp + sync failed');
  }
  fs.rmSync(copy, { force: true });
  return median(times);
}

const row = (label, ms, anchorMs) =>
  console.log(
    `  ${label.padEnd(34)} ${msText(ms).padStart(9)}${anchorMs ? `   ratio ${ratio(ms, anchorMs)}` : ''}`,
  );
const runs = (xs) => `(runs ${xs.map(Math.round).join(', ')})`;

// The sync of each large feed from the channel manager page, each in a workspace of its own.
async function feedSyncs() {
  const stub = await startChannelWorkerStub();
  try {
    console.log(`\nsync of a feed of ${FEED_SIZE.toLocaleString('en')} events from the channel manager page`);
    for (const shape of FEED_SHAPES.filter(
      (s) => !process.env.BENCH_FEED_SHAPE || s === process.env.BENCH_FEED_SHAPE,
    )) {
      stub.setFeed(shape, channelFeed(FEED_SIZE, shape));
      const feedHome = path.join(work, `home-feed-${shape}`);
      const feedFolder = path.join(feedHome, 'Trabajo');
      fs.mkdirSync(feedFolder, { recursive: true });
      await runScript('setup.js', { answers: [feedFolder], close: 1, inHome: feedHome });
      const { value } = await runScript('feed-sync.js', {
        vars: {
          URL: stub.feedUrl(shape),
          OWN: shape === 'blocks' ? 5000 : 0,
          SETTLE: Number(process.env.BENCH_FEED_SETTLE_MS ?? 0),
          TRACE: process.env.BENCH_FEED_TRACE === '1',
        },
        code: { SEED: seedFeedApartment },
        timeout: 3600,
        inHome: feedHome,
      });
      console.log(
        `  ${shape}: ${(value.ms / 1000).toFixed(1)} s, longest wait of the page ${Math.round(value.longest)} ms (goal ≤ 200); ` +
          `${value.stored} feed bookings stored; the card says "${value.card}"`,
      );
      console.log(
        `    then a save as Guardar runs it of the ${value.save.mb.toFixed(1)} MiB workspace: ${msText(value.save.ms)}, ` +
          `longest wait of the page ${msText(value.save.longest)} (goal ≤ 200; the longest at ${JSON.stringify(value.save.top)})`,
      );
      console.log(
        `    the same save again at once: ${msText(value.again.ms)}, longest wait ${msText(value.again.longest)}; ` +
          `after 10 s idle: ${msText(value.idle.ms)}, longest wait ${msText(value.idle.longest)}`,
      );
      if (value.settle.ms)
        console.log(
          `    (before the first save, ${value.settle.ms} ms with nothing started: longest wait ${msText(value.settle.longest)}, at ${JSON.stringify(value.settle.top)})`,
        );
      if (value.settle.inside)
        for (const [i, inside] of value.settle.inside.entries())
          console.log(
            `      in the wait at ${JSON.stringify(value.settle.top[i])}: ${JSON.stringify(inside)}`,
          );
      if (value.settle.long)
        for (const long of value.settle.long) console.log(`      long: ${JSON.stringify(long)}`);
      console.log(
        `    then the general view shown, its first 6 s: longest wait ${msText(value.general.longest)} (the longest at ${JSON.stringify(value.general.top)}); ${value.general.blocks} loose blocks listed`,
      );
      for (const [i, inside] of (value.general.inside ?? []).entries())
        console.log(
          `      in the wait at ${JSON.stringify(value.general.top[i])}: ${JSON.stringify(inside)}`,
        );
      for (const long of value.general.long ?? []) console.log(`      long: ${JSON.stringify(long)}`);
      const { value: fresh } = await runScript('fresh-save.js', { inHome: feedHome, timeout: 600 });
      console.log(
        `    the same workspace saved in a new window (no sync before it): ${msText(fresh.ms)}, longest wait ${msText(fresh.longest)} ` +
          `(the longest at ${JSON.stringify(fresh.top)})`,
      );
    }
  } finally {
    await stub.close();
  }
}

// The open of a large workspace as the start screen runs it, and its parts alone, with the
// longest wait of the page's timer in each (and where it fell: [ms into the part, ms]).
async function openWaits(mb) {
  const bytes = await fillDatabase(mb);
  const { value } = await runScript('open-waits.js', { vars: { RUNS }, timeout: 1800 });
  const { figures } = value;
  console.log(
    `\nopen of a workspace of ${(bytes / MB).toFixed(1)} MiB in the window, longest wait of the page's timer (goal ≤ 200; median of ${RUNS})`,
  );
  const line = (label, xs) => {
    const longest = xs.map((f) => f.longest);
    console.log(
      `  ${label.padEnd(40)} ${msText(median(xs.map((f) => f.ms))).padStart(9)}   longest wait ${msText(median(longest))} ` +
        `(runs ${longest.map(Math.round).join(', ')}; the longest at ${JSON.stringify(xs.map((f) => f.top[0] ?? null))})`,
    );
  };
  line('open as the start screen runs it', figures.open);
  line('  open_workspace through the bridge', figures.bridge);
  line("  the manager's open (bridge and Base64)", figures.manager);
  line("  the store's open of the bytes", figures.load);
  line('then a save as Guardar runs it', figures.save);
  console.log(`  (engine Base64: ${JSON.stringify(value.engine)})`);
}

if (FEED_ONLY) {
  await feedSyncs();
  process.exit(0);
}
// The save of a large workspace in its parts, each with the longest wait of the page's timer.
async function saveParts() {
  const { value } = await runScript('save-parts.js', { vars: { RUNS }, timeout: 1800 });
  const { figures } = value;
  console.log(
    `\nsave of the ${value.mb.toFixed(1)} MiB workspace in its parts (median of ${RUNS}; longest wait goal ≤ 200)`,
  );
  const line = (label, xs) =>
    console.log(
      `  ${label.padEnd(44)} ${msText(median(xs.map((f) => f.ms))).padStart(9)}   longest wait ${msText(median(xs.map((f) => f.longest)))} ` +
        `(runs ${xs.map((f) => Math.round(f.ms)).join(', ')} ms; waits ${xs.map((f) => Math.round(f.longest)).join(', ')})`,
    );
  line('save as Guardar runs it', figures.save);
  line("  the store's export", figures.export);
  line("  the manager's save (Base64, bridge, host)", figures.manager);
  line('  bridge and host, Base64 ready in pieces', figures.pieces);
  line('  bridge and host, Base64 ready as one text', figures.text);
}

if (OPEN_ONLY) {
  await runScript('setup.js', { answers: [folder], close: 1 });
  await openWaits(OPEN_MB);
  await saveParts();
  process.exit(0);
}

const blank = compileBlankPage();
await runScript('setup.js', { answers: [folder], close: 1 });

const small = await fillDatabase(STARTUP_MB);
const starts = { kind: [], plain: [], welcome: [], layout: [] };
// One of each first: the caches and the data folders exist before anything is counted.
await blankStart(blank, 'kind');
await blankStart(blank, 'plain');
await welcomeStart();
await appStart();
for (let i = 0; i < RUNS; i++) {
  starts.kind.push(await blankStart(blank, 'kind'));
  starts.welcome.push(await welcomeStart());
  starts.layout.push(await appStart());
  starts.plain.push(await blankStart(blank, 'plain'));
}
const kindMs = median(starts.kind);
console.log(`start-up, workspace of ${(small / MB).toFixed(1)} MiB (median of ${RUNS}, taken in turn)`);
row("blank page, the app's context kind", kindMs);
console.log(`    ${runs(starts.kind)}`);
row('to the welcome card', median(starts.welcome), kindMs);
console.log(`    ${runs(starts.welcome)}`);
row('to the layout of the workspace', median(starts.layout), kindMs);
console.log(`    ${runs(starts.layout)}`);
row('plain about:blank (reference)', median(starts.plain));
console.log(`    ${runs(starts.plain)}`);

async function pageSaves(mb, label) {
  const bytes = await fillDatabase(mb);
  const copyMs = cpSync();
  const { value } = await runScript('saves.js', { vars: { RUNS }, timeout: 900 });
  console.log(
    `\npage to disk, ${label} workspace database of ${(bytes / MB).toFixed(1)} MiB (median of ${RUNS})`,
  );
  row('cp + sync of the file', copyMs);
  row('save as Guardar runs it', value.projectSave, copyMs);
  row('  its Base64, bridge and host command', value.save, copyMs);
  row('open (disk to page bytes)', value.open, copyMs);
  console.log('  of which the bridge and the command alone, Base64 text ready:');
  row('  save_workspace', value.saveBridge, copyMs);
  row('  open_workspace', value.openBridge, copyMs);
  return copyMs;
}

await pageSaves(SMALL_MB, 'small');
const largeCopyMs = await pageSaves(LARGE_MB, 'large');

// The window's answer to the page while the large save runs (the database is still the large one).
{
  const { value } = await runScript('probe-during-save.js', {
    vars: { RUNS },
    timeout: 900,
    hostArgs: ['--test-probe'],
  });
  console.log(`\nthe window's answer to a probe during a save of the large workspace (median of ${RUNS})`);
  row('save_workspace, Base64 text ready', value.save);
  row('  first probe (behind the call)', value.first, value.save);
  row('  longest wait for a later probe', value.longest, value.save);
  console.log(
    `    (runs ${value.runs.longest.map(Math.round).join(', ')}; probes answered ${value.runs.probes.join(', ')})`,
  );
  row('a probe with nothing running', value.idle);
}

const early = [];
for (let i = 0; i < RUNS; i++) {
  const { value } = await runScript('early-save.js', { timeout: 600 });
  early.push(value.save);
}
console.log(`\nsave started 2 s after the layout of the large workspace appeared (median of ${RUNS})`);
row('save as Guardar runs it', median(early), largeCopyMs);
console.log(`    ${runs(early)}`);

await openWaits(OPEN_MB);
await saveParts();
await feedSyncs();
