/* global window, document, MutationObserver */
// The sync tests' set-up: the built app and the WebDAV stack for the whole file, installations
// (fresh browser profiles) with the sync account saved, and the sync tab's buttons and toasts.
import { after, before } from 'node:test';
import { startDavStack } from '../webdav/dav-server.mjs';
import { launch, serve } from './browser.mjs';

export const PASS = 'clave-ñ€';

/** The app and lighttpd (CORS set up for the app's origin) behind the fault proxy, up for
 * the whole test file. */
export const stack = { server: null, dav: null };
export function syncStackForFile() {
  before(async () => {
    stack.server = await serve();
    stack.dav = await startDavStack({
      users: [{ user: 'demo', pass: PASS }],
      cors: { origin: new URL(stack.server.url).origin },
    });
  });
  after(async () => {
    await stack.dav?.stop();
    await stack.server?.close();
  });
  return stack;
}

/** A new project in a fresh profile, on the settings page with sync set up and saved. */
export async function installation(pass = PASS) {
  const browser = await launch();
  const { page, problems } = await browser.newPage();
  await recordToasts(page);
  const dialogs = [];
  page.removeAllListeners('dialog');
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.accept();
  });
  await page.goto(stack.server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').getByRole('link', { name: 'Dashboard' }).waitFor();
  await configureSync(page, pass);
  return { browser, page, problems, dialogs };
}

/** Sets up and saves the sync account on the open project's settings page. */
export async function configureSync(page, pass = PASS) {
  await page.evaluate(() => (window.location.hash = '/settings'));
  await page.getByRole('tab', { name: 'Sincronización (BYOC)' }).click();
  const tab = page.locator('[data-tab="sync"]');
  await tab.getByRole('switch', { name: 'Estado de Sincronización' }).check();
  await tab.getByLabel('URL WebDAV (Endpoint)').fill(stack.dav.url);
  await tab.getByLabel('Usuario').fill('demo');
  await tab.getByLabel('Contraseña / App Token').fill(pass);
  await tab.getByRole('button', { name: 'Guardar Cambios', exact: true }).click();
  await page.getByText('Configuración guardada').waitFor();
}

/**
 * Every toast a page shows, in order, kept in `window.shownToasts`: a toast may come and go
 * while the page is busy saving a large project, too briefly to be caught on screen. Runs in
 * the page, before its own scripts.
 */
export function toastRecorder() {
  const shown = (window.shownToasts = []);
  // a toast's element may change its text (a progress toast turns into its result): each
  // text it shows counts
  const last = new WeakMap();
  new MutationObserver(() => {
    for (const t of document.querySelectorAll('[data-sonner-toast]')) {
      const text = t.textContent ?? '';
      if (!text || last.get(t) === text) continue;
      last.set(t, text);
      shown.push(text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

export const recordToasts = (page) => page.addInitScript(toastRecorder);

/** Waits for a toast whose text has `text` (a string or a pattern); a timeout names those shown. */
export async function toast(page, text, timeout = 180_000) {
  const pattern = typeof text === 'string' ? { source: text, literal: true } : { source: text.source };
  try {
    await page.waitForFunction(
      ({ source, literal }) =>
        window.shownToasts.some((t) => (literal ? t.includes(source) : new RegExp(source).test(t))),
      pattern,
      { timeout, polling: 100 },
    );
  } catch (err) {
    const shown = await page.evaluate(() => window.shownToasts).catch(() => null);
    throw new Error(`no toast ${text}; shown: ${JSON.stringify(shown)}`, { cause: err });
  }
}

/** Presses a button of the sync tab; a page busy with a large project may take long to answer. */
export const press = (page, name) =>
  page
    .locator('[data-tab="sync"]')
    .getByRole('button', { name: new RegExp(`^${name}`) })
    .click({ timeout: 120_000 });
