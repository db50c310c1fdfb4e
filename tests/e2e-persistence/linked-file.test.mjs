/* global window */
// The linked project file and the backup vault in Chromium: File System Access with the
// pickers answered by the test (real handles from the origin-private file system).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import initSqlJs from 'sql.js';
import { launch, serve } from '../e2e/browser.mjs';
import {
  eventually,
  libraryRecord,
  PICKER_SCRIPT,
  putLibraryRecord,
  queryBytes,
  readOpfs,
  SHOTS,
  sha16,
  writeOpfs,
  zipEntry,
} from './helpers.mjs';

let server;
before(async () => {
  server = await serve();
});
after(async () => {
  await server?.close();
});

async function open(browser, hash = '') {
  const { page, problems } = await browser.newPage();
  await page.goto(`${server.url}${hash}`);
  return { page, problems };
}

const projectShown = (page) => page.locator('aside').first().waitFor({ timeout: 120_000 });
const startShown = (page) =>
  page.getByText('Selecciona cómo quieres empezar hoy.').waitFor({ timeout: 120_000 });

async function propertiesInFile(page, name) {
  const zip = await readOpfs(page, name);
  assert.ok(zip, `${name} exists`);
  assert.equal(zip[0], 0x50, 'the linked file is a ZIP');
  const db = zipEntry(zip, 'database.sqlite');
  assert.ok(db, 'the ZIP holds database.sqlite');
  return (await queryBytes(page, db, 'SELECT name FROM properties ORDER BY id')).map((r) => r[0]);
}

describe('linked project file', () => {
  let browser;
  before(async () => {
    browser = await launch();
    await browser.context.addInitScript(PICKER_SCRIPT);
  });
  after(async () => {
    await browser?.close();
  });

  it('a new file project has the file id from its first save, and start-up opens it again', async () => {
    const { page, problems } = await open(browser);
    await startShown(page);
    await page.evaluate(() => (window.__pick = { save: 'casa.varnelo' }));
    await page.getByText('Nuevo proyecto (archivo)').click();
    await projectShown(page);
    const id = await sha16('casa.varnelo');
    assert.equal(await page.evaluate(() => localStorage.getItem('active_project_id')), id);
    assert.deepEqual(await propertiesInFile(page, 'casa.varnelo'), ['Propiedad principal']);
    assert.ok(await libraryRecord(page, id), 'the library copy is under the same id');

    await page.reload();
    await projectShown(page);
    await page.getByText('casa.varnelo').first().waitFor({ timeout: 120_000 });
    await page.screenshot({ path: join(SHOTS, 'linked-file-open.png') });
    assert.deepEqual(problems, []);
  });

  it('on open the newer library copy wins and the file is rewritten from it', async () => {
    const { page } = await open(browser);
    await projectShown(page);
    // the open's own save must be done first, or it (or the reload's) writes over the edit below
    await page.locator('[data-testid="save-badge"][data-state="saved"]').first().waitFor({ timeout: 60_000 });
    const id = await sha16('casa.varnelo');
    const record = await libraryRecord(page, id);
    const SQL = await initSqlJs();
    const db = new SQL.Database(Uint8Array.from(record.data));
    db.run("UPDATE properties SET name = 'Desde biblioteca'");
    const newer = db.export();
    db.close();
    // Written by another tab, as a newer copy is in use: this page's own late writes (the file's
    // rewrite after the open may come after the badge) are refused over it, as over any other's.
    await putLibraryRecord(page, {
      ...record,
      data: [...newer],
      lastModified: Date.now() + 60_000,
      writer: 'another-device',
    });
    await page.reload();
    await projectShown(page);
    await eventually(async () =>
      assert.deepEqual(await propertiesInFile(page, 'casa.varnelo'), ['Desde biblioteca']),
    );
  });

  it('a file that can no longer be written is said so and its badge stays in error', async () => {
    const { page } = await open(browser);
    await projectShown(page);
    const alerts = [];
    page.on('dialog', (d) => alerts.push(d.message()));
    const id = await sha16('casa.varnelo');
    const fileBadge = page.locator('aside').getByText('Archivo de proyecto').locator('..');
    // the browser withdraws the write permission of the linked file
    await page.evaluate(() => {
      const proto = window.FileSystemFileHandle.prototype;
      proto.queryPermission = async () => 'prompt';
      proto.requestPermission = async () => 'denied';
      proto.createWritable = async () => {
        throw new DOMException('The request is not allowed by the user agent.', 'NotAllowedError');
      };
    });
    await page.evaluate(() =>
      window.projectManager.getStore().saveProperty({ id: 'prop_perm', name: 'Sin permiso' }),
    );
    await page.getByText('GUARDAR CAMBIOS').click();
    await eventually(() => assert.equal(alerts.length, 1));
    assert.equal(
      alerts[0],
      'Error al guardar: No se puede escribir en el archivo vinculado: los cambios no se están guardando en él.',
    );
    await fileBadge.getByText('Error al guardar').waitFor();
    await new Promise((r) => setTimeout(r, 2_000));
    assert.equal(await fileBadge.getByText('Error al guardar').count(), 1, 'the badge stays');
    assert.equal(await page.getByTestId('save-badge').first().getAttribute('data-state'), 'error');
    await page.screenshot({ path: join(SHOTS, 'linked-file-not-writable.png') });
    assert.ok(!(await propertiesInFile(page, 'casa.varnelo')).includes('Sin permiso'));
    const record = await libraryRecord(page, id);
    const names = await queryBytes(page, Uint8Array.from(record.data), 'SELECT name FROM properties');
    assert.ok(
      names.some((r) => r[0] === 'Sin permiso'),
      'the library copy keeps the change',
    );
  });

  it('the open picker: a cancel opens nothing, a plain SQLite file is refused and left as it is', async () => {
    const fresh = await launch();
    await fresh.context.addInitScript(PICKER_SCRIPT);
    try {
      const { page } = await fresh.newPage();
      await page.goto(server.url);
      await startShown(page);
      await page.evaluate(() => (window.__pick = { open: 'abort' }));
      await page.getByText('Abrir proyecto (archivo)').click();
      await startShown(page);
      assert.equal(await page.getByText('Vaya, algo ha fallado').count(), 0);

      const SQL = await initSqlJs();
      const plain = new SQL.Database();
      plain.run('CREATE TABLE t(x)');
      const sqlite = plain.export();
      plain.close();
      await writeOpfs(page, 'plano.sqlite', sqlite);
      await page.evaluate(() => (window.__pick = { open: 'plano.sqlite' }));
      await page.getByText('Abrir proyecto (archivo)').click();
      await page.getByText('es una base de datos SQLite').waitFor({ timeout: 120_000 });
      await page.screenshot({ path: join(SHOTS, 'linked-file-sqlite-refused.png') });
      const after = await readOpfs(page, 'plano.sqlite');
      assert.deepEqual([...after], [...sqlite], 'the plain database was not rewritten');
    } finally {
      await fresh.close();
    }
  });
});

