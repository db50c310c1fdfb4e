/* global window */
// The desktop flows in Chromium with the host's real commands: the page's bridge is answered
// by varnelo-cmd (one process per command, as the window's dispatcher runs them), the folder
// chooser by the test. Set up, open, save, back up, list, restore, external restore, and a
// damaged workspace reported and kept.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launch, ROOT, serve } from '../e2e/browser.mjs';
import { queryBytes, SHOTS } from './helpers.mjs';

const CMD = resolve(process.env.VARNELO_BUILD_DIR ?? join(ROOT, 'build'), 'varnelo-cmd');

function runHost(cmd, args) {
  return new Promise((done) => {
    const child = execFile(CMD, [], { encoding: 'utf8', maxBuffer: 1 << 30 }, (err, out) => {
      if (err) return done({ ok: false, error: `varnelo-cmd failed: ${err.message}` });
      done(JSON.parse(out));
    });
    child.stdin.end(JSON.stringify({ cmd, args }));
  });
}

// As the window's relay: with `pieces`, a call's text given as its pieces goes as one text.
const BRIDGE = () => {
  const joined = (args, options) =>
    Object.fromEntries(
      Object.entries(args ?? {}).map(([k, v]) => [
        k,
        options?.pieces && v && Array.isArray(v.pieces) ? v.pieces.join('') : v,
      ]),
    );
  Object.defineProperty(window, '__VARNELO_IPC__', {
    value: Object.freeze({
      invoke: (cmd, args, options) =>
        window.__vnHost(cmd, joined(args, options)).then((r) => (r.ok ? r.value : Promise.reject(r.error))),
    }),
  });
};

let server;
let browser;
let page;
let problems;
let chosenFolder = null;
const calls = [];
/** Host answers given instead of running the command: cmd → reply. */
const answers = new Map();
const dir = mkdtempSync(join(tmpdir(), 'vn-desktop-'));

