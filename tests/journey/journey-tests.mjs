// One working day, the same steps (steps.mjs) in the real desktop window and in Chromium:
// a folder chosen, apartments and prices, bookings by hand, an iCal feed, a document scan,
// housekeeping, a bank CSV, a message, the website preview, a settings change, a backup and
// its restore, a WebDAV upload, close, reopen, and every item found again on its page.
// Screenshots of each step in <results>/journey-window and <results>/journey-chromium.
//   node journey-tests.mjs <build-dir> <results-dir> [window|chromium ...]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from '../e2e/browser.mjs';
import { hostEnv } from '../lib/host-env.mjs';
import { hostReport, scriptArgs } from '../lib/host-script.mjs';
import { startChannelWorkerStub } from '../lib/channel-worker-stub.mjs';
import { windowCases } from '../lib/window-cases.mjs';
import { answersOf, DAY, REOPENED, runSteps } from './steps.mjs';

const [buildDir, resultsDir, ...only] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const wanted = (name) => only.length === 0 || only.includes(name);
const ZONE = 'Europe/Madrid';
const DAV_PASS = 'clave-ñ€';

// The day's local dates in Madrid, where both the window and Chromium are set.
const madridDay = (offset) => {
  const at = new Date(Date.now() + offset * 86400000);
  return new Intl.DateTimeFormat('en-CA', {
    timeZone: ZONE,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
  }).format(at);
};

// A Spanish identity card's machine-readable zone, as a photo of it (the OCR reads it).
function documentPhoto() {
  const zone = [
    'IDESPBAA000589599999999R<<<<<<',
    '8001014F3106028ESP<<<<<<<<<<<9',
    'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
  ];
  const png = spawnSync('convert', [
    ...['-background', 'white', '-fill', 'black', '-font', 'DejaVu-Sans-Mono', '-pointsize', '36'],
    ...['-gravity', 'center', '-size', '1600x1000', `label:${zone.join('\n')}`, 'png:-'],
  ]).stdout;
  if (!png || png.length === 0) throw new Error('ImageMagick made no document photo');
  return { name: 'dni.png', type: 'image/png', base64: png.toString('base64') };
}

function dayFacts({ folder, workerUrl, feedUrl, davUrl }) {
  const month = (d) => d.slice(0, 7);
  const from = madridDay(1);
  const to = month(madridDay(3)) === month(from) ? madridDay(3) : from;
  const today = madridDay(0);
  const bankCsv = [
    'Fecha;Tipo;Importe;Concepto;Huésped;Apartamento;Plataforma;Reserva_ID;Llegada;Noches',
    `${today};Ingreso;240;Transferencia estancia;Lucía Prado;Ático Norte;;;;`,
    `${today};Gasto;-45;Lavandería Sol;;Bajo Sur;;;;`,
  ].join('\n');
  return {
    folder,
    property: 'Casa del Viaje',
    apartments: ['Ático Norte', 'Bajo Sur'],
    prices: ['95', '70'],
    priceFrom: from,
    priceTo: to,
    priceNextMonth: month(from) !== month(today),
    dates: Object.fromEntries([-8, -2, 0, 3, 4, 7, 11, 14].map((n) => [n, madridDay(n)])),
    workerUrl,
    feedUrl,
    feedGuest: 'Marta Ríos',
    documentPhoto: documentPhoto(),
    checklist: ['Limpieza general', 'Reponer amenities', 'Revisar desperfectos'],
    bankCsv: { name: 'banco.csv', type: 'text/csv', base64: Buffer.from(bankCsv).toString('base64') },
    bankExpense: 'Lavandería Sol',
    message: 'Hola Carmen, su apartamento está listo desde las 16:00.',
    business: 'Apartamentos del Viaje SL',
    dav: { url: davUrl, user: 'demo', pass: DAV_PASS },
  };
}

// Dates travel as a table: the steps' `day.date(n)` is rebuilt from it on each side.
const withDates = (facts) => ({ ...facts, date: (n) => facts.dates[n] });