describe('backup vault in the browser', () => {
  let browser;
  before(async () => {
    browser = await launch();
    // pop-ups blocked: the backup downloads directly
    await browser.context.addInitScript(() => {
      window.open = () => null;
    });
  });
  after(async () => {
    await browser?.close();
  });

  it('downloads a full backup, restores it as a new library project, refuses other formats', async () => {
    const { page, problems } = await open(browser);
    await startShown(page);
    await page.getByText('Nuevo Proyecto', { exact: true }).click();
    await projectShown(page);
    await page.goto(`${server.url}#/backup`);
    await page.getByText('Crear Backup Completo').waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByText('Descargar Backup').click(),
    ]);
    assert.match(download.suggestedFilename(), /^backup_\d{8}_\d{6}\.varnelo$/);
    const path = join(SHOTS, download.suggestedFilename());
    await download.saveAs(path);
    const zip = new Uint8Array(readFileSync(path));
    assert.ok(zipEntry(zip, 'database.sqlite'));
    assert.ok(zipEntry(zip, 'metadata.json'));
    const log = page.getByTestId('vault-log');
    await log.getByText('Popup bloqueado').waitFor();
    await log.getByText('Export generado').waitFor();

    await page.getByTestId('vault-restore-input').setInputFiles(path);
    await log.getByText('Restauración completada con éxito.').waitFor({ timeout: 120_000 });
    await page.screenshot({ path: join(SHOTS, 'vault-restored.png') });
    await page.waitForFunction(() => window.location.hash === '#/' || window.location.hash === '', null, {
      timeout: 120_000,
    });
    const active = await page.evaluate(() => localStorage.getItem('active_project_id'));
    assert.match(active, /^proj_restored_/);
    assert.ok(await libraryRecord(page, active));

    await page.goto(`${server.url}#/backup`);
    await page
      .getByTestId('vault-restore-input')
      .setInputFiles({ name: 'notas.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
    await page
      .getByTestId('vault-log')
      .getByText('ERROR FATAL: Formato no soportado. Usa .varnelo, .zip o .sqlite')
      .waitFor();
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  });
});
