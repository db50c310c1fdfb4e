// The workspace flows in the real desktop window (the app's own assets, the host's test hooks
// answering its dialogs), each start a new process. Writes JUnit XML.
//   node window-tests.mjs <build-dir> <results-xml> <screenshot-dir>
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import initSqlJs from 'sql.js';
import { hostEnv } from '../lib/host-env.mjs';
import { hostReport, scriptArgs } from '../lib/host-script.mjs';
import { windowCases } from '../lib/window-cases.mjs';

const [buildDir, resultsXml] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-persist-window-'));
const folder = path.join(home, 'Trabajo');
fs.mkdirSync(folder);

// The host's arguments for one page script; `vars` fill @NAME@ as JSON.
function hostCall(name, { answers = [], close = 0, vars = {}, timeout = 300, probe = false } = {}) {
  const prelude = fs.readFileSync(path.join(here, 'window', 'prelude.js'), 'utf8');
  const source = fs.readFileSync(path.join(here, 'window', name), 'utf8').replace('@PRELUDE@', () => prelude);
  const args = scriptArgs(name, source, answers, vars);
  args.push('--test-timeout', String(timeout));
  if (close) args.push('--test-close', String(close));
  if (probe) args.push('--test-probe');
  return { args, timeout };
}

function reportOf(stdout, status, signal, stderr) {
  const report = hostReport(stdout);
  if (!report)
    throw new Error(`no report (status ${status}, signal ${signal})\n${(stderr || '').slice(-1500)}`);
  if (!report.ok)
    throw new Error(`script failed: ${report.error.slice(0, 300)} dialogs ${JSON.stringify(report.dialogs)}`);
  // With close requests the host outlives its report: it must end by itself, cleanly.
  if (status !== 0 || signal) throw new Error(`host ended with status ${status}, signal ${signal}`);
  return report.value;
}

// Runs one page script in a new host process and gives the script's value.
function run(name, options = {}) {
  const { args, timeout } = hostCall(name, options);
  const r = spawnSync(host, args, {
    env: hostEnv(options.home ?? home),
    encoding: 'utf8',
    timeout: (timeout + 30) * 1000,
    killSignal: 'SIGKILL',
    maxBuffer: 64 << 20,
  });
  return reportOf(r.stdout, r.status, r.signal, r.stderr);
}

