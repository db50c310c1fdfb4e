// The real desktop window under the X display in $DISPLAY, as ratios to their anchors:
//  - start-up of the app (the test host over the app's own assets) from process start to the
//    drawn layout of the remembered workspace, beside a blank WebKitGTK page built here;
//  - the page's workspace save and open of a large database, beside cp + sync of the file.
// Medians of a few runs; figures only, nothing is asserted.
//   node bench/desktop_window.mjs <build-dir>
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import initSqlJs from 'sql.js';
import { hostEnv } from '../tests/lib/host-env.mjs';

const [buildDir] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const MB = 1024 * 1024;
const STARTUP_MB = Number(process.env.BENCH_STARTUP_MB ?? 2);
const LARGE_MB = Number(process.env.BENCH_LARGE_MB ?? 48);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-bench-window-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const home = path.join(work, 'home');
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
function timed(file, args, timeoutMs) {
  return new Promise((resolve, reject) => {
    const started = performance.timeOrigin + performance.now();
    const child = spawn(file, args, { env: hostEnv(home), stdio: ['ignore', 'pipe', 'pipe'] });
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
async function runScript(name, { answers = [], close = 0, vars = {}, timeout = 120 } = {}) {
  const prelude = fs.readFileSync(path.join(here, 'window/prelude.js'), 'utf8');
  let source = fs.readFileSync(path.join(here, 'window', name), 'utf8').replace('@PRELUDE@', () => prelude);
  for (const [key, value] of Object.entries(vars))
    source = source.replaceAll(`@${key}@`, JSON.stringify(value));
  const script = path.join(work, name);
  const answersFile = path.join(work, 'answers.json');
  fs.writeFileSync(script, source);
  fs.writeFileSync(answersFile, JSON.stringify(answers));
  const args = ['--test-script', script, '--test-answers', answersFile, '--test-timeout', String(timeout)];
  if (close) args.push('--test-close', String(close));
  const r = await timed(host, args, (timeout + 30) * 1000);
  const line = r.stdout.split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  const report = line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
  if (!report?.ok)
    throw new Error(
      `${name}: ${report ? report.error : `no report (status ${r.status})`}\n${r.stderr.slice(-800)}`,
    );
  return { value: report.value, started: r.started };
}

// Grows the workspace database to about `mb` MiB with bookings of long descriptions.
async function fillDatabase(mb) {
  const SQL = await initSqlJs();
  const db = new SQL.Database(fs.readFileSync(database));
  db.run("DELETE FROM bookings WHERE id LIKE 'banco-%'");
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

async function blankStart(blank) {
  const r = await timed(blank, [], 60000);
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

const blank = compileBlankPage();
await runScript('setup.js', { answers: [folder], close: 1 });

const small = await fillDatabase(STARTUP_MB);
await blankStart(blank);
await appStart();
const blanks = [];
const apps = [];
for (let i = 0; i < RUNS; i++) {
  blanks.push(await blankStart(blank));
  apps.push(await appStart());
}
const blankMs = median(blanks);
const appMs = median(apps);
console.log(`start-up to the layout, workspace of ${(small / MB).toFixed(1)} MiB (median of ${RUNS})`);
console.log(`  app:        ${msText(appMs).padStart(9)}   (runs ${apps.map(Math.round).join(', ')})`);
console.log(`  blank page: ${msText(blankMs).padStart(9)}   (runs ${blanks.map(Math.round).join(', ')})`);
console.log(`  ratio:      ${ratio(appMs, blankMs).padStart(9)}`);

const large = await fillDatabase(LARGE_MB);
const copyMs = cpSync();
const { value: saves } = await runScript('saves.js', { vars: { RUNS }, timeout: 600 });
console.log(`\npage to disk, workspace database of ${(large / MB).toFixed(1)} MiB (median of ${RUNS})`);
console.log(`  cp + sync of the file:     ${msText(copyMs).padStart(9)}`);
console.log(
  `  save (page bytes to disk): ${msText(saves.save).padStart(9)}   ratio ${ratio(saves.save, copyMs)}`,
);
console.log(
  `  open (disk to page bytes): ${msText(saves.open).padStart(9)}   ratio ${ratio(saves.open, copyMs)}`,
);
console.log(`  of which the bridge and the command alone, Base64 text ready:`);
console.log(`    save_workspace:          ${msText(saves.saveBridge).padStart(9)}`);
console.log(`    open_workspace:          ${msText(saves.openBridge).padStart(9)}`);
