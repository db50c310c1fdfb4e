// Two devices keep one project in step through the owner's own WebDAV server, along the
// user's path: the sync tab's "Subir a la Nube" on one, "Descargar de Nube" on the other, in
// the real engines (the page in Chromium, the window's WebKit and its native engine) against
// lighttpd, Apache, nginx and rclone started directly on 127.0.0.1 as their documentation
// configures them. A browser meets each server with the CORS set-up the README gives; a window
// meets it with no CORS setting at all. Each device is an installation of its own (its own
// data, client id and credentials vault). A fault proxy stands in front only where a case
// cuts or holds a request.
//   VARNELO_BUILD_DIR  the build with the window's test host
//   VARNELO_SYNC_JOBS  cases at a time (default: half the cores this process may use, at least 2)
//   VARNELO_SYNC_ROUNDS  alternating rounds after the first exchange (default 10)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { serve } from '../e2e/browser.mjs';
import { startApache, startLighttpd, startNginx, startRclone } from './dav-server.mjs';
import { browserDevice, startControl, windowDevice } from './devices.mjs';
import { startFaultProxy } from './fault-proxy.mjs';

const BUILD = process.env.VARNELO_BUILD_DIR ?? path.resolve('build');
const JOBS = Number(process.env.VARNELO_SYNC_JOBS) || Math.max(2, Math.floor(os.availableParallelism() / 2));
const ROUNDS = Number(process.env.VARNELO_SYNC_ROUNDS ?? 10);
const CASE_LIMIT_MS = 300_000;
const CAN_MOUNT = process.getuid?.() === 0;
if (!CAN_MOUNT) console.log('not root: the full-disk cases (a tmpfs) are left out');
const USER = 'demo';
const PASS = 'clave-ñ€';

const UPLOADED = 'Subida completada con éxito.';
const DOWNLOADED = 'Sincronización completada.';
const NO_CORS =
  'El servidor WebDAV no admite conexiones desde el navegador (CORS): configúralo como indica el README o usa la aplicación de escritorio.';
const BAD_LOGIN = 'El servidor WebDAV rechazó el usuario o la contraseña.';
/** What the sync tab tells the owner of a server that cannot keep two devices apart. */
const NO_LOCKS_NOTICE = /bloqueo/i;

/** The servers and their variants: `cors` where the server can send CORS headers at all. */
const SERVERS = [
  { name: 'lighttpd', start: startLighttpd, cors: true, locks: true },
  { name: 'lighttpd without lock database', start: startLighttpd, cors: true, locks: false },
  { name: 'apache', start: startApache, cors: true, locks: true },
  { name: 'nginx', start: startNginx, cors: true, locks: true },
  { name: 'nginx without lock zone', start: startNginx, cors: true, locks: false },
  { name: 'rclone', start: startRclone, cors: false, locks: true },
];

const env = { app: null, control: null, servers: new Map() };
const outcomes = [];

/** The server of `config` in `variant` ("cors", "plain" or "disk"), started once. */
function server(config, variant) {
  const key = `${config.name}/${variant}`;
  if (!env.servers.has(key)) {
    const options = {
      users: [{ user: USER, pass: PASS }],
      locks: config.locks,
      ...(variant === 'cors' ? { cors: { origin: new URL(env.app.url).origin } } : {}),
      // room for the folders and a little more: the first upload cannot fit
      ...(variant === 'disk' ? { diskBytes: 64 * 1024 } : {}),
    };
    env.servers.set(key, config.start(options));
  }
  return env.servers.get(key);
}

// Cases run side by side, JOBS at a time: each holds its own devices and project.
let running = 0;
const waiting = [];
async function slot(fn) {
  if (running >= JOBS) await new Promise((r) => waiting.push(r));
  running++;
  try {
    return await fn();
  } finally {
    running--;
    waiting.shift()?.();
  }
}