// The same, running alongside the test: settles when the host has ended.
function start(name, options) {
  const { args, timeout } = hostCall(name, options);
  const child = spawn(host, args, { env: hostEnv(home), stdio: ['ignore', 'pipe', 'pipe'] });
  const killer = setTimeout(() => child.kill('SIGKILL'), (timeout + 30) * 1000);
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  return new Promise((resolve, reject) =>
    child.on('close', (status, signal) => {
      clearTimeout(killer);
      try {
        resolve(reportOf(stdout, status, signal, stderr));
      } catch (err) {
        reject(err);
      }
    }),
  );
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Rows of one query on the workspace database as it is on disk.
async function diskQuery(sql) {
  const SQL = await initSqlJs();
  const db = new SQL.Database(fs.readFileSync(path.join(folder, 'database.sqlite')));
  try {
    return db.exec(sql)[0]?.values ?? [];
  } finally {
    db.close();
  }
}

const entries = () =>
  fs
    .readdirSync(path.join(folder, 'backups'))
    .filter((n) => !n.startsWith('.'))
    .sort();
const { test, runCases } = windowCases('desktop-persistence.window');
const assert = (cond, text) => {
  if (!cond) throw new Error(text);
};

test('sets up a workspace from the welcome card, saves, backs up and restores', () => {
  const v = run('setup.js', { answers: [folder, 'ok', true] });
  assert(v.path === folder, `remembered ${v.path}`);
  for (const e of ['workspace.json', 'database.sqlite', 'backups', 'media'])
    assert(fs.existsSync(path.join(folder, e)), `missing ${e}`);
  const names = entries();
  assert(names.includes(v.selected) && /^backup_\d{8}_\d{6}\.varnelo$/.test(v.selected), `backups ${names}`);
  assert(
    names.some((n) => n.startsWith('autobackup_before_restore_')),
    `no safety backup: ${names}`,
  );
  const head = fs.readFileSync(path.join(folder, 'database.sqlite')).subarray(0, 16).toString('latin1');
  assert(head === 'SQLite format 3\0', 'database.sqlite is SQLite');
});

test('the next start opens the remembered workspace', () => {
  const v = run('reopen.js');
  assert(v.opened && v.path === folder, JSON.stringify(v));
});

test("the calendar deletes a booking once the host's confirm says yes, and saves it", async () => {
  const v = run('calendar-delete.js', { answers: [false, true] });
  assert(v.keptAfterNo === 1 && v.dialogAfterNo, `after "no": ${JSON.stringify(v)}`);
  assert(v.left === 0, `after "yes": ${JSON.stringify(v)}`);
  const rows = await diskQuery("SELECT id FROM bookings WHERE id = 'b-cal'");
  assert(rows.length === 0, `the deletion is not on disk: ${JSON.stringify(rows)}`);
});

test('connected accounts are listed after a restart and leave no credential on disk', async () => {
  const vars = { PASSWORD: 'Ventana-ñ€-clave-5521', TOKEN: 'EAAGventanaToken8812' };
  const expected = JSON.stringify([
    'reservas@ventana.es EMAIL • GMAIL',
    'WhatsApp Business (0001) WHATSAPP • Meta Graph API',
  ]);
  const added = run('comms-add.js', { vars });
  assert(JSON.stringify(added.cards) === expected, `listed ${JSON.stringify(added.cards)}`);
  assert(added.leaks.length === 0, `the page held ${added.leaks}`);
  const listed = run('comms-list.js', { vars });
  assert(JSON.stringify(listed.cards) === expected, `after a restart ${JSON.stringify(listed.cards)}`);
  assert(listed.leaks.length === 0, `the page held ${listed.leaks} after a restart`);
  const bytes = fs.readFileSync(path.join(folder, 'database.sqlite'));
  for (const leak of [vars.PASSWORD, 'clave-5521', vars.TOKEN, 'ENC::'])
    assert(!bytes.includes(leak), `database.sqlite holds ${leak}`);
  const [[n]] = await diskQuery('SELECT COUNT(*) FROM communication_accounts');
  assert(n === 2, `${n} accounts on disk`);
});

test('an edit made just before the window is closed is saved before it closes', () => {
  // Two clicks on the close button: the second must not cut the save short.
  run('close-edit.js', { close: 2 });
  const v = run('query.js', { vars: { SQL: "SELECT name FROM properties WHERE id = 'prop-cierre'" } });
  assert(!v.error, `the workspace did not open: ${v.error}`);
  assert(JSON.stringify(v.rows) === '[["Casa del cierre"]]', `the edit is gone: ${JSON.stringify(v.rows)}`);
});

test('a second window on the open workspace is refused and the first keeps saving', async () => {
  // The windows signal through folders: the first makes one when it has saved once, the
  // test makes the other when the second window has had its say.
  const ready = path.join(home, 'primera-ventana-lista');
  const go = path.join(home, 'segunda-ventana-vista');
  let firstEnded = false;
  const first = start('first-window.js', { vars: { READY: ready, GO: go }, timeout: 300 });
  first.then(
    () => (firstEnded = true),
    () => (firstEnded = true),
  );
  while (!fs.existsSync(ready) && !firstEnded) await sleep(200);
  if (!fs.existsSync(ready)) await first;
  let second;
  try {
    second = await start('second-window.js', { timeout: 300 });
  } finally {
    fs.mkdirSync(go);
  }
  const firstValue = await first;
  assert(second.path === folder, `the second window forgot the workspace: ${second.path}`);
  assert(firstValue.saved, 'the first window did not save after the second started');
  const rows = await diskQuery(
    "SELECT id FROM properties WHERE id IN ('prop-primera', 'prop-despues') ORDER BY id",
  );
  assert(
    JSON.stringify(rows) === '[["prop-despues"],["prop-primera"]]',
    `the first window's saves on disk: ${JSON.stringify(rows)}`,
  );
});

test('a close after a failed save waits for the answer: "no" keeps the window and the change, saved once the folder is writable', async () => {
  // A file where the workspace's backups folder belongs: every save fails until it goes.
  const backups = path.join(folder, 'backups');
  const aside = path.join(home, 'backups-apartados');
  const marks = Object.fromEntries(
    ['READY', 'GO', 'ASKED', 'WRITABLE'].map((k) => [k, path.join(home, `cierre-${k.toLowerCase()}`)]),
  );
  let ended = false;
  // The user thinks for 40 s, past the host's 30 s close time-out.
  const window = start('close-unsaved.js', {
    answers: [{ after: 40, answer: false }],
    probe: true,
    vars: marks,
    timeout: 400,
  });
  window.then(
    () => (ended = true),
    () => (ended = true),
  );
  const reached = async (mark) => {
    while (!fs.existsSync(mark) && !ended) await sleep(200);
    if (!fs.existsSync(mark)) await window;
  };
  let blocked = false;
  try {
    await reached(marks.READY);
    fs.renameSync(backups, aside);
    fs.writeFileSync(backups, 'no es una carpeta');
    blocked = true;
    fs.mkdirSync(marks.GO);
    await reached(marks.ASKED);
  } finally {
    if (blocked) {
      fs.rmSync(backups);
      fs.renameSync(aside, backups);
    }
    fs.mkdirSync(marks.WRITABLE);
  }
  const v = await window;
  assert(v.answer === false, `the close was answered ${v.answer}`);
  const asked = v.dialogs.filter((d) => d.kind === 'confirm');
  assert(
    asked.length === 1 &&
      asked[0].message.includes('¿Continuar de todos modos?') &&
      asked[0].answer === false,
    `the dialogs: ${JSON.stringify(v.dialogs)}`,
  );
  assert(v.unsaved, 'the change was dropped although the user kept it');
  assert(
    /No se pudo guardar/.test(v.error) && !/Failed|temp|os error/.test(v.error),
    `the save error: ${v.error}`,
  );
  assert(v.inside, 'the save error runs out of its box');
  assert(v.savedAfter, 'the change was not saved once the folder was writable');
  const rows = await diskQuery("SELECT name FROM properties WHERE id = 'prop-sin-guardar'");
  assert(JSON.stringify(rows) === '[["Casa sin guardar"]]', `on disk: ${JSON.stringify(rows)}`);
});

test('a 50 MB workspace is saved, closed and opened whole after a restart', async () => {
  const saved = run('big-save.js', { close: 1, timeout: 600 });
  const onDisk = fs.statSync(path.join(folder, 'database.sqlite')).size;
  assert(saved.bytes > 50e6 && onDisk === saved.bytes, `saved ${saved.bytes} bytes, ${onDisk} on disk`);
  assert(
    saved.stored === 'blob' && saved.snapshot === saved.bytes,
    `the library snapshot holds ${saved.stored} of ${saved.snapshot} bytes`,
  );
  const v = run('big-check.js', { close: 1, timeout: 600 });
  assert(!v.error, `the workspace did not open: ${v.error}`);
  assert(v.count === 20000 && v.chars === v.expectedChars, `bookings ${v.count}, ${v.chars} characters`);
  assert(v.wrong.length === 0, `bookings changed: ${v.wrong}`);
  const [[n]] = await diskQuery("SELECT COUNT(*) FROM bookings WHERE id LIKE 'relleno-%'");
  assert(n === 20000, `the second save wrote ${n} bookings`);
});

test('a damaged workspace database is reported and kept', () => {
  const garbage = Buffer.from('SQLite format 3\0' + 'no database here '.repeat(400));
  fs.writeFileSync(path.join(folder, 'database.sqlite'), garbage);
  const v = run('damaged.js');
  assert(v.text && v.text.length > 0, 'no error text');
  assert(
    fs.readFileSync(path.join(folder, 'database.sqlite')).equals(garbage),
    'the damaged database was replaced',
  );
});

test('a read-only data folder: the chosen workspace is reported, not opened', () => {
  const other = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-persist-rodata-'));
  const data = path.join(other, '.local/share');
  fs.mkdirSync(data, { recursive: true });
  const work = path.join(other, 'Trabajo');
  fs.mkdirSync(work);
  const mount = spawnSync('mount', ['-t', 'tmpfs', '-o', 'ro,size=1m', 'tmpfs', data]);
  if (mount.status !== 0) {
    console.log('     (no read-only mount on this machine: not checked)');
    return;
  }
  try {
    const v = run('unkept-choice.js', { answers: [work], home: other });
    assert(!v.layout, 'the pages opened over a choice that will be forgotten');
    assert(v.error.includes('No se puede recordar la carpeta elegida.'), `error: ${v.error}`);
    assert(v.choice === `Carpeta elegida: ${work}`, `choice: ${v.choice}`);
  } finally {
    spawnSync('umount', [data]);
  }
});

await runCases(resultsXml);
