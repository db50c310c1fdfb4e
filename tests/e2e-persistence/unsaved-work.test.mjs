/* global window */
// Changes made within the periodic save's 30 seconds survive a reload, a switch of project
// and a restore in Chromium: the page asks before it is left with unsaved work, and saves
// before another project replaces the open one. Opening a project makes no unsaved changes of
// its own.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launch, serve } from '../e2e/browser.mjs';
import { libraryRecord, queryBytes, SHOTS } from './helpers.mjs';

let server;
let browser;
let page;
const dialogs = [];
/** How the next beforeunload question is answered ('dismiss': stay on the page). */
let onLeave = 'accept';

before(async () => {
  server = await serve();
  browser = await launch();
  // pop-ups blocked: the vault's backup downloads directly
  await browser.context.addInitScript(() => {
    window.open = () => null;
  });
  page = await browser.context.newPage();
  page.on('dialog', (d) => {
    dialogs.push({ type: d.type(), message: d.message() });
    void (d.type() === 'beforeunload' && onLeave === 'dismiss' ? d.dismiss() : d.accept());
  });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const projectShown = () => page.locator('aside').first().waitFor({ timeout: 120_000 });
const activeId = () => page.evaluate(() => localStorage.getItem('active_project_id'));
const badge = () => page.getByTestId('save-badge').first();
const addProperty = (id, name) =>
  page.evaluate(([i, n]) => window.projectManager.getStore().saveProperty({ id: i, name: n }), [id, name]);

async function storedProperties(id) {
  const record = await libraryRecord(page, id);
  return (await queryBytes(page, Uint8Array.from(record.data), 'SELECT id FROM properties ORDER BY id')).map(
    (r) => r[0],
  );
}

async function until(check, timeout = 120_000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function newProject() {
  await page.getByText('Nuevo Proyecto', { exact: true }).click();
  await projectShown();
  return activeId();
}

describe('unsaved changes in the browser', () => {
  it('leaving the page with unsaved changes asks first; staying saves them; no question once saved', async () => {
    await page.goto(server.url);
    // No channel pass at the open: the save after it would write the change before the page is
    // left, whenever a busy machine runs the pass after the change.
    await page.evaluate(() => localStorage.setItem('varnelo_sync_interval', 'MANUAL'));
    await page.reload();
    const id = await newProject();
    await addProperty('prop_reload', 'Antes de recargar');
    assert.equal(await badge().getAttribute('data-state'), 'dirty');
    await page.screenshot({ path: join(SHOTS, 'unsaved-badge.png') });

    onLeave = 'dismiss';
    dialogs.length = 0;
    void page.evaluate(() => window.location.reload()).catch(() => undefined);
    await until(() => dialogs.some((d) => d.type === 'beforeunload'));
    await until(async () => (await badge().getAttribute('data-state')) === 'saved');
    assert.ok((await storedProperties(id)).includes('prop_reload'));

    onLeave = 'accept';
    dialogs.length = 0;
    await page.reload();
    await projectShown();
    assert.deepEqual(dialogs, [], 'nothing to ask about');
    assert.ok((await storedProperties(id)).includes('prop_reload'));
    await page.evaluate(() => localStorage.removeItem('varnelo_sync_interval'));
  });

  it('switching project right after a change keeps the change', async () => {
    const first = await activeId();
    await page.getByText('Cerrar Sesión').click();
    await page.getByText('Selecciona cómo quieres empezar hoy.').waitFor({ timeout: 120_000 });
    const second = await newProject();
    assert.notEqual(second, first);
    await addProperty('prop_switch', 'Antes de cambiar');
    await page.getByText('PROYECTO', { exact: true }).first().click();
    await page.getByText('Mis Proyectos').waitFor();
    await page.getByRole('button', { name: 'Activar' }).first().click();
    await until(async () => (await activeId()) === first);
    assert.ok((await storedProperties(second)).includes('prop_switch'));
  });

  it('restoring a backup right after a change keeps the change in the project left behind', async () => {
    const id = await activeId();
    await page.goto(`${server.url}#/backup`);
    await page.getByText('Crear Backup Completo').waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByText('Descargar Backup').click(),
    ]);
    const path = join(SHOTS, `before-restore-${download.suggestedFilename()}`);
    await download.saveAs(path);
    await addProperty('prop_restore', 'Antes de restaurar');
    await page.getByTestId('vault-restore-input').setInputFiles(path);
    await page
      .getByTestId('vault-log')
      .getByText('Restauración completada con éxito.')
      .waitFor({ timeout: 120_000 });
    assert.match(await activeId(), /^proj_restored_/);
    assert.ok((await storedProperties(id)).includes('prop_restore'));
  });

  it('the channel pass at the open leaves nothing unsaved: what it recorded is in the library copy', async () => {
    // The page's timers are the test's from its first load on; they run on their own until paused.
    await page.clock.install();
    await page.goto(`${server.url}?reset=true`);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    // the hourly sync, also after the restore above set it to manual
    await page.evaluate(() => localStorage.removeItem('varnelo_sync_interval'));
    await page.goto(server.url);
    const id = await newProject();
    await page.evaluate(async () => {
      const store = window.projectManager.getStore();
      await store.saveProperty({ id: 'prop_feed', name: 'Casa Feed' });
      await store.saveApartment({ id: 'apt_feed', property_id: 'prop_feed', name: 'Ático Feed' });
      await store.saveChannelConnection({
        id: 'conn_feed',
        apartment_id: 'apt_feed',
        channel_name: 'AIRBNB',
        ical_url: 'mock://feed',
        enabled: true,
      });
      await window.projectManager.saveProject();
    });
    const storedSync = async () => {
      const record = await libraryRecord(page, id);
      const rows = await queryBytes(
        page,
        Uint8Array.from(record.data),
        "SELECT last_status, last_sync FROM channel_connections WHERE id = 'conn_feed'",
      );
      return { status: rows[0]?.[0], at: rows[0]?.[1] };
    };
    // The new project's own pass may have synced the feed already, if a busy machine ran it
    // after the connection was added: what counts is a newer sync, recorded by the next open.
    const before = await storedSync();
    assert.ok(['PENDING', 'OK'].includes(before.status), String(before.status));

    // From here the timers move only as the test steps them, a few milliseconds a poll: the
    // periodic save (30 s) never comes, so only a save of the open's own can clear the badge.
    // The paused clock stands ahead of any sync made so far.
    await page.clock.pauseAt(Date.now() + 1000);
    await page.getByText('Cerrar Sesión').click();
    await page.getByText('Continuar Proyecto').click();
    await until(async () => {
      await page.clock.runFor(20);
      return (await page.locator('aside').count()) > 0;
    });
    await until(async () => {
      await page.clock.runFor(20);
      if ((await badge().getAttribute('data-state')) !== 'saved') return false;
      const after = await storedSync();
      return after.status === 'OK' && Number(after.at) > Number(before.at ?? 0);
    });
    assert.equal(await page.evaluate(() => window.projectManager.hasUnsavedWork()), false);
    await page.clock.resume();
  });
});
