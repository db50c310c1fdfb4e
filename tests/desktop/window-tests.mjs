// Real-window tests under the X display in $DISPLAY: the test host (the window with a
// script runner and a dialog answer queue) and the shipped binary. Writes JUnit XML.
//   node window-tests.mjs <build-dir> <results-xml> <screenshot-png>
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { hostEnv } from '../lib/host-env.mjs';
import { startLighttpd } from '../webdav/dav-server.mjs';

const [buildDir, resultsXml, screenshot] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const testHost = path.join(buildDir, 'varnelo-test-host');
const shipped = path.join(buildDir, 'varnelo');

function freshHome(name) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `varnelo-${name}-`));
  return home;
}

// web/host/bridge.ts as the body of a page script (strict type check, exports dropped).
function compiledBridge() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-bridge-'));
  const local = path.join(here, '../../node_modules/typescript/bin/tsc');
  // The project's own compiler (npm) when installed; its type packages are not needed here.
  const tsc = fs.existsSync(local)
    ? [process.execPath, local, '--types', 'node', '--moduleResolution', 'bundler', '--skipLibCheck']
    : ['tsc'];
  const run = spawnSync(
    tsc[0],
    [
      ...tsc.slice(1),
      '--strict',
      '--target',
      'es2020',
      '--module',
      'es2020',
      '--lib',
      'es2020,dom',
      '--outDir',
      out,
      path.join(here, '../../web/host/bridge.ts'),
    ],
    { encoding: 'utf8', timeout: 120000 },
  );
  if (run.status !== 0) throw new Error(`tsc failed: ${run.stdout}${run.stderr}${run.error || ''}`);
  return fs.readFileSync(path.join(out, 'bridge.js'), 'utf8').replace(/^export /gm, '');
}

// Runs one page script in the test host; gives the host's report. `close` asks the host to
// close the window that many times once the script has reported; `mode` fills @MODE@.
function runScript(name, home, answers = [], bridge = '', { close = 0, mode = '' } = {}) {
  const source = fs
    .readFileSync(path.join(here, 'window', name), 'utf8')
    .replaceAll('@HOME@', JSON.stringify(home))
    .replaceAll('@MODE@', JSON.stringify(mode))
    .replace('@BRIDGE@', () => bridge);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-script-'));
  const scriptFile = path.join(dir, name);
  const answersFile = path.join(dir, 'answers.json');
  fs.writeFileSync(scriptFile, source);
  fs.writeFileSync(answersFile, JSON.stringify(answers));
  const run = spawnSync(
    testHost,
    [
      '--test-script',
      scriptFile,
      '--test-answers',
      answersFile,
      '--test-timeout',
      '60',
      ...(close ? ['--test-close', String(close)] : []),
    ],
    { env: hostEnv(home), encoding: 'utf8', timeout: 330000, killSignal: 'SIGKILL', maxBuffer: 64 << 20 },
  );
  const line = (run.stdout || '').split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  const report = line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
  return {
    status: run.status,
    signal: run.signal,
    stdout: run.stdout || '',
    stderr: run.stderr || '',
    report,
  };
}

// Runs held-saves.js in the test host with its saves held at the gate: each one is let go
// (a byte on the host's input) when the page asks for it, or, after a close, once the event
// loop has ended. Gives the host's report, how it ended, and what the loop's end found: the
// file work still running and the database on disk at that moment.
async function runHeldSaves(home, mode, close) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-script-'));
  const scriptFile = path.join(dir, 'held-saves.js');
  const source = fs
    .readFileSync(path.join(here, 'window', 'held-saves.js'), 'utf8')
    .replaceAll('@HOME@', JSON.stringify(home))
    .replaceAll('@MODE@', JSON.stringify(mode));
  fs.writeFileSync(scriptFile, source);
  const args = ['--test-script', scriptFile, '--test-hold-saves', '--test-timeout', '120'];
  if (close) args.push('--test-close', String(close));
  const child = spawn(testHost, args, { env: hostEnv(home), stdio: ['pipe', 'pipe', 'pipe'] });
  child.stdin.on('error', () => {}); // a host that ended without waiting
  const killer = setTimeout(() => child.kill('SIGKILL'), 150000);
  fs.mkdirSync(path.join(home, 'Retenido'));
  const database = path.join(home, 'Retenido', 'database.sqlite');
  const digestOf = (file) =>
    fs.existsSync(file) ? crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex') : null;
  let stdout = '';
  let stderr = '';
  let pending = '';
  let loopEnded = null;
  child.stdout.on('data', (d) => {
    stdout += d;
    pending += d;
    let nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, nl);
      pending = pending.slice(nl + 1);
      if (line === 'VARNELO-TEST-RELEASE') child.stdin.write('x');
      if (line.startsWith('VARNELO-TEST-LOOP-ENDED ')) {
        loopEnded = { running: Number(line.split(' ')[1]), digest: digestOf(database) };
        child.stdin.write('x');
      }
    }
  });
  child.stderr.on('data', (d) => (stderr += d));
  const { status, signal } = await new Promise((resolve) =>
    child.on('close', (status, signal) => resolve({ status, signal })),
  );
  clearTimeout(killer);
  const line = stdout.split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  const report = line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
  return { status, signal, stdout, stderr, report, loopEnded, digest: digestOf(database) };
}

