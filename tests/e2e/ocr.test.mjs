/* global window, document */
// Document scan in a real browser: the app's scan module on a test-only page, the engine's
// worker, core and language data from the built /tesseract/ files, nothing from outside.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launch } from './browser.mjs';
import { ZONES, ocrPageServer, zonePicture } from './ocr-page/serve.mjs';

let server;
let browser;
before(async () => {
  server = await ocrPageServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage() {
  const { page, problems } = await browser.newPage();
  const requests = [];
  browser.context.on('request', (r) => requests.push(r.url()));
  await browser.context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  await page.goto(server.url);
  await page.waitForFunction(() => document.title === 'ready');
  return { page, problems, requests };
}

describe('document scan in Chromium', () => {
  it('reads a card through the built files, binarised in a canvas, progress up to 1, only on 127.0.0.1', async () => {
    const { page, requests } = await openPage();
    const picture = zonePicture(ZONES.dni);
    const prepared = await page.evaluate((p) => window.ocrTest.greyPixels(p), picture);
    assert.equal(prepared.prepared, 'data:image/png;base64,');
    assert.equal(prepared.grey, 0, 'every pixel black or white');
    assert.equal(prepared.total, 1600 * 1000);

    const { result, progress } = await page.evaluate((p) => window.ocrTest.scan(p), picture);
    assert.deepEqual(
      {
        documento: result.documento,
        nombre: result.nombre,
        apellidos: result.apellidos,
        fecha_nacimiento: result.fecha_nacimiento,
        fecha_caducidad: result.fecha_caducidad,
        tipo_documento: result.tipo_documento,
      },
      {
        documento: '99999999R',
        nombre: 'CARMEN',
        apellidos: 'ESPANOLA ESPANOLA',
        fecha_nacimiento: '1980-01-01',
        fecha_caducidad: '2031-06-02',
        tipo_documento: 'DNI',
      },
    );
    assert.ok(progress.length > 0 && progress.every((p) => p >= 0 && p <= 1), `progress ${progress}`);
    assert.equal(progress.at(-1), 1);
    const fetched = requests.filter((u) => !u.startsWith('data:') && !u.startsWith('blob:'));
    for (const name of ['worker.min.js', 'tesseract-core.wasm.js', 'spa.traineddata', 'eng.traineddata'])
      assert.ok(fetched.includes(`${server.url}tesseract/${name}`), `fetched ${name}: ${fetched.join(' ')}`);
    assert.deepEqual(
      fetched.filter((u) => !u.startsWith(server.url)),
      [],
      'no request leaves 127.0.0.1',
    );
  });

  it('reads a French card of 2 × 36 by its own layout: FRA, never digits of its number', async () => {
    const { page } = await openPage();
    const { result } = await page.evaluate((p) => window.ocrTest.scan(p), zonePicture(ZONES.french));
    assert.deepEqual(
      {
        documento: result.documento,
        nombre: result.nombre,
        apellidos: result.apellidos,
        nacionalidad: result.nacionalidad,
        fecha_nacimiento: result.fecha_nacimiento,
        sexo: result.sexo,
        tipo_documento: result.tipo_documento,
        revisar: result.revisar,
      },
      {
        documento: '880692310285',
        nombre: 'CORINNE',
        apellidos: 'BERTHIER',
        nacionalidad: 'FRA',
        fecha_nacimiento: '1965-12-06',
        sexo: 'F',
        tipo_documento: 'DNI',
        revisar: { fecha_caducidad: 'No está en la zona de lectura: escríbela.' },
      },
    );
  });

  it('an undecodable picture rejects the scan', async () => {
    const { page } = await openPage();
    const outcome = await page.evaluate(() =>
      window.ocrTest.scan('data:image/png;base64,bm90IGEgcGljdHVyZQ==').then(
        () => 'resolved',
        (e) => `rejected: ${e.name}`,
      ),
    );
    assert.match(outcome, /^rejected/);
  });
});
