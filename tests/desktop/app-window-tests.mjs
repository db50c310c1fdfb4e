// The app's own pages in the real desktop window (the app test host: the shipped assets,
// the host's test hooks answering its native dialogs), each case a new process with a fresh
// home. Writes JUnit XML.
//   node app-window-tests.mjs <build-dir> <results-xml>
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import initSqlJs from 'sql.js';
import { hostEnv } from '../lib/host-env.mjs';
import { hostReport, scriptArgs } from '../lib/host-script.mjs';
import { AXE_OPTIONS, AXE_SOURCE, axeFindings, layoutFindings } from '../e2e/sweep.mjs';

const [buildDir, resultsXml] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');

// Runs one page script in a new host process; gives the host's report (value and dialogs).
// `values` fill the script's @NAME@ places as JSON; @SYNC@ takes the sync scripts' helpers.
function run(name, home, answers, values = {}) {
  const part = (file) => fs.readFileSync(path.join(here, 'window', file), 'utf8');
  const source = part(name)
    .replace('@PRELUDE@', () => part('app-prelude.js'))
    .replace('@SYNC@', () => part('sync-setup.js'))
    .replace('@AXE@', () => AXE_SOURCE)
    .replace(
      '@SWEEP@',
      () =>
        `const AXE_OPTIONS = ${JSON.stringify(AXE_OPTIONS)};\n` +
        `const axeFindings = ${axeFindings};\nconst layoutFindings = ${layoutFindings};`,
    );
  const args = scriptArgs(name, source, answers, values);
  const r = spawnSync(host, [...args, '--test-timeout', '300'], {
    env: hostEnv(home),
    encoding: 'utf8',
    timeout: 330000,
    killSignal: 'SIGKILL',
    maxBuffer: 64 << 20,
  });
  const report = hostReport(r.stdout);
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

// The OCR files the web build wrote into the page folder, byte for byte as the window serves them.
test('the OCR files are served with their types and bytes, and the worker starts its core', () => {
  const root = path.join(here, '../..');
  const tessdata = process.env.VARNELO_TESSDATA_DIR || '/usr/share/tesseract-ocr/5/tessdata';
  const sources = {
    'worker.min.js': [
      path.join(root, 'node_modules/tesseract.js/dist/worker.min.js'),
      'text/javascript; charset=utf-8',
    ],
    'tesseract-core.wasm.js': [
      path.join(root, 'node_modules/tesseract.js-core/tesseract-core.wasm.js'),
      'text/javascript; charset=utf-8',
    ],
    'spa.traineddata': [path.join(tessdata, 'spa.traineddata'), 'application/octet-stream'],
    'eng.traineddata': [path.join(tessdata, 'eng.traineddata'), 'application/octet-stream'],
  };
  const { home } = freshHome('ocr');
  const { value } = run('ocr-files.js', home, []);
  const expected = Object.fromEntries(
    Object.entries(sources).map(([name, [file, type]]) => {
      const bytes = fs.readFileSync(file);
      return [
        name,
        {
          status: 200,
          type,
          bytes: bytes.length,
          sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
        },
      ];
    }),
  );
  same(value.files, expected, 'OCR files');
  same(value.started, { status: 'resolve', data: { loaded: true } }, 'worker and core start');
});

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

/** The test WebDAV server behind its fault proxy, in a process of its own (the cases block this one). */
async function startDav() {
  const child = spawn(process.execPath, [path.join(here, '..', 'webdav', 'serve.mjs')], {
    env: { ...process.env, DAV_USERS: JSON.stringify([{ user: 'demo', pass: 'clave-ñ€' }]) },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const info = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(JSON.parse(out.split('\n')[0]));
    });
    child.once('exit', (code) => reject(new Error(`the WebDAV server stopped (${code})`)));
  });
  return { ...info, stop: () => child.stdin.end() };
}