// Runs one page script that waits for the user: the window is clicked at its middle, as a
// user would, until the host ends. Gives the host's report.
async function runClickedScript(name, home, answers, env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-script-'));
  const scriptFile = path.join(dir, name);
  const answersFile = path.join(dir, 'answers.json');
  fs.copyFileSync(path.join(here, 'window', name), scriptFile);
  fs.writeFileSync(answersFile, JSON.stringify(answers));
  const child = spawn(
    testHost,
    ['--test-script', scriptFile, '--test-answers', answersFile, '--test-timeout', '300'],
    { env: hostEnv(home, env), stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const ended = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
  let done = null;
  ended.then((r) => (done = r));
  while (!done) {
    const window = (
      spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], {
        encoding: 'utf8',
      }).stdout || ''
    ).split('\n')[0];
    if (window)
      spawnSync('xdotool', ['mousemove', '--window', window, '540', '360', 'click', '1'], { timeout: 5000 });
    await Promise.race([ended, sleep(500)]);
  }
  const line = stdout.split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  return { ...done, stdout, stderr, report: line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null };
}

function check(failures, condition, text) {
  if (!condition) failures.push(text);
}

// Compares as JSON with object keys sorted.
function canon(value) {
  if (Array.isArray(value)) return value.map(canon);
  if (value && typeof value === 'object') {
    return Object.fromEntries(
      Object.keys(value)
        .sort()
        .map((k) => [k, canon(value[k])]),
    );
  }
  return value;
}

function expectEqual(failures, actual, expected, what) {
  const a = JSON.stringify(canon(actual));
  const e = JSON.stringify(canon(expected));
  if (a !== e) failures.push(`${what}: expected ${e}, got ${a}`);
}