/** A device of `kind` ("browser", "workspace" or "folder"), disposed when the case ends. */
function device(kind, label, devices) {
  const d =
    kind === 'browser'
      ? browserDevice({ appUrl: env.app.url, label })
      : windowDevice({ buildDir: BUILD, control: env.control, kind, label });
  devices.push(d);
  return d;
}

/** Two devices on one project: the first makes it, the second starts from a copy of it; each
 * saves its own account for `url`. */
async function pair(kindA, kindB, url, devices) {
  const a = device(kindA, `A-${kindA}`, devices);
  const b = device(kindB, `B-${kindB}`, devices);
  await a.launch();
  await b.launch(await a.seed());
  await a.account(url, USER, PASS);
  await b.account(url, USER, PASS);
  return [a, b];
}

function expectShown(outcome, text, what) {
  assert.ok(
    outcome.toasts.some((t) => t.includes(text)) && outcome.dialogs.length === 0,
    `${what}: expected "${text}" and no question; shown ${JSON.stringify(outcome.toasts)}, asked ${JSON.stringify(outcome.dialogs)}`,
  );
}

const roundName = (i) => `r${String(i).padStart(2, '0')}`;

/** `from` changes the project and uploads, `to` downloads and has the change; then the other
 * way round, `rounds` more times. */
async function exchange(a, b, rounds, names = [], tabs = []) {
  let [from, to] = [a, b];
  const first = names.length;
  for (let i = first; i <= first + rounds; i++) {
    const name = roundName(i);
    await from.addBooking(name);
    const up = await from.press('Subir a la Nube');
    expectShown(up, UPLOADED, `round ${i}: ${from.label} uploads`);
    const down = await to.press('Descargar de Nube');
    expectShown(down, DOWNLOADED, `round ${i}: ${to.label} downloads`);
    tabs.push(up.tab, down.tab);
    assert.deepEqual(await to.guests(), [...names, name], `round ${i}: ${to.label} has every change`);
    names.push(name);
    [from, to] = [to, from];
  }
  return names;
}

/** `from` uploads what it holds and `to` downloads it: then `to` has `names`. */
async function upAndDown(from, to, names) {
  expectShown(await from.press('Subir a la Nube'), UPLOADED, `${from.label} uploads at once`);
  expectShown(await to.press('Descargar de Nube'), DOWNLOADED, `${to.label} downloads at once`);
  assert.deepEqual(await to.guests(), names, `${to.label} has every change`);
}

/** A case on one server: its devices are disposed when it ends, its outcome kept for the
 * summary. */
function serverCase(config, title, body, { when = true } = {}) {
  const name = `${config.name}: ${title}`;
  if (!when) return;
  it(name, () =>
    slot(async () => {
      const devices = [];
      let timer;
      try {
        // a hang guard of the case's own, which names what each device was doing
        const hung = new Promise((_, reject) => {
          timer = setTimeout(
            () =>
              reject(
                new Error(`the case hung: ${devices.map((d) => `${d.label} at ${d.doing}`).join(', ')}`),
              ),
            CASE_LIMIT_MS,
          );
        });
        await Promise.race([body(devices), hung]);
        outcomes.push({ server: config.name, title, ok: true });
      } catch (err) {
        outcomes.push({ server: config.name, title, ok: false });
        const logs = devices.map((d) => `--- ${d.label}:\n${d.lastLog?.() ?? ''}`).join('\n');
        err.message += `\n${logs}`.slice(0, 4000);
        throw err;
      } finally {
        clearTimeout(timer);
        await Promise.all(devices.map((d) => d.dispose().catch(() => {})));
      }
    }),
  );
}

