/* global window */
// Shared by the page tests: a new project on a fixed clock, hash navigation, store calls run
// in the page, polling until a check holds, and the toasts.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { launch, serve } from './browser.mjs';

export { launch, serve };

/** Where the page tests leave their screenshots. */
export const SHOTS = process.env.RESULTS_DIR
  ? join(process.env.RESULTS_DIR, 'e2e-screens')
  : join(tmpdir(), 'varnelo-e2e-screens');
mkdirSync(SHOTS, { recursive: true });

/** The built app served for the whole test file; its `url` is there once the file's set-up ran. */
export function servedForFile() {
  let server;
  before(async () => {
    server = await serve();
  });
  after(async () => {
    await server?.close();
  });
  return {
    get url() {
      return server.url;
    },
  };
}

/** A browser for the whole test file (or describe block); its `browser` is there once the set-up ran. */
export function browserForFile(options) {
  let browser;
  before(async () => {
    browser = await launch(options);
  });
  after(async () => {
    await browser?.close();
  });
  return {
    newPage: (...args) => browser.newPage(...args),
    get browser() {
      return browser;
    },
  };
}

/** Friday 2026-03-20 10:00 in Madrid. */
export const NOW = new Date('2026-03-20T10:00:00+01:00');

/**
 * A new project on the fixed clock (on the real one with `realClock`), the page's dialogs
 * recorded (and accepted).
 */
export async function openProject(browser, server, { realClock = false } = {}) {
  const { page, problems } = await browser.newPage();
  const dialogs = [];
  page.on('dialog', (d) => dialogs.push(d.message()));
  if (!realClock) await page.clock.install({ time: NOW });
  // a fresh project each time, also when the profile already holds one
  await page.goto(`${server.url}?reset=true`);
  await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  return { page, problems, dialogs };
}

/** Polls `check` every 100 ms until it gives a truthy value, which it returns. */
export async function until(check, what, timeout = 120_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export const go = async (page, path, name) => {
  await page.evaluate((p) => (window.location.hash = p), path);
  await page.locator(`main [data-page="${name}"]`).waitFor();
};

/** Runs a store call in the page: `fn` gets the open store and `arg`. */
export const inStore = (page, fn, arg) =>
  page.evaluate(
    async ([body, a]) => {
      const store = window.projectManager.getStore();
      return new Function('store', 'arg', `return (${body})(store, arg);`)(store, a);
    },
    [fn.toString(), arg],
  );

/** Waits out the toasts on screen, so the next one looked for is new. */
export async function noToasts(page) {
  await page.mouse.move(1, 1);
  await page.clock.fastForward(6000);
  await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached' });
}

export const toast = (page, text) =>
  page.locator('[data-sonner-toast]').filter({ hasText: text }).first().waitFor();