function scriptOutcome(failures, run) {
  if (!run.report) {
    failures.push(`no report (status ${run.status}, signal ${run.signal})\n${run.stderr.slice(-2000)}`);
    return null;
  }
  if (!run.report.ok) {
    failures.push(
      `script failed: ${run.report.error} dialogs ${JSON.stringify(run.report.dialogs).slice(0, 1500)}`,
    );
    return null;
  }
  return run.report.value;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const cases = [];
const test = (name, fn) => cases.push({ name, fn });

test('page loads under its policy and WebAssembly compiles by streaming', () => {
  const failures = [];
  const run = runScript('page.js', freshHome('page'));
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(failures, v.title, 'Varnelo', 'title');
  expectEqual(failures, v.location, 'varnelo://localhost/index.html', 'location');
  expectEqual(failures, v.inlineRan, true, 'inline boot script allowed by hash');
  expectEqual(failures, v.wasmAdd, 5, 'streamed module instantiated');
  expectEqual(failures, v.wasmType, 'application/wasm', 'wasm content type');
  expectEqual(failures, v.wasmExports, ['add'], 'compileStreaming');
  expectEqual(failures, v.bootType, 'text/html; charset=utf-8', 'boot page type');
  check(failures, /script-src 'self' 'sha256-[^']+' 'wasm-unsafe-eval'/.test(v.csp || ''), `csp: ${v.csp}`);
  expectEqual(failures, v.sameAsIndex, true, '"/" equals "/index.html"');
  expectEqual(failures, v.fallback, true, 'unknown path serves the boot page');
  expectEqual(
    failures,
    v.spaBytes,
    fs.statSync('/usr/share/tesseract-ocr/5/tessdata/spa.traineddata').size,
    'spa data',
  );
  expectEqual(
    failures,
    v.engBytes,
    fs.statSync('/usr/share/tesseract-ocr/5/tessdata/eng.traineddata').size,
    'eng data',
  );
  expectEqual(failures, v.evalBlocked, 'EvalError', 'eval refused by the policy');
  expectEqual(failures, v.secure, true, 'secure context');
  expectEqual(failures, v.bridgeText, 'versión 2.0.0', 'module script reached the bridge');
  expectEqual(failures, v.randomUUID, true, 'crypto.randomUUID');
  return failures;
});

test('page script reaches every host command and is refused the rest', () => {
  const failures = [];
  const home = freshHome('commands');
  fs.mkdirSync(path.join(home, 'Elegida'));
  fs.mkdirSync(path.join(home, 'Trabajo'));
  const chosen = path.join(home, 'Elegida');
  const answers = [chosen, null, path.join(home, 'Proyectos', 'Casa'), 'ok', false, true, true, chosen];
  const run = runScript('commands.js', home, answers);
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(failures, v.setup_workspace, { ok: true, value: null }, 'setup_workspace');
  expectEqual(failures, v.save_workspace, { ok: true, value: null }, 'save_workspace');
  expectEqual(failures, v.open_workspace, { ok: true, same: true }, 'open_workspace');
  check(
    failures,
    v.create_backup.ok && /^backup_\d{8}_\d{6}\.varnelo$/.test(v.create_backup.value),
    `create_backup ${JSON.stringify(v.create_backup)}`,
  );
  expectEqual(failures, v.list_backups, { ok: true, value: [v.create_backup.value] }, 'list_backups');
  expectEqual(failures, v.restore_backup, { ok: true, same: true }, 'restore_backup');
  expectEqual(failures, v.reset_workspace, { ok: true, value: null }, 'reset_workspace');
  expectEqual(
    failures,
    v.validate_missing.value && v.validate_missing.value.error,
    'Folder does not exist',
    'validate_project_folder',
  );
  expectEqual(
    failures,
    v.write_project_folder.value && v.write_project_folder.value.ok,
    true,
    'write_project_folder',
  );
  expectEqual(failures, v.open_project_folder, { ok: true, json: '{"schema":1}' }, 'open_project_folder');
  expectEqual(failures, v.pick_chosen, { ok: true, value: chosen }, 'pick_project_folder chosen');
  expectEqual(failures, v.pick_cancelled, { ok: true, value: null }, 'pick_project_folder cancelled');
  check(
    failures,
    !v.webdav_sync.ok && v.webdav_sync.type === 'string',
    `webdav_sync reached: ${JSON.stringify(v.webdav_sync)}`,
  );
  expectEqual(
    failures,
    v.webdav_sync_settled,
    { ok: false, type: 'string', error: 'Not settled: the local sync state names another version' },
    'webdav_sync_settled reached',
  );
  for (const cmd of [
    'plugin:dialog|save',
    'plugin:dialog|ask',
    'plugin:fs|read_text_file',
    'plugin:fs|remove',
    'plugin:shell|open',
  ]) {
    expectEqual(
      failures,
      v.refused[cmd],
      { ok: false, type: 'string', error: `Command ${cmd} not allowed by ACL` },
      cmd,
    );
  }
  for (const cmd of ['open_workspaces', 'Open_workspace']) {
    expectEqual(
      failures,
      v.refused[cmd],
      { ok: false, type: 'string', error: `Command ${cmd} not found` },
      cmd,
    );
  }
  expectEqual(
    failures,
    v.missing_key.error,
    'invalid args `dbB64` for command `save_workspace`: command save_workspace missing required key dbB64',
    'missing key',
  );
  check(
    failures,
    !v.bad_flag.ok &&
      v.bad_flag.error.startsWith('invalid args `overwrite` for command `write_project_folder`'),
    `bad flag ${v.bad_flag.error}`,
  );
  expectEqual(failures, v.mkdir_inside, { ok: true, value: null }, 'mkdir inside home');
  check(failures, fs.statSync(path.join(home, 'Nuevo/Proyecto')).isDirectory(), 'mkdir made the folder');
  expectEqual(
    failures,
    v.mkdir_escape,
    { ok: false, type: 'string', error: `forbidden path: ${home}/../fuera` },
    'mkdir escape',
  );
  check(failures, !fs.existsSync(path.join(path.dirname(home), 'fuera')), 'nothing made outside home');
  expectEqual(failures, v.join, { ok: true, value: `${home}/Casa Azul` }, 'path join');
  expectEqual(failures, v.version, { ok: true, value: '2.0.0' }, 'app version');
  expectEqual(failures, v.name, { ok: true, value: 'Varnelo' }, 'app name');
  expectEqual(
    failures,
    v.open_dialog,
    { ok: true, value: path.join(home, 'Proyectos', 'Casa') },
    'dialog open',
  );
  expectEqual(failures, v.message, { ok: true, value: null }, 'dialog message');
  expectEqual(failures, v.confirm_no, { ok: true, value: false }, 'confirm answered no');
  expectEqual(failures, v.confirm_yes, { ok: true, value: true }, 'confirm answered yes');
  expectEqual(failures, v.page_confirm, true, 'page confirm');
  expectEqual(failures, v.order, ['pick', 'validate'], 'commands wait for the open picker');
  const dialogs = run.report.dialogs.map((d) => [d.kind, d.title, d.message]);
  expectEqual(
    failures,
    dialogs,
    [
      ['chooser', '', ''],
      ['chooser', '', ''],
      ['chooser', 'Selecciona carpeta de proyecto', ''],
      ['message', 'Varnelo', 'Guardado'],
      ['confirm', 'Varnelo', 'ADVERTENCIA: ¿Continuar?'],
      ['confirm', 'Varnelo', '¿Seguro?'],
      ['confirm', 'Varnelo', '¿Borrar?'],
      ['chooser', '', ''],
    ],
    'dialogs shown',
  );
  const output = run.stdout + run.stderr;
  check(failures, !output.includes('SECRETO-123'), 'arguments appear in the output');
  check(failures, !output.includes('U1FMaXRlIGZvcm1hdCAz'), 'database bytes appear in the output');
  return failures;
});

test('the page-side client works over the real bridge', () => {
  const failures = [];
  const home = freshHome('client');
  fs.mkdirSync(path.join(home, 'Trabajo'));
  const run = runScript(
    'bridge.js',
    home,
    ['ok', false, true, 'enter', path.join(home, 'Trabajo'), null],
    compiledBridge(),
  );
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(failures, v.desktop, true, 'isDesktopRuntime');
  expectEqual(failures, v.version, '2.0.0', 'invoke');
  expectEqual(
    failures,
    v.rejection,
    ['string', 'Command open_workspaces not found'],
    'rejects with the text',
  );
  expectEqual(
    failures,
    [v.alert, v.confirmNo, v.confirmYes],
    [true, false, true],
    'alertAsync and confirmAsync',
  );
  expectEqual(failures, v.confirmEnter, false, 'Enter on a question answers Cancel');
  expectEqual(failures, [v.folder, v.cancelled], [path.join(home, 'Trabajo'), null], 'pickFolder');
  expectEqual(failures, v.joined, `${home}/Nuevo proyecto`, 'joinPath');
  check(failures, fs.existsSync(path.join(home, 'Nuevo proyecto', 'datos')), 'makeDirectory');
  expectEqual(failures, v.outside, 'forbidden path: /etc/varnelo-test', 'makeDirectory outside home');
  expectEqual(
    failures,
    run.report.dialogs.map((d) => [d.kind, d.title]),
    [
      ['message', 'Varnelo'],
      ['confirm', 'Varnelo'],
      ['confirm', 'Varnelo'],
      ['confirm', 'Varnelo'],
      ['chooser', 'Elegir carpeta de trabajo'],
      ['chooser', 'Elegir carpeta de trabajo'],
    ],
    'dialogs',
  );
  return failures;
});

test('a call nested too deep is refused and one with a huge ignored array is read in part, in order', () => {
  const failures = [];
  const home = freshHome('limits');
  fs.mkdirSync(path.join(home, 'Limites'));
  const v = scriptOutcome(failures, runScript('bridge-limits.js', home));
  if (!v) return failures;
  expectEqual(
    failures,
    [v.setup.ok, v.deep, v.after],
    [
      true,
      { ok: false, error: 'Malformed invocation: nested deeper than 64 levels' },
      { ok: true, value: [] },
    ],
    'the deep call is refused and the window answers the next',
  );
  expectEqual(
    failures,
    [v.big, v.small.ok, v.order],
    [{ ok: true, value: null }, true, ['big', 'small']],
    'in order',
  );
  expectEqual(failures, v.saved, true, 'the database saved past the ignored array');
  return failures;
});

test('calls and replies of several bridge messages arrive whole', () => {
  const failures = [];
  const home = freshHome('long');
  fs.mkdirSync(path.join(home, 'Largo'));
  fs.mkdirSync(path.join(home, 'Largo2'));
  fs.mkdirSync(path.join(home, 'Largo3'));
  const v = scriptOutcome(failures, runScript('long-calls.js', home));
  if (!v) return failures;
  expectEqual(failures, [v.setup.ok, v.save.ok], [true, true], 'setup and save');
  expectEqual(failures, v.open, { ok: true, same: true }, 'open gives the saved database back');
  expectEqual(
    failures,
    [v.pieces.count > 1, v.pieces.same, v.pieces.json, v.pieces.paths],
    [true, true, true, true],
    'open asked in pieces gives the database in its pieces and the rest as text',
  );
  expectEqual(
    failures,
    v.tricky,
    { plain: true, pieces: true, db: true },
    'a long text of escaped quotes and backslashes, whole and in pieces',
  );
  expectEqual(
    failures,
    v.cut,
    { order: ['save', 'open'], open: true, write: true, read: true },
    'calls carrying texts in pieces, and a call made behind one',
  );
  const cutOnDisk = crypto
    .createHash('sha256')
    .update(fs.readFileSync(path.join(home, 'Largo3', 'database.sqlite')));
  expectEqual(failures, cutOnDisk.digest('hex'), v.digest, 'the database sent in pieces, on disk');
  const onDisk = crypto
    .createHash('sha256')
    .update(fs.readFileSync(path.join(home, 'Largo', 'database.sqlite')));
  expectEqual(failures, onDisk.digest('hex'), v.digest, 'database on disk');
  expectEqual(failures, v.write.ok && v.write.value.ok, true, 'write_project_folder');
  const text = JSON.stringify({ nombre: 'a\u{1F600}\u00f1'.repeat(4400000) });
  const descriptor = fs.readFileSync(path.join(home, 'Proyecto largo', 'project.json'), 'utf8');
  check(failures, descriptor === text, `project.json on disk (${descriptor.length} of ${text.length} units)`);
  expectEqual(failures, v.read, { ok: true, same: true }, 'open_project_folder gives the text back');
  expectEqual(failures, [v.together, v.togetherOpen], [[true, true, true], true], 'two long calls at once');
  const second = crypto
    .createHash('sha256')
    .update(fs.readFileSync(path.join(home, 'Largo2', 'database.sqlite')));
  expectEqual(failures, second.digest('hex'), v.digest, 'the database of the second long call on disk');
  const together = fs.readFileSync(path.join(home, 'Proyecto a la vez', 'project.json'), 'utf8');
  check(failures, together === text, 'project.json of the call beside it');
  return failures;
});

test('sub-frames and a second window get no bridge; web links open outside', () => {
  const failures = [];
  const home = freshHome('frames');
  const run = runScript('frames.js', home);
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(failures, v.mainHasIpc, 'object', 'main window has the bridge');
  expectEqual(failures, v.frame, { forge: true, framed: true, hasIpc: 'undefined' }, 'sandboxed sub-frame');
  expectEqual(failures, v.openReturned, null, 'window.open gives no handle to the second window');
  expectEqual(failures, v.secondWindow, { forge: true, framed: false, hasIpc: 'undefined' }, 'second window');
  expectEqual(failures, [v.frameTargetMade, v.windowTargetMade], [false, false], 'forged calls ran');
  check(
    failures,
    !fs.existsSync(path.join(home, 'forjado-marco')) && !fs.existsSync(path.join(home, 'forjado-ventana')),
    'forged folders exist',
  );
  expectEqual(failures, v.openedWeb, null, 'window.open of a web address');
  expectEqual(failures, v.stillHere, 'varnelo://localhost/index.html', 'page stayed');
  expectEqual(failures, v.stillHasIpc, 'object', 'bridge kept');
  expectEqual(
    failures,
    run.report.external,
    ['https://example.org/', 'https://example.org/ventana'],
    'opened in the system browser',
  );
  return failures;
});

test('the page reaches the WebDAV server the sync settings name without CORS, and no other', async () => {
  const failures = [];
  // as its own documentation sets it up: no CORS headers at all
  const dav = await startLighttpd();
  try {
    const other = `http://localhost:${dav.port}`;
    const run = runScript('sync-server.js', freshHome('sync-server'), [], '', {
      mode: { url: dav.url, other },
    });
    const v = scriptOutcome(failures, run);
    if (!v) return failures;
    const blocked = { failed: 'TypeError' };
    const blockedRound = { propfind: blocked, put: blocked, lock: blocked };
    const through = {
      propfind: { status: 207, etag: false, lockToken: false },
      put: { status: 201, etag: true, lockToken: false },
      lock: { status: 201, etag: true, lockToken: true },
    };
    expectEqual(failures, v.before, blockedRound, 'before the server is allowed');
    expectEqual(failures, v.otherServer, blockedRound, 'while another origin is allowed');
    expectEqual(failures, v.allowed, { ok: true, value: null }, 'allow_sync_server');
    expectEqual(failures, v.after, through, 'the allowed server');
    expectEqual(
      failures,
      v.wrongPassword,
      { status: 401, etag: false, lockToken: false },
      'a wrong password',
    );
    expectEqual(failures, v.cleared, { ok: true, value: null }, 'cleared');
    const refusal = (what) => ({ ok: false, error: what });
    expectEqual(
      failures,
      v.refused,
      {
        'http://dem': refusal(
          'La dirección WebDAV no puede llevar usuario ni contraseña: escríbelos en sus campos.',
        ),
        'ftp://127.': refusal(
          'La dirección WebDAV debe empezar por https:// (http:// solo hacia este equipo).',
        ),
        'file:///et': refusal(
          'La dirección WebDAV debe empezar por https:// (http:// solo hacia este equipo).',
        ),
      },
      'refused addresses',
    );
    check(failures, !v.missingUrl.ok, `no url: ${JSON.stringify(v.missingUrl)}`);
    check(failures, !v.secretRefused.ok, `a password in the address: ${JSON.stringify(v.secretRefused)}`);
    check(
      failures,
      !run.stdout.includes('secreto') && !run.stderr.includes('secreto'),
      'a password reached the log',
    );
  } finally {
    await dav.stop();
  }
  return failures;
});

test('a real workspace is set up, saved, closed and reopened in a new process', () => {
  const failures = [];
  const home = freshHome('workspace');
  fs.mkdirSync(path.join(home, 'MiWorkspace'));
  const first = scriptOutcome(failures, runScript('workspace-setup.js', home));
  if (!first) return failures;
  const folder = path.join(home, 'MiWorkspace');
  for (const entry of ['workspace.json', 'database.sqlite', 'backups', 'media']) {
    check(failures, fs.existsSync(path.join(folder, entry)), `missing ${entry}`);
  }
  const second = scriptOutcome(failures, runScript('workspace-reopen.js', home));
  if (!second) return failures;
  expectEqual(failures, second.remembered, folder, 'localStorage survived the restart');
  expectEqual(failures, second.same, true, 'database bytes came back');
  expectEqual(failures, second.workspaceJson, true, 'workspace.json read');
  expectEqual(failures, second.backups, [], 'no backups yet');
  return failures;
});

test('closing the window waits for the page to save and to cut its own sync; a failing or stuck page closes all the same', () => {
  const failures = [];
  // mode, close requests, whether the hook's save reaches the disk
  const rows = [
    ['slow-save', 2, true],
    ['none', 1, false],
    ['fails', 1, false],
    ['never', 1, false],
    ['busy', 1, false],
    ['sync-running', 1, true],
    ['sync-idle', 1, false],
  ];
  for (const [mode, close, saves] of rows) {
    const home = freshHome(`close-${mode}`);
    fs.mkdirSync(path.join(home, 'Cierre'));
    const started = Date.now();
    const run = runScript('close.js', home, [], '', { close, mode });
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    console.log(`     close with ${mode}: the process ended after ${seconds} s`);
    const v = scriptOutcome(failures, run);
    if (!v) continue;
    check(
      failures,
      run.status === 0 && run.signal === null,
      `${mode}: the window did not close by itself (status ${run.status}, signal ${run.signal}) ${run.stderr.slice(-300)}`,
    );
    const db = path.join(home, 'Cierre', 'database.sqlite');
    const onDisk = fs.existsSync(db) ? fs.readFileSync(db).toString('base64') : null;
    expectEqual(failures, onDisk === v.db, saves, `${mode}: the hook's save is on disk`);
  }
  return failures;
});

test('the window answers and draws while a save runs; saves and the calls behind them keep their order', async () => {
  const failures = [];
  const home = freshHome('held-saves');
  const run = await runHeldSaves(home, 'answer', 0);
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(failures, run.status, 0, 'host status');
  expectEqual(failures, v.heldFirst, 1, 'saves held at the gate once the first was sent');
  expectEqual(failures, v.answers, [1, 1, 1, 1, 1], 'probes answered while the save was held');
  expectEqual(failures, v.whileHeld, [], 'replies while the first save was held');
  expectEqual(failures, v.afterFirst, ['save 1'], 'replies once the first save was let go');
  expectEqual(failures, v.heldSecond, 1, 'saves held once the first had answered');
  expectEqual(failures, v.order, ['save 1', 'save 2', 'list'], 'reply order');
  expectEqual(failures, run.digest, v.digest, 'the second save on disk');
  return failures;
});

test('a window closed while its save is held ends only once the save is on disk', async () => {
  const failures = [];
  const home = freshHome('held-close');
  const run = await runHeldSaves(home, 'close', 1);
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(failures, v.heldFirst, 1, 'saves held when the script returned');
  check(failures, run.loopEnded !== null, `the event loop's end was not reported: ${run.stderr.slice(-500)}`);
  if (run.loopEnded) {
    expectEqual(failures, run.loopEnded.running, 1, 'file work running when the loop ended');
    check(failures, run.loopEnded.digest !== v.digest, 'the save was on disk before it was let go');
  }
  check(
    failures,
    run.status === 0 && run.signal === null,
    `the host did not end by itself (status ${run.status}, signal ${run.signal}) ${run.stderr.slice(-300)}`,
  );
  expectEqual(failures, run.digest, v.digest, 'the held save on disk once the host ended');
  return failures;
});

test("the window speaks Spanish under the C locale: dates, colour emoji, a file input's chooser, the leave guard", async () => {
  const failures = [];
  const home = freshHome('spanish');
  const file = path.join(home, 'datos.json');
  fs.writeFileSync(file, '{}');
  const run = await runClickedScript('spanish.js', home, [true, file, false]);
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  expectEqual(
    failures,
    [v.language, v.languages, v.intlLocale, v.date],
    ['es-ES', ['es-ES'], 'es-ES', '16/12/2026, 21:12:00'],
    'languages and dates of the page',
  );
  expectEqual(
    failures,
    [v.emojiInColour, v.chosen, v.guardAsked, v.stayed],
    [true, ['datos.json'], true, true],
    'colour emoji, chosen file, guard',
  );
  const [long, chooser, guard] = run.report.dialogs;
  expectEqual(failures, long?.kind, 'message', 'the long message');
  expectEqual(failures, [chooser?.kind, chooser?.title], ['chooser', 'Seleccionar archivo'], 'chooser');
  for (const d of [long, chooser, guard]) {
    if (!d?.size) continue;
    check(
      failures,
      d.size[0] <= d.screen[0] && d.size[1] <= d.screen[1],
      `${d.kind} of ${d.size} on a screen of ${d.screen}`,
    );
  }
  // GTK's own texts in the chooser come from its Spanish translation.
  const texts = chooser?.texts ?? [];
  check(failures, texts.includes('_Cancelar') && texts.includes('_Abrir'), `chooser buttons: ${texts}`);
  check(failures, texts.includes('Otras ubicaciones'), `chooser texts in Spanish: ${texts}`);
  expectEqual(failures, guard?.kind, 'confirm', 'the leave guard asks natively');
  check(
    failures,
    /no se han guardado/.test(guard?.message ?? '') &&
      guard.texts.includes('_Quedarse') &&
      guard.texts.includes('_Salir sin guardar'),
    `the leave guard says what is lost: ${JSON.stringify(guard)}`,
  );
  return failures;
});

test('page downloads land in Downloads under unique clean names', () => {
  const failures = [];
  const home = freshHome('download');
  const run = runScript('download.js', home);
  const v = scriptOutcome(failures, run);
  if (!v) return failures;
  const downloads = path.join(home, 'Downloads');
  expectEqual(failures, v.first, { path: path.join(downloads, 'varnelo_data_1.json') }, 'first');
  expectEqual(failures, v.second, { path: path.join(downloads, 'varnelo_data_1 (2).json') }, 'second');
  expectEqual(failures, v.sneaky, { path: path.join(downloads, 'fuera.json') }, 'path in the name');
  if (fs.existsSync(path.join(downloads, 'varnelo_data_1.json'))) {
    expectEqual(
      failures,
      fs.readFileSync(path.join(downloads, 'varnelo_data_1.json'), 'utf8'),
      '{"n":1}',
      'first kept',
    );
    expectEqual(
      failures,
      fs.readFileSync(path.join(downloads, 'varnelo_data_1 (2).json'), 'utf8'),
      '{"n":2}',
      'second',
    );
  }
  check(failures, !fs.existsSync(path.join(home, '..', 'fuera.json')), 'wrote outside Downloads');
  return failures;
});

test('shipped window: title, size and a screenshot', async () => {
  const failures = [];
  const home = freshHome('shipped');
  const child = spawn(shipped, [], { env: hostEnv(home), stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  try {
    let info = '';
    for (let i = 0; i < 60 && !/Width/.test(info); i++) {
      await sleep(250);
      info = spawnSync('xwininfo', ['-name', 'Varnelo'], { encoding: 'utf8', timeout: 5000 }).stdout || '';
    }
    const width = Number((info.match(/Width: (\d+)/) || [])[1]);
    const height = Number((info.match(/Height: (\d+)/) || [])[1]);
    expectEqual(failures, [width, height], [1080, 720], `window size (${stderr.slice(-500)})`);
    await sleep(2500); // let the page paint
    const shot = spawnSync('import', ['-window', 'root', screenshot], { timeout: 15000 });
    check(failures, shot.status === 0 && fs.statSync(screenshot).size > 0, 'screenshot');
    check(failures, child.exitCode === null, `host exited early: ${stderr.slice(-500)}`);
  } finally {
    child.kill('SIGTERM');
    await sleep(200);
    if (child.exitCode === null) child.kill('SIGKILL');
  }
  return failures;
});

test('without a display start-up fails with status 101 and one message', () => {
  const failures = [];
  const env = hostEnv(freshHome('nodisplay'));
  delete env.DISPLAY;
  const run = spawnSync(shipped, [], { env, encoding: 'utf8', timeout: 20000, killSignal: 'SIGKILL' });
  expectEqual(failures, run.status, 101, 'exit status');
  check(failures, /cannot open a display/.test(run.stderr), `stderr: ${run.stderr}`);
  return failures;
});

const esc = (s) =>
  String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
let failed = 0;
const rows = [];
for (const c of cases.filter((k) => !process.env.VARNELO_ONLY || k.name.includes(process.env.VARNELO_ONLY))) {
  const started = Date.now();
  let failures;
  try {
    failures = await c.fn();
  } catch (error) {
    failures = [String(error && error.stack ? error.stack : error)];
  }
  const seconds = (Date.now() - started) / 1000;
  if (failures.length) failed++;
  console.log(`${failures.length ? 'FAIL' : 'ok  '} ${c.name} (${seconds.toFixed(1)} s)`);
  for (const f of failures) console.log(`     ${f}`);
  rows.push(
    `  <testcase classname="desktop.window" name="${esc(c.name)}" time="${seconds}">` +
      (failures.length
        ? `<failure message="${esc(failures[0])}">${esc(failures.join('\n'))}</failure>`
        : '') +
      '</testcase>',
  );
}
fs.writeFileSync(
  resultsXml,
  `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop.window" tests="${cases.length}" failures="${failed}">\n${rows.join('\n')}\n</testsuite>\n`,
);
process.exit(failed ? 1 : 0);