test('the sync tab uploads a workspace from the page and a project folder through the host', async () => {
  const dav = await startDav();
  try {
    // both writers keep one layout: the project's folder, its state in sync/
    const remoteState = (folder) =>
      JSON.parse(fs.readFileSync(path.join(dav.root, 'VarneloSync', folder, 'sync', 'state.json'), 'utf8'));
    const slug = (id) => id.toLowerCase().replace(/[^a-z0-9_-]/g, '-');
    const uploaded = ['Configuración guardada', 'Subida completada con éxito.'];

    const ws = freshHome('sync-workspace');
    const inPage = run('sync-workspace.js', ws.home, [ws.folder], { DAV_URL: dav.url }).value;
    same(inPage.toasts.slice(-2), uploaded, 'the workspace upload');
    same(remoteState(slug(inPage.id)).sha256.length, 64, 'the uploaded state');
    same(fs.existsSync(path.join(ws.folder, 'sync')), false, 'no host sync state for a workspace');

    const pf = freshHome('sync-folder');
    const folder = path.join(pf.home, 'Casa');
    const { id } = run('sync-folder-setup.js', pf.home, [pf.folder], { FOLDER: folder }).value;
    const native = run('sync-folder.js', pf.home, [], { DAV_URL: dav.url }).value;
    same([native.id, native.toasts.slice(-2)], [id, uploaded], 'the project folder upload');
    const local = JSON.parse(fs.readFileSync(path.join(folder, 'sync', 'state.json'), 'utf8'));
    const folders = fs.readdirSync(path.join(dav.root, 'VarneloSync')).filter((f) => f !== slug(inPage.id));
    same(
      folders.map((f) => remoteState(f).sha256),
      [local.sha256],
      "the server's state of the host's run",
    );
    // the database went in pieces, both into the folder and to the server, byte for byte
    same(native.size > 6 * 1024 * 1024, true, 'a database longer than one bridge message');
    same(local.sha256, native.sha256, "the uploaded database is the page's");
    const onDisk = crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, 'db.sqlite')));
    same(onDisk.digest('hex'), native.sha256, "the folder's database is the page's");
  } finally {
    dav.stop();
  }
});

test('the standalone viewer and the test feeds are served from the shipped assets', () => {
  const { home } = freshHome('channel-files');
  const v = run('channel-files.js', home, []).value;
  const calendar = [200, 'text/calendar; charset=utf-8', 'BEGIN:VCALENDAR'];
  same(
    v,
    {
      '/apps/channel_manager.html': [200, 'text/html; charset=utf-8', '<!doctype html>'],
      '/apps/css/lc-channel-manager.css': [200, 'text/css; charset=utf-8', 'body {'],
      '/apps/js/lc-channel-manager.js': [
        200,
        'text/javascript; charset=utf-8',
        '/* global document, window, console, setTimeout */',
      ],
      '/mock_airbnb.ics': calendar,
      '/mock_booking.ics': calendar,
      '/fixtures/mock_verbo.ics': calendar,
      '/fixtures/mock_vrbo.ics': calendar,
    },
    'the files',
  );
});

test('a booking deleted from the bookings page asks through the native confirm', async () => {
  const { home, folder } = freshHome('booking-delete');
  const report = run('booking-delete.js', home, [folder, false, true]);
  const question = '¿Eliminar reserva permanentemente? Esto no borra el apunte contable asociado si existe.';
  same(
    shown(report),
    [
      ['confirm', question, false],
      ['confirm', question, true],
    ],
    'dialogs',
  );
  same(report.value, { refused: { listed: true, stored: 1 }, left: 0 }, 'a refusal keeps the booking');
  // the page saved the project: the workspace's database on disk has lost the booking
  const SQL = await initSqlJs();
  const db = new SQL.Database(fs.readFileSync(path.join(folder, 'database.sqlite')));
  try {
    same(db.exec("SELECT COUNT(*) FROM bookings WHERE id = 'bk_borrar'")[0].values, [[0]], 'on disk');
  } finally {
    db.close();
  }
});

// The browser tests' sweep, in WebKit at the window's own size.
test('the dashboard, the Buzón, the settings, the check-in desk, the ledger and the site builder pass the sweep in the window', () => {
  const { home, folder } = freshHome('sweep');
  const { value } = run('sweep.js', home, [folder]);
  same(
    Object.keys(value).sort(),
    ['Accounting', 'CheckInScan', 'Communications', 'Dashboard', 'Settings', 'WebsiteBuilder'],
    'pages swept',
  );
  for (const [page, { lines }] of Object.entries(value))
    same(lines, [], `${page} at ${value[page].width} px`);
});

test('the home page shows its figures as the first data arrives, and counts pairs of conflicts', () => {
  const { home, folder } = freshHome('dashboard-conflicts');
  same(
    run('dashboard-conflicts.js', home, [folder]).value,
    {
      first: { empty: false, conflicts: '2' },
      flags: [
        ['Ana', 0],
        ['Bruno', 1],
      ],
    },
    'the home page',
  );
});

