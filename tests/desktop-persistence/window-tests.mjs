// The workspace flows in the real desktop window (the app's own assets, the host's test hooks
// answering its dialogs), each start a new process. Writes JUnit XML.
//   node window-tests.mjs <build-dir> <results-xml> <screenshot-dir>
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { hostEnv } from '../lib/host-env.mjs';

const [buildDir, resultsXml] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-persist-window-'));
const folder = path.join(home, 'Trabajo');
fs.mkdirSync(folder);

function run(name, answers = [], runHome = home) {
  const prelude = fs.readFileSync(path.join(here, 'window', 'prelude.js'), 'utf8');
  const source = fs.readFileSync(path.join(here, 'window', name), 'utf8').replace('@PRELUDE@', () => prelude);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-script-'));
  fs.writeFileSync(path.join(dir, name), source);
  fs.writeFileSync(path.join(dir, 'answers.json'), JSON.stringify(answers));
  const r = spawnSync(
    host,
    [
      '--test-script',
      path.join(dir, name),
      '--test-answers',
      path.join(dir, 'answers.json'),
      '--test-timeout',
      '60',
    ],
    {
      env: hostEnv(runHome),
      encoding: 'utf8',
      timeout: 90000,
      killSignal: 'SIGKILL',
      maxBuffer: 64 << 20,
    },
  );
  const line = (r.stdout || '').split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  const report = line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
  if (!report)
    throw new Error(`no report (status ${r.status}, signal ${r.signal})\n${(r.stderr || '').slice(-1500)}`);
  if (!report.ok)
    throw new Error(`script failed: ${report.error.slice(0, 200)} dialogs ${JSON.stringify(report.dialogs)}`);
  return report.value;
}

const entries = () =>
  fs
    .readdirSync(path.join(folder, 'backups'))
    .filter((n) => !n.startsWith('.'))
    .sort();
const cases = [];
const test = (name, fn) => cases.push({ name, fn });
const assert = (cond, text) => {
  if (!cond) throw new Error(text);
};

test('sets up a workspace from the welcome card, saves, backs up and restores', () => {
  const v = run('setup.js', [folder, 'ok', true]);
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
    const v = run('unkept-choice.js', [work], other);
    assert(!v.layout, 'the pages opened over a choice that will be forgotten');
    assert(v.error.includes('No se puede recordar la carpeta elegida.'), `error: ${v.error}`);
    assert(v.choice === `Carpeta elegida: ${work}`, `choice: ${v.choice}`);
  } finally {
    spawnSync('umount', [data]);
  }
});

const esc = (s) =>
  String(s).replace(/[<>&"]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[c]);
let failed = 0;
const xml = [];
for (const c of cases) {
  const start = Date.now();
  let error = null;
  try {
    c.fn();
  } catch (err) {
    error = err;
    failed++;
  }
  const secs = ((Date.now() - start) / 1000).toFixed(1);
  console.log(`${error ? 'FAIL' : 'ok  '} ${c.name} (${secs} s)${error ? `\n     ${error.message}` : ''}`);
  xml.push(
    `<testcase classname="desktop-persistence.window" name="${esc(c.name)}" time="${secs}">${error ? `<failure message="${esc(error.message)}"/>` : ''}</testcase>`,
  );
}
fs.writeFileSync(
  resultsXml,
  `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop-persistence.window" tests="${cases.length}" failures="${failed}">${xml.join('')}</testsuite>\n`,
);
process.exit(failed ? 1 : 0);