const feedOf = (from, to) =>
  [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//journey//EN',
    'BEGIN:VEVENT',
    'UID:marta@airbnb.test',
    `DTSTART;VALUE=DATE:${from.replaceAll('-', '')}`,
    `DTEND;VALUE=DATE:${to.replaceAll('-', '')}`,
    'SUMMARY:Marta Ríos (Airbnb)',
    'END:VEVENT',
    'END:VCALENDAR',
    '',
  ].join('\r\n');

// The host's process, whose window takes the keys pressed on the display.
let hostPid = 0;

/** Keys pressed (xdotool's names, "shift+Tab") or text typed on the X display, into the host's window. */
function onDisplay(what, query) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(hostPid)], {
    encoding: 'utf8',
    timeout: 30000,
  });
  const window = found.stdout.trim().split('\n').filter(Boolean).at(-1);
  if (!window) return { status: 1, stderr: `no window of the host (pid ${hostPid}) on the display` };
  const act =
    what === 'keys'
      ? ['key', '--clearmodifiers', ...query.get('keys').split(' ')]
      : ['type', '--clearmodifiers', '--delay', '40', query.get('text')];
  return spawnSync('xdotool', ['windowfocus', '--sync', window, ...act], { timeout: 60000 });
}

// Screenshots of the window and the keyboard on its display: the page asks this server,
// which takes the X screen or presses the keys, and answers.
function startShotServer(dir) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let done;
    if (url.pathname === '/keys' || url.pathname === '/type') {
      done = onDisplay(url.pathname.slice(1), url.searchParams);
    } else {
      const name = url.searchParams.get('name') ?? 'shot';
      const file = path.join(dir, `${name.replace(/[^\w.-]/g, '_')}.png`);
      done = spawnSync('import', ['-window', 'root', file], { timeout: 30000 });
    }
    res.writeHead(done.status === 0 ? 200 : 500, {
      'Access-Control-Allow-Origin': '*',
      'Content-Type': 'text/plain',
    });
    res.end(done.status === 0 ? 'ok' : String(done.stderr));
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }),
    ),
  );
}

// The steps as one page script for the window's host: the window's primitives, the steps
// file without its exports, and the run of one list.
function windowScript(list, facts, shotUrl) {
  const primitives = fs.readFileSync(path.join(here, 'window-driver.js'), 'utf8');
  const steps = fs.readFileSync(path.join(here, 'steps.mjs'), 'utf8').replace(/^export /gm, '');
  return [
    primitives,
    steps,
    `const facts = ${JSON.stringify(facts)};`,
    'const day = { ...facts, date: (n) => facts.dates[n] };',
    `const d = windowDriver(${JSON.stringify(shotUrl)});`,
    `return { done: await runSteps(d, ${list}, day), problems: d.problems };`,
  ].join('\n');
}