test('a month several windows tall draws every bar, the lowest reached by scrolling and focus', () => {
  const { home, folder } = freshHome('calendar-month');
  same(
    run('calendar-month.js', home, [folder]).value,
    { stays: 150, lanes: 150, inView: true, focused: true, opened: true },
    'the month',
  );
});

test('a booking made with the form is listed at once and kept under the project scope', () => {
  const { home, folder } = freshHome('booking-form');
  const v = run('booking-form.js', home, [folder]).value;
  same(
    v,
    { listed: true, stored: [true], otherId: true, empty: false, reopened: ['Marta Gil'] },
    'the booking',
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

test('a document scanned at the check-in desk fills the form and its export lands in Downloads, 0600', () => {
  const { home, folder } = freshHome('checkin');
  const zone = [
    'IDESPBAA000589599999999R<<<<<<',
    '8001014F3106028ESP<<<<<<<<<<<9',
    'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
  ];
  const png = spawnSync('convert', [
    ...['-background', 'white', '-fill', 'black', '-font', 'DejaVu-Sans-Mono', '-pointsize', '36'],
    ...['-gravity', 'center', '-size', '1600x1000', `label:${zone.join('\n')}`, 'png:-'],
  ]).stdout;
  const report = run('checkin-scan.js', home, [folder], { PICTURE: png.toString('base64') });
  const file = path.join(home, 'Downloads', 'checkin_99999999R.json');
  same(report.value.download, { path: file }, 'the download');
  same(report.value.form.documento, '99999999R', 'the number read');
  same(
    JSON.parse(fs.readFileSync(file, 'utf8')),
    { ...report.value.form, telefono: '' },
    'the export holds the form',
  );
  same((fs.statSync(file).mode & 0o777).toString(8), '600', "the export is the owner's only");
});

test('a JSON data file is restored through its parsing worker, a far too long name refused', () => {
  const { home, folder } = freshHome('restore');
  const report = run('data-restore.js', home, [folder]);
  const v = report.value;
  same(v.warnings, [], 'no fallback to the page');
  if (!v.refused.includes("la fila 2 de 'bookings': 'guest_name' es demasiado largo"))
    throw new Error(`the refusal: ${v.refused}`);
  same(
    v.done,
    'Restauración completada: datos importados. Reservas: 3000 · Viajeros: 0 · Movimientos: 0',
    'the result',
  );
  same(v.bookings, 3000, 'the bookings');
  same(shown(report), [], 'dialogs');
});

test('a settings save reaches the workspace on disk and the full backup lands in Downloads', async () => {
  const { home, folder } = freshHome('settings');
  const report = run('settings-backup.js', home, [folder]);
  const v = report.value;
  const downloads = path.join(home, 'Downloads');
  const name = path.basename(v.backup.path ?? '');
  if (!/^backup_\d{8}_\d{6}\.varnelo$/.test(name)) throw new Error(`the backup: ${JSON.stringify(v.backup)}`);
  same(v.backup, { path: path.join(downloads, name) }, 'the backup download');
  // the ready link downloads the kept backup again, under a name of its own
  same(path.dirname(v.again.path ?? ''), downloads, 'the second download');
  same(v.opened, 0, 'no helper window');
  for (const file of [v.backup.path, v.again.path]) {
    const listing = spawnSync('unzip', ['-l', file], { encoding: 'utf8' }).stdout;
    if (!listing.includes('database.sqlite')) throw new Error(`${file} holds no database: ${listing}`);
  }
  same(v.toasts.includes('Backup completado con éxito'), true, 'the toast');
  same(shown(report), [], 'dialogs');
  const SQL = await initSqlJs();
  const db = new SQL.Database(fs.readFileSync(path.join(folder, 'database.sqlite')));
  try {
    same(
      db.exec('SELECT business_name, fiscal_name, ui_scale FROM user_settings')[0].values,
      [['Casa Azul SL', 'Casa Azul Sociedad Limitada', 1.1]],
      'the row on disk',
    );
  } finally {
    db.close();
  }
});

const esc = (s) =>
  String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
let failed = 0;
const rows = [];
// VARNELO_WINDOW_CASE: only the cases whose name holds that text (a run of the parts touched)
const picked = cases.filter((c) => c.name.includes(process.env.VARNELO_WINDOW_CASE ?? ''));
for (const c of picked) {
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
  `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop.app-window" tests="${picked.length}" failures="${failed}">\n${rows.join('\n')}\n</testsuite>\n`,
);
process.exit(failed ? 1 : 0);