before(async () => {
  assert.ok(existsSync(CMD), `varnelo-cmd built at ${CMD}`);
  server = await serve();
  browser = await launch();
  await browser.context.exposeFunction('__vnHost', async (cmd, args) => {
    calls.push(cmd);
    if (cmd === 'plugin:dialog|open') return { ok: true, value: chosenFolder };
    if (cmd === 'plugin:dialog|confirm') return { ok: true, value: true };
    if (cmd === 'plugin:dialog|message') return { ok: true, value: null };
    if (answers.has(cmd)) return answers.get(cmd);
    return runHost(cmd, args);
  });
  await browser.context.addInitScript(BRIDGE);
  ({ page, problems } = await browser.newPage());
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const projectShown = () => page.locator('aside').first().waitFor({ timeout: 120_000 });
const diskDb = () => new Uint8Array(readFileSync(join(dir, 'database.sqlite')));
const backups = () =>
  readdirSync(join(dir, 'backups'))
    .filter((n) => !n.startsWith('.'))
    .sort();
const log = () => page.getByTestId('vault-log');

describe('desktop workspace through the page with the real host commands', () => {
  it('sets up a workspace from the welcome card and opens it', async () => {
    await page.goto(server.url);
    await page
      .getByText('Elige una carpeta para tu workspace.', { exact: false })
      .waitFor({ timeout: 120_000 });
    await page.screenshot({ path: join(SHOTS, 'desktop-welcome.png') });
    chosenFolder = dir;
    await page.getByText('Elegir carpeta de trabajo').click();
    await projectShown();
    assert.deepEqual(readdirSync(dir).sort(), ['backups', 'database.sqlite', 'media', 'workspace.json']);
    const names = await queryBytes(page, diskDb(), 'SELECT name FROM properties');
    assert.deepEqual(names, [['Propiedad principal']]);
  });

  it('saves into the workspace and opens it again at the next start', async () => {
    const before = statSync(join(dir, 'database.sqlite')).mtimeMs;
    calls.length = 0;
    await page.getByText('Guardar Cambios', { exact: false }).first().click();
    for (let i = 0; i < 50 && !calls.includes('save_workspace'); i++)
      await new Promise((r) => setTimeout(r, 100));
    assert.ok(calls.includes('save_workspace'));
    assert.ok(statSync(join(dir, 'database.sqlite')).mtimeMs >= before);
    await page.reload();
    await projectShown();
    assert.ok(calls.includes('open_workspace'));
  });

  it('the window close writes a change made within the save period into the workspace', async () => {
    await page.evaluate(() =>
      window.projectManager.getStore().saveProperty({ id: 'prop_close', name: 'Al cerrar' }),
    );
    // what the window calls when it is asked to close; it closes once this resolves
    await page.evaluate(() => window.__varneloBeforeClose());
    const ids = await queryBytes(page, diskDb(), 'SELECT id FROM properties ORDER BY id');
    assert.ok(ids.some((r) => r[0] === 'prop_close'));
  });

  it('backs up, lists and restores a local backup; the host keeps a safety copy', async () => {
    await page.goto(`${server.url}#/backup`);
    await page.getByText('Crear Backup Local').click();
    await log().getByText('Backup local creado').waitFor({ timeout: 120_000 });
    const made = backups();
    assert.equal(made.length, 1);
    assert.match(made[0], /^backup_\d{8}_\d{6}\.varnelo$/);
    assert.equal(await page.getByLabel('Backups locales').inputValue(), made[0]);
    await page.getByRole('button', { name: 'Restaurar', exact: true }).click();
    await log().getByText('Restauración local completada').waitFor({ timeout: 120_000 });
    assert.ok(backups().some((n) => n.startsWith('autobackup_before_restore_')));
    await page.screenshot({ path: join(SHOTS, 'desktop-vault.png') });
    // the restore ends on the home page, a moment after its message: the next visit to the
    // vault comes after that move, not before it
    await page.waitForURL(/#\/$/, { timeout: 120_000 });
  });

  it('an external backup restores into the workspace after a safety backup of the old database', async () => {
    // a host backup (deflated entries) read by the page's own ZIP reader
    const outside = join(
      dir,
      'backups',
      backups().find((n) => n.startsWith('backup_')),
    );
    const zip = new Uint8Array(readFileSync(outside));
    const count = backups().length;
    await page.goto(`${server.url}#/backup`);
    await page.getByTestId('vault-restore-input').setInputFiles({
      name: 'externo.zip',
      mimeType: 'application/zip',
      buffer: Buffer.from(zip),
    });
    await page.getByText('Restauración completada en el workspace').first().waitFor({ timeout: 120_000 });
    assert.equal(backups().length, count + 1, 'one safety backup before the replace');
  });

  it('a damaged workspace database is reported at start-up and kept', async () => {
    const garbage = Buffer.from('SQLite format 3\0' + 'this is no database '.repeat(300));
    writeFileSync(join(dir, 'database.sqlite'), garbage);
    await page.reload();
    await page.getByText('Workspace no disponible').waitFor({ timeout: 120_000 });
    await page.screenshot({ path: join(SHOTS, 'desktop-damaged.png') });
    assert.ok(
      Buffer.from(readFileSync(join(dir, 'database.sqlite'))).equals(garbage),
      'the damaged file is kept',
    );
    assert.ok((await page.getByTestId('workspace-error').textContent()).length > 0);
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  });

  it('a workspace another window holds is said so in Spanish', async () => {
    answers.set('open_workspace', { ok: false, error: 'Workspace is already open in another window' });
    try {
      await page.reload();
      await page.getByText('Workspace no disponible').waitFor({ timeout: 120_000 });
      // The card's summary, then the cause as the page reads the host's answer.
      assert.deepEqual(await page.getByTestId('workspace-error').locator('p').allTextContents(), [
        'No se pudo abrir el workspace.',
        'Este espacio de trabajo ya está abierto en otra ventana de Varnelo.',
      ]);
    } finally {
      answers.delete('open_workspace');
    }
  });
});