function runHost(home, source, answers, { close = 0, timeout = 900, log } = {}) {
  const args = scriptArgs('journey.js', source, answers);
  args.push('--test-timeout', String(timeout));
  if (close) args.push('--test-close', String(close));
  const child = spawn(path.join(buildDir, 'varnelo-app-test-host'), args, {
    env: hostEnv(home, { TZ: ZONE }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  hostPid = child.pid;
  const killer = setTimeout(() => child.kill('SIGKILL'), (timeout + 60) * 1000);
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (b) => (stdout += b));
  child.stderr.on('data', (b) => (stderr += b));
  return new Promise((resolve, reject) =>
    child.on('close', (status, signal) => {
      clearTimeout(killer);
      if (log) fs.writeFileSync(log, `${stdout}\n--- stderr\n${stderr}`);
      const report = hostReport(stdout);
      if (!report)
        return reject(new Error(`no report (status ${status}, signal ${signal})\n${stderr.slice(-1500)}`));
      if (!report.ok)
        return reject(new Error(`${report.error.slice(0, 1500)}\ndialogs ${JSON.stringify(report.dialogs)}`));
      if (status !== 0 || signal)
        return reject(new Error(`the host ended with status ${status}, signal ${signal}`));
      resolve(report);
    }),
  );
}

const assert = (cond, text) => {
  if (!cond) throw new Error(text);
};
// Both writers keep a project's state in the folder `sync` of its folder on the server.
const remoteStates = (root) => {
  const dir = path.join(root, 'VarneloSync');
  return fs.existsSync(dir)
    ? fs.readdirSync(dir).filter((id) => fs.existsSync(path.join(dir, id, 'sync', 'state.json')))
    : [];
};

// lighttpd behind the fault proxy, in a process of its own that ends with this one; with
// `corsOrigin`, set up to answer a browser page of that origin (the window needs no CORS).
async function startDav(corsOrigin = '') {
  const child = spawn(process.execPath, [path.join(here, '..', 'webdav', 'serve.mjs')], {
    env: {
      ...process.env,
      DAV_USERS: JSON.stringify([{ user: 'demo', pass: DAV_PASS }]),
      DAV_CORS_ORIGIN: corsOrigin,
    },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const info = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (b) => {
      out += b;
      if (out.includes('\n')) resolve(JSON.parse(out.split('\n')[0]));
    });
    child.once('exit', (code) => reject(new Error(`the WebDAV server stopped (${code})`)));
  });
  return { ...info, stop: () => child.stdin.end() };
}

const dav = await startDav();
const worker = await startChannelWorkerStub();
const { test, runCases } = windowCases('journey');

if (wanted('window'))
  test('a working day in the desktop window, closed and opened again', async () => {
    const shots = path.join(resultsDir, 'journey-window');
    fs.mkdirSync(shots, { recursive: true });
    const shot = await startShotServer(shots);
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-journey-'));
    const folder = path.join(home, 'Trabajo');
    fs.mkdirSync(folder);
    const facts = dayFacts({
      folder,
      workerUrl: worker.url,
      feedUrl: worker.feedUrl('ventana'),
      davUrl: dav.url,
    });
    worker.setFeed('ventana', feedOf(madridDay(10), madridDay(13)));
    const before = remoteStates(dav.root);
    try {
      const first = await runHost(
        home,
        windowScript('DAY', facts, shot.url),
        answersOf(DAY, withDates(facts)),
        {
          close: 1,
          log: path.join(shots, 'host-day.log'),
        },
      );
      assert(first.value.done.length === DAY.length, `day: ${JSON.stringify(first.value)}`);
      assert(remoteStates(dav.root).length === before.length + 1, 'no project state on the WebDAV server');
      const second = await runHost(
        home,
        windowScript('REOPENED', facts, shot.url),
        answersOf(REOPENED, withDates(facts)),
        {
          log: path.join(shots, 'host-reopened.log'),
        },
      );
      assert(second.value.done.length === REOPENED.length, `reopened: ${JSON.stringify(second.value)}`);
    } finally {
      shot.close();
    }
  });

if (wanted('chromium'))
  test('the same day in Chromium, the page closed and opened again', async () => {
    const shots = path.join(resultsDir, 'journey-chromium');
    fs.mkdirSync(shots, { recursive: true });
    const server = await serve();
    const browser = await launch({ width: 1400, height: 900 });
    const { chromiumDriver } = await import('./chromium-driver.mjs');
    const davForPage = await startDav(new URL(server.url).origin);
    let d;
    try {
      const facts = dayFacts({
        folder: null,
        workerUrl: worker.url,
        feedUrl: worker.feedUrl('chromium'),
        davUrl: davForPage.url,
      });
      worker.setFeed('chromium', feedOf(madridDay(10), madridDay(13)));
      const before = remoteStates(davForPage.root);
      d = await chromiumDriver(browser, server.url, shots);
      await runSteps(d, DAY, withDates(facts));
      assert(
        remoteStates(davForPage.root).length === before.length + 1,
        'no project state on the WebDAV server',
      );
      await runSteps(d, REOPENED, withDates(facts));
      const unexpected = d.problems.filter((p) => !/status of 404/.test(p));
      assert(unexpected.length === 0, `page errors: ${unexpected.join('\n')}`);
    } finally {
      if (d) console.log(`     dialogs in Chromium: ${JSON.stringify(d.dialogs)}`);
      await browser.close();
      await server.close();
      davForPage.stop();
    }
  });

process.on('exit', () => dav.stop());
await runCases(path.join(resultsDir, 'journey.xml'));