/** Holds the next upload of a database once its body started (after the lock was taken). */
async function holdUpload(proxy) {
  proxy.addRule({ method: 'PUT', path: 'db\\.sqlite\\.uploading', holdRequestAfter: 1024, times: 1 });
  return async () => {
    const end = Date.now() + 120_000;
    while (!proxy.log.some((e) => e.held)) {
      if (Date.now() > end) throw new Error(`no upload reached the server: ${JSON.stringify(proxy.log)}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
}

/** The files a server keeps for the project, the temporaries of cut uploads included. */
function remoteFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.existsSync(dir) ? fs.readdirSync(dir, { withFileTypes: true }) : []) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else out.push(path.relative(root, p));
    }
  };
  walk(path.join(root, 'VarneloSync'));
  return out.sort();
}

describe('two devices in step through a WebDAV server', { concurrency: true }, () => {
  before(async () => {
    env.app = await serve();
    env.control = await startControl();
  });
  after(async () => {
    const started = await Promise.allSettled([...env.servers.values()]);
    await Promise.all(
      started.filter((s) => s.status === 'fulfilled').map((s) => s.value.stop().catch(() => {})),
    );
    await env.control?.close();
    await env.app?.close();
    const table = outcomes
      .sort((x, y) => `${x.server} ${x.title}`.localeCompare(`${y.server} ${y.title}`))
      .map((o) => `${o.ok ? 'pass' : 'FAIL'}  ${o.server}: ${o.title}`);
    fs.writeFileSync(
      path.join(process.env.RESULTS_DIR ?? os.tmpdir(), 'webdav-two-devices.txt'),
      `${table.join('\n')}\n`,
    );
  });

  for (const config of SERVERS) {
    const browserUrl = async () => (await server(config, 'cors')).url;
    const windowUrl = async () => (await server(config, 'plain')).url;
    const noLocks = !config.locks;

    for (const [kindA, kindB, where] of [
      ['browser', 'browser', 'cors'],
      ['workspace', 'browser', 'cors'],
      ['folder', 'browser', 'cors'],
      ['workspace', 'workspace', 'plain'],
      ['folder', 'folder', 'plain'],
    ]) {
      const title = `${kindA} and ${kindB}: first upload, second-device download and ${ROUNDS} alternating rounds`;
      serverCase(
        config,
        title,
        async (devices) => {
          const url = where === 'cors' ? await browserUrl() : await windowUrl();
          const [a, b] = await pair(kindA, kindB, url, devices);
          const tabs = [];
          await exchange(a, b, ROUNDS, [], tabs);
          // a server without locks syncs, and the owner is told, in the tab, what it cannot do
          const told = tabs.filter((t) => NO_LOCKS_NOTICE.test(t)).length;
          if (noLocks) assert.ok(told > 0, 'the sync tab tells of the missing locks');
          else assert.equal(told, 0, 'no word of missing locks on a server that has them');
        },
        { when: where === 'plain' || config.cors },
      );
    }

    for (const order of ['the same window uploads at once', 'the other device uploads at once']) {
      serverCase(config, `a window closed mid-upload, then ${order}`, async (devices) => {
        const dav = await server(config, 'plain');
        const proxy = await startFaultProxy({ target: dav.url });
        try {
          const [a, b] = await pair('workspace', 'workspace', proxy.url, devices);
          const names = await exchange(a, b, 0);
          await a.addBooking(roundName(1));
          await a.save();
          const held = await holdUpload(proxy);
          await a.press('Subir a la Nube', false);
          await held();
          const closed = await a.closeWindow();
          proxy.clearRules();
          assert.equal(closed.signal, null, 'the window ended on its own once closed');
          if (order.startsWith('the same')) {
            await a.launch();
            await upAndDown(a, b, [...names, roundName(1)]);
          } else {
            await b.addBooking(roundName(2));
            expectShown(await b.press('Subir a la Nube'), UPLOADED, 'the other device uploads at once');
          }
        } finally {
          await proxy.stop();
        }
      });
    }

    for (const kind of ['folder', 'browser']) {
      serverCase(
        config,
        `a ${kind === 'browser' ? 'browser tab' : kind} run killed inside LOCK, then the same device and the other`,
        async (devices) => {
          const dav = await server(config, kind === 'browser' ? 'cors' : 'plain');
          const proxy = await startFaultProxy({ target: dav.url });
          try {
            const [a, b] = await pair(kind, kind, proxy.url, devices);
            const names = await exchange(a, b, 0);
            await a.addBooking(roundName(1));
            // kept where it lives first: the kill cuts the sync run, not an unsaved change
            await a.save();
            const held = await holdUpload(proxy);
            await a.press('Subir a la Nube', false);
            await held();
            await a.kill();
            proxy.clearRules();
            await a.launch();
            assert.deepEqual(
              await a.guests(),
              [...names, roundName(1)],
              'the killed device kept its saved change',
            );
            // the same device takes its own lock back and uploads; the other one downloads it
            await upAndDown(a, b, [...names, roundName(1)]);
          } finally {
            await proxy.stop();
          }
        },
        { when: kind !== 'browser' || config.cors },
      );
    }

    serverCase(
      config,
      'disk full: a Spanish message, nothing left behind, and the upload once there is room',
      async (devices) => {
        const dav = await server(config, 'disk');
        const [a] = await pair('workspace', 'workspace', dav.url, devices);
        const full = await a.press('Subir a la Nube');
        const text = full.toasts.join(' | ');
        assert.ok(
          full.toasts.length && !full.toasts.some((t) => t.includes(UPLOADED)),
          `the full disk: ${text}`,
        );
        assert.ok(
          /^Error de subida: El servidor WebDAV/.test(full.toasts.at(-1)),
          `a Spanish sentence: ${text}`,
        );
        assert.ok(!/<\w+|PUT |HTTP\//.test(text), `no raw request or HTML: ${text}`);
        // the owner makes room (the disk grows): the next press goes through, and takes away
        // what the cut upload left (the server's own temporaries of it included)
        execFileSync('mount', ['-o', `remount,size=${64 * 1024 * 1024}`, dav.root], { stdio: 'pipe' });
        expectShown(await a.press('Subir a la Nube'), UPLOADED, 'the upload once there is room');
        const left = remoteFiles(dav.root).filter((f) => f.includes('.uploading.') || f.includes('.tmp.'));
        assert.deepEqual(left, [], 'no temporary of the cut upload kept on the server');
      },
      // a tiny disk is a tmpfs, which only root can mount
      { when: CAN_MOUNT },
    );

    serverCase(
      config,
      'a wrong password reads a Spanish sentence in the browser and the window',
      async (devices) => {
        const tries = [
          ['workspace', await windowUrl()],
          ['folder', await windowUrl()],
        ];
        if (config.cors) tries.push(['browser', await browserUrl()]);
        const wrong = [];
        for (const [kind, url] of tries) {
          const d = device(kind, `wrong-${kind}`, devices);
          await d.launch();
          await d.account(url, USER, 'mala');
          const up = await d.press('Subir a la Nube');
          if (!up.toasts.some((t) => t.includes(BAD_LOGIN)) || up.toasts.join(' ').includes('mala'))
            wrong.push(`${kind}: ${JSON.stringify(up.toasts)}`);
        }
        assert.deepEqual(wrong, [], `each device reads "${BAD_LOGIN}", never the password`);
      },
    );

    serverCase(
      config,
      'a server without CORS reached from Chromium reads the Spanish CORS message',
      async (devices) => {
        const d = device('browser', 'no-cors', devices);
        await d.launch();
        await d.account(await windowUrl(), USER, PASS);
        const up = await d.press('Subir a la Nube');
        assert.ok(
          up.toasts.some((t) => t.includes(NO_CORS)),
          JSON.stringify(up.toasts),
        );
        const down = await d.press('Descargar de Nube');
        assert.ok(
          down.toasts.some((t) => t.includes(NO_CORS)),
          JSON.stringify(down.toasts),
        );
      },
    );
  }
});
