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
    const seen = stack.dav.proxy.log
      .map((l) => `${l.method} ${l.path.replace(/^\/VarneloSync\/[^/]+/, '')}`)
      .map((l) => l.replace(/uploading\.[0-9a-f-]{36}\.\d+$/, 'uploading.ID.TIME'))
      // a server whose ETag proves nothing has the upload read back
      .filter((l, i, all) => !(l === 'GET /db.sqlite' && all[i - 1] === 'HEAD /db.sqlite'));
    assert.deepEqual(
      seen.filter((l) => !l.startsWith('MKCOL') && !l.startsWith('OPTIONS')),
      [
        // before anything is written: the base folder (then its OPTIONS, for the DAV classes)
        'PROPFIND /',
        // the state where every writer of the folder keeps it, then where older pages did
        'GET /sync/state.json',
        'GET /state.json',
        // the server's exclusive lock, then the record other installations read
        'LOCK /sync/lock.json',
        'GET /sync/lock.json',
        'PUT /sync/lock.json',
        // read again under the lock: a device that finished meanwhile stops this upload
        'GET /sync/state.json',
        'GET /state.json',
        // its own leftovers of earlier cut runs are looked for and removed
        'PROPFIND /',
        'PROPFIND /sync/',
        // a name of this upload's own, still under the lock when moved into place
        'PUT /db.sqlite.uploading.ID.TIME',
        'HEAD /db.sqlite.uploading.ID.TIME',
        'LOCK /sync/lock.json',
        'MOVE /db.sqlite.uploading.ID.TIME',
        // the database there is the one the state will name
        'HEAD /db.sqlite',
        'PUT /sync/state.json',
        'DELETE /sync/lock.json',
        'UNLOCK /sync/lock.json',
      ],
    );
    // Chromium reports the expected 404s of a first upload (no state, no lock yet) and the 409
    // of the UNLOCK after the DELETE already let the lock go (rclone keeps it, so it is sent).
    assert.deepEqual(
      a.problems.filter((p) => !/status of (404|409)/.test(p)),
      [],
    );
  });

  it('sends the upload again when the server closes the kept-alive connection it went out on', async () => {
    // as a server ending an idle connection just as the next request arrives: the browser
    // sends it again on a fresh one, and the run completes
    const w = await installation();
    stack.dav.proxy.clearLog();
    stack.dav.proxy.addRule({ method: 'PUT', path: 'uploading', closeReused: true, times: 1 });
    try {
      await press(w.page, 'Subir a la Nube');
      await toast(w.page, 'Subida completada con éxito.');
    } finally {
      stack.dav.proxy.clearRules();
      await w.browser.close();
    }
    const uploads = stack.dav.proxy.log.filter((l) => l.method === 'PUT' && l.path.includes('uploading'));
    assert.deepEqual(
      uploads.map((l) => (l.closed ? 'closed' : l.status)),
      ['closed', 201],
    );
  });

  it('tells a refusing server in a toast that leads with a Spanish sentence', async () => {
    const w = await installation('mala');
    try {
      await press(w.page, 'Subir a la Nube');
      await toast(w.page, 'Error de subida: El servidor WebDAV rechazó el usuario o la contraseña.');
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
