/* global window */
// WebDAV sync in the browser, in-page, through lighttpd behind the fault proxy: the upload's
// requests and the toasts that tell each outcome.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startDavStack } from '../webdav/dav-server.mjs';
import { launch, serve } from './browser.mjs';

let server;
let dav;
before(async () => {
  server = await serve();
  dav = await startDavStack({ users: [{ user: 'demo', pass: 'clave-ñ€' }] });
});
after(async () => {
  await dav?.stop();
  await server?.close();
});

/** A new project in a fresh profile, on the settings page with sync set up and saved. */
async function installation(pass = 'clave-ñ€') {
  const browser = await launch();
  const { page, problems } = await browser.newPage();
  const dialogs = [];
  page.removeAllListeners('dialog');
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.accept();
  });
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').getByRole('link', { name: 'Dashboard' }).waitFor();
  await page.evaluate(() => (window.location.hash = '/settings'));
  await page.getByRole('tab', { name: 'Sincronización (BYOC)' }).click();
  const tab = page.locator('[data-tab="sync"]');
  await tab.getByRole('switch', { name: 'Estado de Sincronización' }).check();
  await tab.getByLabel('URL WebDAV (Endpoint)').fill(dav.url);
  await tab.getByLabel('Usuario').fill('demo');
  await tab.getByLabel('Contraseña / App Token').fill(pass);
  await tab.getByRole('button', { name: 'Guardar Cambios', exact: true }).click();
  await page.getByText('Configuración guardada').waitFor();
  return { browser, page, problems, dialogs };
}

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first().waitFor();
const press = (page, name) =>
  page
    .locator('[data-tab="sync"]')
    .getByRole('button', { name: new RegExp(`^${name}`) })
    .click();

describe('in-page WebDAV sync', () => {
  let a;
  after(async () => {
    await a?.browser.close();
  });

  it('uploads the project through a temporary name moved into place, under the lock', async () => {
    a = await installation();
    dav.proxy.clearLog();
    await press(a.page, 'Subir a la Nube');
    await toast(a.page, 'Subida completada con éxito.');
    const seen = dav.proxy.log.map((l) => `${l.method} ${l.path.replace(/^\/VarneloSync\/[^/]+/, '')}`);
    assert.deepEqual(
      seen.filter((l) => !l.startsWith('MKCOL') && !l.startsWith('OPTIONS')),
      [
        'GET /state.json',
        'GET /lock.json',
        'PUT /lock.json',
        'PUT /db.sqlite.uploading',
        'MOVE /db.sqlite.uploading',
        'PUT /state.json',
        'DELETE /lock.json',
      ],
    );
    // Chromium reports the expected 404s of a first upload (no state, no lock yet).
    assert.deepEqual(
      a.problems.filter((p) => !/status of 404/.test(p)),
      [],
    );
  });

  it('tells a refusing server in a toast that leads with a Spanish sentence', async () => {
    const w = await installation('mala');
    try {
      await press(w.page, 'Subir a la Nube');
      await toast(w.page, /^Error de subida: .*401/);
      const text = await w.page
        .locator('[data-sonner-toast]')
        .filter({ hasText: 'Error de subida' })
        .innerText();
      assert.ok(!text.includes('mala'), 'the password is not shown');
    } finally {
      await w.browser.close();
    }
  });
});
