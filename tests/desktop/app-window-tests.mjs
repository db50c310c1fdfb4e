// The app's own pages in the real desktop window (the app test host: the shipped assets,
// the host's test hooks answering its native dialogs), each case a new process with a fresh
// home. Writes JUnit XML.
//   node app-window-tests.mjs <build-dir> <results-xml>
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { hostEnv } from '../lib/host-env.mjs';

const [buildDir, resultsXml] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');

// Runs one page script in a new host process; gives the host's report (value and dialogs).
function run(name, home, answers) {
  const prelude = fs.readFileSync(path.join(here, 'window', 'app-prelude.js'), 'utf8');
  const source = fs.readFileSync(path.join(here, 'window', name), 'utf8').replace('@PRELUDE@', () => prelude);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-script-'));
  fs.writeFileSync(path.join(dir, name), source);
  fs.writeFileSync(path.join(dir, 'answers.json'), JSON.stringify(answers));
  const args = ['--test-script', path.join(dir, name), '--test-answers', path.join(dir, 'answers.json')];
  const r = spawnSync(host, [...args, '--test-timeout', '90'], {
    env: hostEnv(home),
    encoding: 'utf8',
    timeout: 120000,
    killSignal: 'SIGKILL',
    maxBuffer: 64 << 20,
  });
  const line = (r.stdout || '').split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  const report = line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
  if (!report)
    throw new Error(`no report (status ${r.status}, signal ${r.signal})\n${(r.stderr || '').slice(-1500)}`);
  if (!report.ok)
    throw new Error(`script failed: ${report.error.slice(0, 400)} dialogs ${JSON.stringify(report.dialogs)}`);
  return report;
}

/** A fresh home with an empty folder to choose as the workspace. */
function freshHome(name) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `varnelo-${name}-`));
  fs.mkdirSync(path.join(home, 'Trabajo'));
  return { home, folder: path.join(home, 'Trabajo') };
}

const cases = [];
const test = (name, fn) => cases.push({ name, fn });
// Compared as JSON with object keys sorted (the host's report sorts them).
const canon = (v) =>
  Array.isArray(v)
    ? v.map(canon)
    : v && typeof v === 'object'
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, canon(v[k])]),
        )
      : v;
const same = (actual, expected, what) => {
  const a = JSON.stringify(canon(actual));
  const e = JSON.stringify(canon(expected));
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
};
const shown = (report) =>
  report.dialogs.filter((d) => d.kind !== 'chooser').map((d) => [d.kind, d.message, d.answer]);

test('a cleaning task signed off with an item unticked asks through the native confirm', () => {
  const { home, folder } = freshHome('cleaning');
  const report = run('cleaning-sign-off.js', home, [folder, false, true]);
  const v = report.value;
  const question = 'No has marcado todos los items. ¿Marcar como completado igualmente?';
  same(
    shown(report),
    [
      ['confirm', question, false],
      ['confirm', question, true],
    ],
    'dialogs',
  );
  same([v.refused, v.stillOpen], ['PENDING', true], 'a refusal saves nothing and keeps the checklist');
  same(v.rows.length, 1, 'one task');
  const [task] = v.rows;
  same(
    [task.due_date, task.status, task.signature_name],
    [v.today, 'DONE', 'Lucía Pérez'],
    'the signed task',
  );
  same(JSON.parse(task.checklist_state_json), { 'Limpieza general': true }, 'the ticks');
});

test('resolving an issue without a signature shows the native alert and saves nothing', () => {
  const { home, folder } = freshHome('maintenance');
  const report = run('maintenance-resolve.js', home, [folder, 'ok']);
  const v = report.value;
  same(
    shown(report),
    [['message', 'Para resolver la incidencia, debes firmar con tu nombre.', 'ok']],
    'dialogs',
  );
  same(v.unsigned, { open: true, status: 'OPEN' }, 'the unsigned resolution');
  same(
    v.rows,
    [
      {
        apartment_id: 'a_atico',
        title: 'Grifo que gotea',
        status: 'RESOLVED',
        created_by: 'Administrador',
        signature_name: 'Pedro',
        resolution_notes: 'Cambiada la junta',
        stamped: 1,
      },
    ],
    'the resolved issue',
  );
});

test('the income-tax draft lands in Downloads and its mail link goes to the system', () => {
  const { home, folder } = freshHome('ledger');
  const report = run('ledger-draft.js', home, [folder, 'ok']);
  const v = report.value;
  const draft = path.join(home, 'Downloads', 'Borrador_Fiscal.txt');
  same(v.download, { path: draft }, 'the download');
  same(
    fs.readFileSync(draft, 'utf8'),
    `BORRADOR PARA GESTORÍA - VARNELO\nPERIODO: ${v.year}\n\nBalance: 250.50€`,
    'the draft',
  );
  same(
    report.external,
    [
      'mailto:gestor%40despacho.es?subject=' +
        encodeURIComponent(`Borrador Renta ${v.year} - Casa Azul SL`) +
        '&body=' +
        encodeURIComponent(
          `Hola,\n\nTe adjunto el borrador de la renta para el ejercicio ${v.year}.\n\nSaludos.`,
        ),
    ],
    'the mail link handed to the system',
  );
  same(v.href, 'varnelo://localhost/index.html#/accounting', 'the page stayed');
  same(
    shown(report),
    [['message', 'Adjunta al mensaje el archivo Borrador_Fiscal.txt que se acaba de descargar.', 'ok']],
    'the reminder',
  );
});

const esc = (s) =>
  String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
let failed = 0;
const rows = [];
for (const c of cases) {
  const started = Date.now();
  let failure = null;
  try {
    await c.fn();
  } catch (error) {
    failure = String(error && error.stack ? error.stack : error);
  }
  const seconds = (Date.now() - started) / 1000;
  if (failure) failed++;
  console.log(`${failure ? 'FAIL' : 'ok  '} ${c.name} (${seconds.toFixed(1)} s)`);
  if (failure) console.log(`     ${failure}`);
  rows.push(
    `  <testcase classname="desktop.app-window" name="${esc(c.name)}" time="${seconds}">` +
      (failure ? `<failure message="${esc(failure.split('\n')[0])}">${esc(failure)}</failure>` : '') +
      '</testcase>',
  );
}
fs.writeFileSync(
  resultsXml,
  `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop.app-window" tests="${cases.length}" failures="${failed}">\n${rows.join('\n')}\n</testsuite>\n`,
);
process.exit(failed ? 1 : 0);
