// WebDAV sync in the browser, in-page, through lighttpd behind the fault proxy: the upload's
// requests and the toasts that tell each outcome.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { installation, press, syncStackForFile, toast } from './sync-pages.mjs';

const stack = syncStackForFile();

describe('in-page WebDAV sync', () => {
  let a;
  after(async () => {
    await a?.browser.close();
  });

  it('uploads the project through a temporary name moved into place, under the lock', async () => {
    a = await installation();
    stack.dav.proxy.clearLog();
    await press(a.page, 'Subir a la Nube');
    await toast(a.page, 'Subida completada con éxito.');
    const seen = stack.dav.proxy.log.map((l) => `${l.method} ${l.path.replace(/^\/VarneloSync\/[^/]+/, '')}`);
    assert.deepEqual(
      seen.filter((l) => !l.startsWith('MKCOL') && !l.startsWith('OPTIONS')),
      [
        'GET /state.json',
        'GET /lock.json',
        'PUT /lock.json',
        // read again under the lock: a device that finished meanwhile stops this upload
        'GET /state.json',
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
