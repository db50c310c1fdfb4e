/* global window */
// Two tabs of one browser profile on one library project: a tab's save never replaces the
// newer save of the other, and the tab that was left behind says so. The periodic save is
// driven by the page clock of the tab under test.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { launch, serve } from '../e2e/browser.mjs';
import { libraryRecord, queryBytes, SHOTS } from './helpers.mjs';

const NEWER = 'Este proyecto se ha guardado en otra pestaña; recarga la página para ver los cambios.';

let server;
let browser;
before(async () => {
  server = await serve();
});
after(async () => {
  await server?.close();
});

/** A tab of the shared profile; its alerts are recorded and accepted. */
async function tab({ clock = false } = {}) {
  const page = await browser.context.newPage();
  const alerts = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  if (clock) await page.clock.install();
  await page.goto(server.url);
  return { page, alerts };
}

const projectShown = (page) => page.locator('aside').first().waitFor({ timeout: 120_000 });

/** Adds a property through the open project's store, as a page's edit does. */
const addProperty = (page, id, name) =>
  page.evaluate(([i, n]) => window.projectManager.getStore().saveProperty({ id: i, name: n }), [id, name]);

async function storedProperties(page, id) {
  const record = await libraryRecord(page, id);
  return (await queryBytes(page, Uint8Array.from(record.data), 'SELECT id FROM properties ORDER BY id')).map(
    (r) => r[0],
  );
}

async function until(check, timeout = 120_000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('two tabs on one project', () => {
  // each case on a fresh profile, its tabs sharing it
  beforeEach(async () => {
    browser = await launch();
  });
  afterEach(async () => {
    await browser?.close();
  });

  it("the periodic save of the tab left behind keeps the other tab's newer save and says so", async () => {
    const a = await tab({ clock: true });
    await a.page.getByText('Nuevo Proyecto', { exact: true }).click();
    await projectShown(a.page);
    const id = await a.page.evaluate(() => localStorage.getItem('active_project_id'));
    const b = await tab();
    await projectShown(b.page);
    assert.equal(await b.page.evaluate(() => localStorage.getItem('active_project_id')), id);

    await addProperty(a.page, 'prop_a', 'Desde A');
    await addProperty(b.page, 'prop_b', 'Desde B');
    await b.page.getByText('GUARDAR CAMBIOS').click();
    await until(() => b.alerts.length > 0);
    assert.deepEqual(await storedProperties(b.page, id), ['prop_b', 'prop_default']);

    await a.page.clock.fastForward(31_000);
    await a.page.locator('[data-sonner-toast]', { hasText: NEWER }).waitFor({ timeout: 120_000 });
    const badge = a.page.getByTestId('save-badge').first();
    assert.equal(await badge.getAttribute('data-state'), 'error');
    await a.page.screenshot({ path: join(SHOTS, 'two-tabs-newer-copy.png') });
    assert.deepEqual(await storedProperties(a.page, id), ['prop_b', 'prop_default']);

    // a second tick says nothing new and still writes nothing
    await a.page.clock.fastForward(31_000);
    assert.deepEqual(await storedProperties(a.page, id), ['prop_b', 'prop_default']);
    const toasts = a.page.locator('[data-sonner-toast]', { hasText: NEWER });
    assert.ok((await toasts.count()) <= 1, 'told once');
    assert.deepEqual(b.alerts, ['Proyecto guardado correctamente.']);
  });

  it("an idle tab's periodic save never writes over a newer save of another tab", async () => {
    const idle = await tab({ clock: true });
    await idle.page.getByText('Nuevo Proyecto', { exact: true }).click();
    await projectShown(idle.page);
    const id = await idle.page.evaluate(() => localStorage.getItem('active_project_id'));
    const busy = await tab();
    await projectShown(busy.page);
    await addProperty(busy.page, 'prop_c', 'Desde C');
    await busy.page.getByText('GUARDAR CAMBIOS').click();
    await until(() => busy.alerts.length > 0);
    const saved = await libraryRecord(busy.page, id);
    assert.ok((await storedProperties(busy.page, id)).includes('prop_c'));

    await idle.page.clock.fastForward(31_000);
    await idle.page.clock.fastForward(31_000);
    await idle.page.waitForTimeout(500);
    assert.ok((await storedProperties(busy.page, id)).includes('prop_c'), "the busy tab's save is kept");
    // with nothing to save the idle tab writes nothing, so it has nothing to complain about
    assert.equal((await libraryRecord(busy.page, id)).writer, saved.writer);
    assert.equal(await idle.page.getByTestId('save-badge').first().getAttribute('data-state'), 'saved');
  });
});
