/* global window */
// The developer pages and the demo in a real browser: the test bench runs its checks on a
// scratch store and leaves the open project as it was, the diagnostics page opens only behind
// its gate and its navigation tests land on their pages, and "Ver Demo" opens a demo business.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserForFile, go, inStore, openProject, servedForFile, SHOTS } from './pages.mjs';

const server = servedForFile();
const browser = browserForFile();

/** A new project on the real clock (the stress run times itself). */
const newProject = () => openProject(browser, server, { realClock: true });

/**
 * SHA-256, as hex, of every table's rows in the open project, but the channel pass's own marks,
 * which the project's scheduler may leave on its apartment at any moment.
 */
const projectDigest = (page) =>
  page.evaluate(async () => {
    const store = window.projectManager.getStore();
    const tables = await store.query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'channel_reconcile_marks' ORDER BY name",
    );
    const dump = [];
    for (const { name } of tables) dump.push(name, await store.query(`SELECT * FROM "${name}"`));
    const bytes = new TextEncoder().encode(JSON.stringify(dump));
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  });

const terminalLines = (page) => page.getByTestId('terminal').locator('[data-line]').allTextContents();

async function runCard(page, title) {
  const card = page.locator(`[data-test="${title}"]`);
  await card.getByRole('button', { name: 'Ejecutar Test' }).click();
  // the buttons come back once the run has ended
  await page.getByRole('button', { name: 'Reset Entorno QA' }).and(page.locator(':enabled')).waitFor();
}

describe('test bench', () => {
  it('runs the channel checks apart from the open project', async () => {
    const { page, problems, dialogs } = await newProject();
    await inStore(page, async (store) => {
      await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
      await store.saveApartment({ id: 'a_uno', property_id: 'p_casa', name: 'Uno' });
    });
    const before = await projectDigest(page);

    await go(page, '/qa', 'QualityAssurance');
    await page.getByText('Listo para pruebas...').waitFor();
    assert.match(await page.getByTestId('network').textContent(), /Red Online/);

    await runCard(page, '1. Prioridad Canales');
    assert.deepEqual(dialogs, ["Ejecuta 'Setup Environment' primero."]);
    await page.getByText('Listo para pruebas...').waitFor();

    for (let i = 0; i < 2; i++) {
      await page.getByRole('button', { name: 'Reset Entorno QA' }).click();
      await page.getByText("Entorno limpio. Unidad 'QA Unit 101' lista.").first().waitFor();
    }
    await page.getByTestId('unit-state').getByText('Sin reservas activas').waitFor();

    const expected = [
      ['1. Prioridad Canales', 'ÉXITO: Prevaleció Booking sobre Airbnb.'],
      ['2. Actualización', 'ÉXITO: Fecha actualizada correctamente.'],
      ['3. Cancelación', 'ÉXITO: Reserva marcada como cancelada.'],
    ];
    for (const [title, success] of expected) {
      await runCard(page, title);
      const [newest] = await terminalLines(page);
      assert.ok(newest.endsWith(success), `${title}: ${newest}`);
    }
    const state = await page.getByTestId('unit-state').textContent();
    assert.match(state, /BOOKING/);

    await runCard(page, '6. Stress Test iOS');
    const lines = await terminalLines(page);
    const total = lines.find((l) => l.includes('Sincronización Total:'));
    assert.match(total, /Sincronización Total: \d+\.\d{2}ms/);
    assert.ok(
      lines.indexOf(total) < lines.findIndex((l) => l.includes('Inserción DB:')),
      'newest line first',
    );
    await page.screenshot({ path: join(SHOTS, 'qa-bench.png'), fullPage: true });

    // Leaving the page closes its scratch store; the open project never saw any of it.
    await go(page, '/', 'Dashboard');
    assert.equal(await projectDigest(page), before);
    const qaRows = await inStore(
      page,
      async (store) => (await store.query("SELECT id FROM properties WHERE id = 'test-prop-qa'")).length,
    );
    assert.equal(qaRows, 0);
    assert.deepEqual(
      problems.filter((p) => !p.includes('favicon')),
      [],
    );
  });
});

describe('diagnostics', () => {
  it('opens behind its gate, and its navigation tests land on their pages', async () => {
    const { page } = await newProject();
    await page.goto(`${server.url}#/diagnostics?diag=1`);
    await page.getByRole('heading', { name: 'Diagnostics deshabilitado' }).waitFor();

    await page.goto(`${server.url}?diag=1#/diagnostics`);
    await page.getByRole('heading', { name: 'Centro de Diagnósticos' }).waitFor();
    await page.locator('[data-check="Tabla: media_assets"][data-status="ok"]').waitFor();
    await page.screenshot({ path: join(SHOTS, 'diagnostics.png'), fullPage: true });

    // The inspector: a range whose end is not after its start, then a snapshot without a service.
    await inStore(page, (store) =>
      store.saveApartment({ id: 'a_diag', property_id: 'prop_default', name: 'Uno' }),
    );
    await page.getByLabel('apartmentId').fill('a_diag');
    await page.getByLabel('to (exclusive)').fill(await page.getByLabel('from (YYYY-MM-DD)').inputValue());
    await page.getByRole('button', { name: 'Load pricing' }).click();
    await page.getByText('Pricing error: to debe ser > from (to es exclusivo)').waitFor();
    await page.getByRole('button', { name: 'Load public snapshot' }).click();
    await page.getByText(/^Snapshot error: /).waitFor();
    assert.match(
      await page.locator('[data-box="public snapshot"]').textContent(),
      /"source": "local_preview"/,
    );

    for (const [label, name] of [
      ['Inbox / Buzón', 'Communications'],
      ['Check-ins', 'CheckInScan'],
      ['Calendario', 'Calendar'],
    ]) {
      await go(page, '/diagnostics', 'Diagnostics');
      await page.getByRole('button', { name: label }).click();
      await page.locator(`main [data-page="${name}"]`).waitFor();
    }
  });
});

describe('demo', () => {
  it('"Ver Demo" reaches a dashboard with the demo business', async () => {
    const { page, problems } = await browser.newPage();
    await page.goto(`${server.url}?reset=true`);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    await page.goto(server.url);
    await page.getByRole('button', { name: /^Ver Demo/ }).click();
    await page.locator('main [data-page="Dashboard"]').waitFor({ timeout: 60_000 });
    const counts = await inStore(page, async (store) => ({
      bookings: Number(
        (await store.query("SELECT COUNT(*) AS c FROM bookings WHERE id LIKE 'bk_demo_%'"))[0].c,
      ),
      units: Number(
        (await store.query("SELECT COUNT(*) AS c FROM apartments WHERE id LIKE 'apt_demo_%'"))[0].c,
      ),
    }));
    assert.ok(counts.bookings >= 40, JSON.stringify(counts));
    assert.equal(counts.units, 5);
    await page.getByText('DEMO MODE').first().waitFor();
    await page.screenshot({ path: join(SHOTS, 'demo-dashboard.png'), fullPage: true });
    assert.deepEqual(
      problems.filter((p) => !p.includes('favicon')),
      [],
    );
  });
});
