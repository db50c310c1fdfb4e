/* global window */
// The devices of the two-device sync tests, each an installation of its own (its own data,
// client id and credentials vault): a browser (a Chromium profile driven by playwright-core)
// and a window (the desktop test host under Xvfb with a home of its own, driven step by step
// through a control address on 127.0.0.1). Both offer the same steps: open, account, press
// (a sync button of the settings page, answered with the toasts the run showed), addBooking,
// guests, and the project's { id, name, dbBase64 } for the other device to start from.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM, FLAGS } from '../e2e/browser.mjs';
import { until } from '../e2e/pages.mjs';
import { toastRecorder } from '../e2e/sync-pages.mjs';
import { libraryRecord, putLibraryRecord } from '../e2e-persistence/helpers.mjs';
import { hostEnv } from '../lib/host-env.mjs';
import { scriptArgs } from '../lib/host-script.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RESULTS = process.env.RESULTS_DIR ?? os.tmpdir();
const toastsDone = (t) => !/^(Subiendo|Comprobando)/.test(t);
const DIALOG_OF_CONFLICT = /^Conflicto detectado/;

/**
 * The control address the windows ask for their next step: each window has a path of its
 * own; a step waits there until the window asks, and its answer comes back to the caller.
 */
export function startControl() {
  const devices = new Map();
  const of = (name) => {
    if (!devices.has(name)) devices.set(name, { queue: [], waiting: null, pending: null });
    return devices.get(name);
  };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(req.url.split('/')[1] ?? '');
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const d = of(name);
      const answer = body ? JSON.parse(body) : {};
      if (d.pending && !answer.ready && !answer.idle) {
        const { resolve } = d.pending;
        d.pending = null;
        resolve(answer);
      }
      const reply = (step) => {
        res.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' });
        res.end(JSON.stringify(step));
      };
      if (d.queue.length) return reply(d.queue.shift());
      // asked again after a while when nothing came: no request stays open for long
      const idle = setTimeout(() => {
        if (d.waiting === waiter) d.waiting = null;
        reply({ op: 'idle' });
      }, 20_000);
      const waiter = (step) => {
        clearTimeout(idle);
        d.waiting = null;
        reply(step);
      };
      d.waiting = waiter;
      // a window that ended while it asked takes no step
      res.once('close', () => {
        clearTimeout(idle);
        if (d.waiting === waiter) d.waiting = null;
      });
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}`;
      resolve({
        url: (name) => `${url}/${encodeURIComponent(name)}`,
        /** Sends a step to the window `name`; resolves its answer. */
        step(name, op, args) {
          const d = of(name);
          return new Promise((resolveStep, reject) => {
            d.pending = { resolve: resolveStep, reject };
            const step = { op, args };
            if (d.waiting) d.waiting(step);
            else d.queue.push(step);
          });
        },
        /** The window ended: a step waiting for it fails. */
        gone(name, why) {
          const d = of(name);
          d.pending?.reject(new Error(why));
          d.pending = null;
          d.queue = [];
          d.waiting = null;
        },
        close: () => new Promise((r) => server.close(() => r())),
      });
    });
  });
}

let windowCount = 0;

/**
 * A window device: its own home (XDG folders), "workspace" or "folder" kind. `seed`, for the
 * second device: the first one's project ({ id, name, dbBase64 }, and `workspaceFolder` for a
 * workspace, whose files it starts from).
 */
export function windowDevice({ buildDir, control, kind, label }) {
  const name = `${label}-${++windowCount}`;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `varnelo-device-${label}-`));
  const workspace = path.join(home, 'Trabajo');
  const folder = path.join(home, 'Casa');
  fs.mkdirSync(workspace);
  const host = path.join(buildDir, 'varnelo-app-test-host');
  const part = (dir, file) => fs.readFileSync(path.join(dir, file), 'utf8');
  const prelude = () =>
    part(path.join(here, '../desktop/window'), 'app-prelude.js') +
    part(path.join(here, '../desktop/window'), 'sync-setup.js');
  let child = null;
  let exited = null;
  let runs = 0;
  let project = null;

  const start = (script, source, answers, vars) => {
    const args = scriptArgs(script, source.replace('@PRELUDE@', prelude), answers, vars);
    const log = fs.openSync(path.join(RESULTS, `webdav-window-${name}-${++runs}.log`), 'w');
    const proc = spawn(host, [...args, '--test-probe', '--test-timeout', '0'], {
      env: hostEnv(home),
      stdio: ['pipe', log, log],
    });
    fs.closeSync(log);
    return proc;
  };

  /** The window's log of its latest run (what it printed), for a failure's message. */
  const lastLog = () => {
    try {
      return fs.readFileSync(path.join(RESULTS, `webdav-window-${name}-${runs}.log`), 'utf8').slice(-1500);
    } catch {
      return '';
    }
  };

  const device = {
    label,
    kind: `window-${kind}`,
    home,
    /** Starts the window (again, after it ended) and opens its project. */
    async launch(seed = null) {
      if (kind === 'folder' && !fs.existsSync(folder)) {
        const setup = start(
          'folder-setup.js',
          part(path.join(here, 'window'), 'folder-setup.js'),
          [workspace],
          {
            SEED: seed && { id: seed.id, name: seed.name, dbBase64: seed.dbBase64 },
            FOLDER: folder,
          },
        );
        const code = await new Promise((r) => setup.once('exit', r));
        if (code !== 0)
          throw new Error(`${label}: the project folder was not set up (${code}): ${lastLog()}`);
      }
      if (kind === 'workspace' && seed?.workspaceFolder && fs.readdirSync(workspace).length === 0)
        fs.cpSync(seed.workspaceFolder, workspace, { recursive: true, filter: (f) => !f.includes('/sync') });
      child = start('driver.js', part(path.join(here, 'window'), 'driver.js'), [workspace], {
        CONTROL: control.url(name),
        KIND: kind,
      });
      exited = new Promise((r) =>
        child.once('exit', (code, signal) => {
          control.gone(name, `${label}: the window ended (${code ?? signal}): ${lastLog()}`);
          r({ code, signal });
        }),
      );
      const opened = await device.step('open');
      project = { id: opened.id, name: 'Casa' };
      return opened;
    },
    doing: 'nothing yet',
    async step(op, args) {
      device.doing = `${op} ${args?.name ?? ''}`.trim();
      const answer = await control.step(name, op, args);
      device.doing = `after ${device.doing}`;
      if (!answer.ok) throw new Error(`${label} ${op}: ${answer.error}\n${answer.page ?? ''}`);
      return answer.value;
    },
    account: (url, user, pass) => device.step('account', { url, user, pass }),
    press: (buttonName, wait = true) => device.step('press', { name: buttonName, wait }),
    tabText: async () => (await device.step('tabText')).tab,
    save: () => device.step('save'),
    addBooking: (guest) => device.step('addBooking', { name: guest }),
    guests: async () => (await device.step('guests')).names,
    /** What the second device starts from: this one's project as it is on disk. */
    async seed() {
      await device.step('save');
      if (kind === 'workspace')
        return {
          ...project,
          workspaceFolder: workspace,
          dbBase64: fs.readFileSync(path.join(workspace, 'database.sqlite')).toString('base64'),
        };
      const json = JSON.parse(fs.readFileSync(path.join(folder, 'project.json'), 'utf8'));
      return {
        id: json.id,
        name: json.name,
        dbBase64: fs.readFileSync(path.join(folder, 'db.sqlite')).toString('base64'),
      };
    },
    /** The close button; resolves once the process ended (the process then ends, at once or
     * after a bounded wait for its sync). */
    async closeWindow() {
      await device.step('close');
      device.doing = 'closing';
      const ended = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 60_000))]);
      if (!ended) throw new Error(`${label}: the window did not end within 60 s of its close button`);
      return ended;
    },
    /** The process killed outright, as a crash or a power cut. */
    async kill() {
      child.kill('SIGKILL');
      return exited;
    },
    ended: () => exited,
    async quit() {
      if (!child || child.exitCode !== null || child.signalCode !== null) return;
      control.step(name, 'quit').catch(() => {});
      const done = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 15_000))]);
      // a window that does not end on its own is a fault its case reports; here it only goes
      if (!done) child.kill('SIGKILL');
    },
    async dispose() {
      await device.quit();
      fs.rmSync(home, { recursive: true, force: true });
    },
    lastLog,
  };
  return device;
}

/**
 * A browser device: a Chromium profile of its own on the app served at `appUrl`. A conflict's
 * question is declined (and kept in `dialogs`): the tests never force.
 */
export function browserDevice({ appUrl, label }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `varnelo-device-${label}-`));
  let context = null;
  let page = null;
  let projectId = null;
  const dialogs = [];
  const problems = [];

  const openPage = async () => {
    if (context) return openTab();
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: FLAGS,
      viewport: { width: 1280, height: 800 },
      locale: 'es-ES',
      timezoneId: 'Europe/Madrid',
    });
    // every wait is on state; the time-out only stops a hung test
    context.setDefaultTimeout(120_000);
    await context.addInitScript(toastRecorder);
    for (const old of context.pages()) await old.close();
    return openTab();
  };
  const openTab = async () => {
    page = await context.newPage();
    page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void (DIALOG_OF_CONFLICT.test(d.message()) ? d.dismiss() : d.accept());
    });
    await page.goto(appUrl);
  };
  const tab = () => page.locator('[data-tab="sync"]');
  const openSyncTab = async () => {
    if (!(await tab().isVisible())) {
      await page.evaluate(() => (window.location.hash = '/settings'));
      await page.getByRole('tab', { name: 'Sincronización (BYOC)' }).click();
    }
    await tab().waitFor();
  };
  const inStore = (fn, arg) =>
    page.evaluate(
      async ([body, a]) =>
        new Function('store', 'arg', `return (${body})(store, arg);`)(window.projectManager.getStore(), a),
      [fn.toString(), arg],
    );
  const ready = () => page.locator('aside').first().waitFor();

  const device = {
    label,
    kind: 'browser',
    doing: 'nothing yet',
    dialogs,
    problems,
    get page() {
      return page;
    },
    /** Opens the browser (again, after it was killed) on its project; a new one when it has
     * none, or the `seed` project of another device. */
    async launch(seed = null) {
      device.doing = 'launch';
      await openPage();
      await page.waitForFunction(() => window.projectManager);
      if (!projectId) {
        await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
        await ready();
        projectId = await page.evaluate(() => window.projectManager.getCurrentProjectId());
        if (seed) {
          // the other device's project under its id, as if copied over: this profile's record
          // with the other's id, name and database
          const own = await until(() => libraryRecord(page, projectId), 'the new project in the library');
          await putLibraryRecord(page, {
            ...own,
            id: seed.id,
            name: seed.name,
            data: [...Buffer.from(seed.dbBase64, 'base64')],
          });
          projectId = seed.id;
        }
      }
      const current = await page.evaluate(() => window.projectManager?.getCurrentProjectId?.() ?? null);
      if (current !== projectId) {
        const opened = await page.evaluate((id) => window.projectManager.loadProject(id), projectId);
        if (!opened) throw new Error(`${label}: project ${projectId} did not open`);
        await page.reload();
      }
      await ready();
      return { id: projectId };
    },
    async account(url, user, pass) {
      await openSyncTab();
      await tab().getByRole('switch', { name: 'Estado de Sincronización' }).check();
      await tab().getByLabel('URL WebDAV (Endpoint)').fill(url);
      await tab().getByLabel('Usuario').fill(user);
      await tab().getByLabel('Contraseña / App Token').fill(pass);
      const before = await page.evaluate(() => window.shownToasts.length);
      await tab().getByRole('button', { name: 'Guardar Cambios', exact: true }).click();
      await page.waitForFunction(
        (n) => window.shownToasts.slice(n).includes('Configuración guardada'),
        before,
      );
    },
    /** Presses a sync button; with `wait`, resolves what the run showed once the tab takes
     * presses again. */
    async press(name, wait = true) {
      device.doing = `press ${name}`;
      await openSyncTab();
      const button = tab().getByRole('button', { name: new RegExp(`^${name}`) });
      const before = await page.evaluate(() => window.shownToasts.length);
      const asked = dialogs.length;
      await button.click();
      if (!wait) return {};
      // the outcome: a toast that is not the one of a run going on, or a question, and the
      // tab taking presses again
      try {
        await until(
          async () =>
            (dialogs.length > asked ||
              (await page.evaluate(
                (n) => window.shownToasts.slice(n).some((t) => !/^(Subiendo|Comprobando)/.test(t)),
                before,
              ))) &&
            (await button.isEnabled()),
          `the outcome of ${name}`,
          150_000,
        );
      } catch (err) {
        const shown = await page.evaluate((n) => window.shownToasts.slice(n), before);
        throw new Error(`${label}: no outcome of ${name} after 150 s; shown ${JSON.stringify(shown)}`, {
          cause: err,
        });
      }
      const toasts = (await page.evaluate((n) => window.shownToasts.slice(n), before)).filter(toastsDone);
      return { toasts, dialogs: dialogs.slice(asked), tab: await tab().innerText() };
    },
    tabText: async () => {
      await openSyncTab();
      return tab().innerText();
    },
    /** The project written where it lives, as the periodic save would. */
    save: () => page.evaluate(() => window.projectManager.saveProject()),
    addBooking: (guest) =>
      inStore(
        (store, g) =>
          store.transaction((tx) =>
            tx.executeWithParams(
              "INSERT INTO bookings (id, guest_name, check_in, check_out, status) VALUES (?, ?, '2026-05-01', '2026-05-03', 'confirmed')",
              [g, g],
            ),
          ),
        guest,
      ),
    guests: () =>
      inStore(async (store) =>
        (await store.query("SELECT guest_name FROM bookings WHERE guest_name LIKE 'r%' ORDER BY 1")).map(
          (r) => r.guest_name,
        ),
      ),
    async seed() {
      const record = await until(() => libraryRecord(page, projectId), 'the project in the library');
      return {
        id: projectId,
        name: record.name ?? 'Casa',
        dbBase64: Buffer.from(record.data).toString('base64'),
      };
    },
    /** The tab's page ended at once (closed or reloaded mid-run: no unload handler, its
     * requests cut); the browser and its storage stay, and the next launch opens a new tab. */
    async kill() {
      await page.close({ runBeforeUnload: false });
      page = null;
    },
    async quit() {
      await context?.close().catch(() => {});
      context = null;
    },
    async dispose() {
      await device.quit();
      fs.rmSync(profile, { recursive: true, force: true });
    },
    lastLog: () => problems.join('\n'),
  };
  return device;
}
