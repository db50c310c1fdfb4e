/* global window */
// The library record's database in Chromium's IndexedDB: a record that holds its bytes inline,
// as builds before the Blob wrote it, and one that holds a Blob both open; a save stores a Blob
// whose bytes are the whole database. The database spans several of the Blob's pieces.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import initSqlJs from 'sql.js';
import { launch, serve } from '../e2e/browser.mjs';
import { libraryRecord, putLibraryRecord } from './helpers.mjs';

const FILLER_ROWS = 40; // of 64 kB: about 2.5 MB
const payload = (row) =>
  Uint8Array.from({ length: 64 * 1024 }, (_, i) => (row * 31 + i * 7 + (i >> 9)) & 0xff);

let server;
let browser;
let SQL;
before(async () => {
  server = await serve();
  SQL = await initSqlJs();
});
after(async () => {
  await server?.close();
});
// each case on a fresh profile
beforeEach(async () => {
  browser = await launch();
});
afterEach(async () => {
  await browser?.close();
});

const projectShown = (page) => page.locator('aside').first().waitFor({ timeout: 120_000 });
const saved = (page) =>
  page.locator('[data-testid="save-badge"][data-state="saved"]').first().waitFor({ timeout: 120_000 });

/** What a stored database holds of the filler, and whether SQLite finds it whole. */
function contentOf(bytes) {
  const db = new SQL.Database(Uint8Array.from(bytes));
  try {
    const [[check]] = db.exec('PRAGMA integrity_check')[0].values;
    const rows = db.exec('SELECT id, payload FROM filler ORDER BY id')[0].values;
    const wrong = rows.filter(
      ([id, data]) => Buffer.compare(Buffer.from(data), Buffer.from(payload(id))) !== 0,
    );
    const [[marker]] = db.exec("SELECT name FROM properties WHERE id = 'blob-p'")[0].values;
    return { check, rows: rows.length, wrong: wrong.map(([id]) => id), marker };
  } finally {
    db.close();
  }
}

const WHOLE = { check: 'ok', rows: FILLER_ROWS, wrong: [], marker: 'Casa de piezas' };

describe('the library record in Chromium', () => {
  for (const stored of ['bytes', 'blob']) {
    it(`a record holding its database ${stored === 'bytes' ? 'inline (an older build)' : 'as a Blob'} opens, and its next save is a Blob of the whole database`, async () => {
      const { page, problems } = await browser.newPage();
      await page.goto(server.url);
      await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
      await projectShown(page);
      await saved(page);
      const id = await page.evaluate(() => localStorage.getItem('active_project_id'));
      const made = await libraryRecord(page, id);
      assert.equal(made.stored, 'blob', 'the app stores a Blob');

      const db = new SQL.Database(Uint8Array.from(made.data));
      db.run('CREATE TABLE filler (id INTEGER PRIMARY KEY, payload BLOB)');
      for (let row = 0; row < FILLER_ROWS; row++)
        db.run('INSERT INTO filler VALUES (?, ?)', [row, payload(row)]);
      db.run("INSERT INTO properties (id, name) VALUES ('blob-p', 'Casa de piezas')");
      const bytes = db.export();
      db.close();
      await putLibraryRecord(page, {
        ...made,
        data: [...bytes],
        sizeBytes: bytes.length,
        lastModified: Date.now() + 60_000,
        stored,
      });
      assert.equal((await libraryRecord(page, id)).stored, stored);

      await page.reload();
      await projectShown(page);
      assert.equal(
        await page.evaluate(
          async () =>
            (
              await window.projectManager.getStore().query("SELECT name FROM properties WHERE id = 'blob-p'")
            )[0]?.name,
        ),
        'Casa de piezas',
        'the stored project opened',
      );
      await page.evaluate(() => window.projectManager.saveProject());
      const written = await libraryRecord(page, id);
      assert.equal(written.stored, 'blob');
      assert.equal(written.sizeBytes, written.data.length);
      assert.deepEqual(contentOf(written.data), WHOLE);
      assert.deepEqual(problems, []);
    });
  }
});
