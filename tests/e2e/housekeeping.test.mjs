/* global window, document, getComputedStyle */
// Cleaning and maintenance in a real browser, in Madrid at half past midnight: the day's
// departures become tasks shown as "Hoy", a task is signed off through its checklist, and an
// issue reported from a checklist is listed under "Mantenimiento" › "Pendientes".
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launch, servedForFile, SHOTS } from './pages.mjs';

// 00:30 on 15 March in Madrid: the UTC day is still the 14th.
const NOW = new Date('2026-03-14T23:30:00Z');
const TODAY = '2026-03-15';

const server = servedForFile();

/** A new project with one property, three apartments and the bookings around today. */
async function projectWithDepartures(page) {
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(async () => {
    const store = window.projectManager.getStore();
    await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
    for (const [id, name] of [
      ['a_atico', 'Ático'],
      ['a_bajo', 'Bajo'],
      ['a_estudio', 'Estudio'],
    ])
      await store.saveApartment({ id, property_id: 'p_casa', name });
    const rows = [
      // leaves today, new guests arrive today: urgent
      ['b1', 'a_atico', '2026-03-12', '2026-03-15', 'confirmed'],
      ['b2', 'a_atico', '2026-03-15', '2026-03-18', 'confirmed'],
      // leaves today
      ['b3', 'a_bajo', '2026-03-10', '2026-03-15', 'confirmed'],
      // left yesterday (the UTC day)
      ['b4', 'a_estudio', '2026-03-10', '2026-03-14', 'confirmed'],
      // cancelled: no cleaning
      ['b5', 'a_estudio', '2026-03-11', '2026-03-15', 'cancelled'],
    ];
    for (const row of rows)
      await store.executeWithParams(
        'INSERT INTO bookings (id, apartment_id, check_in, check_out, status) VALUES (?, ?, ?, ?, ?)',
        row,
      );
  });
}

const cards = (page) => page.getByTestId('cleaning-card');
const card = (page, name) => cards(page).filter({ has: page.getByRole('heading', { name, exact: true }) });
const edgeOf = (locator) =>
  locator.evaluate((el) => /border-l-(green|red|blue)-500/.exec(el.className)?.[1] ?? el.className);

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  describe(`housekeeping at ${width} px`, () => {
    let browser;
    before(async () => {
      browser = await launch({ width, height });
    });
    after(async () => {
      await browser?.close();
    });

    it('cleans today, signs a task off and reports an issue that maintenance lists', async () => {
      const { page, problems } = await browser.newPage();
      await page.clock.setFixedTime(NOW);
      const asked = [];
      page.on('dialog', (d) => asked.push([d.type(), d.message()]));
      await projectWithDepartures(page);

      if (width < 768) {
        await page.getByRole('button', { name: 'Menú' }).click();
      }
      await page.getByRole('link', { name: 'Limpiezas', exact: true }).click();
      await page.locator('main [data-page="CleaningPage"]').waitFor();
      await cards(page).first().waitFor();
      assert.equal(await page.getByRole('button', { name: 'Hoy' }).getAttribute('aria-pressed'), 'true');
      assert.deepEqual((await cards(page).locator('h2').allInnerTexts()).sort(), ['Bajo', 'Ático']);
      // the day in the project's date format
      const day = '15/03/2026';
      assert.ok((await card(page, 'Ático').innerText()).includes(`Salida: ${day}`));
      assert.ok((await card(page, 'Ático').innerText()).includes('URGENTE: Entrada hoy mismo'));
      assert.equal(await edgeOf(card(page, 'Ático')), 'red');
      assert.equal(await edgeOf(card(page, 'Bajo')), 'blue');
      const due = await page.evaluate(async () =>
        (await window.projectManager.getStore().query('SELECT DISTINCT due_date FROM cleaning_tasks')).map(
          (r) => r.due_date,
        ),
      );
      assert.deepEqual(due, [TODAY], 'only the local day was generated');
      await page.screenshot({ path: join(SHOTS, `cleaning-${width}.png`), fullPage: true });

      // the checklist: two of three ticked, signed, the question answered yes
      await card(page, 'Ático').click();
      const checklist = page.getByRole('dialog', { name: `Limpieza: ${day}` });
      await checklist.waitFor();
      await checklist.getByLabel('Limpieza general').check();
      await checklist.getByLabel('Reponer amenities').check();
      await checklist.getByLabel('Notas / Incidencias').fill('Sin novedad');
      await checklist.getByPlaceholder(/^Ej: /).fill('Lucía Pérez');
      await page.screenshot({ path: join(SHOTS, `checklist-${width}.png`) });
      await checklist.getByRole('button', { name: 'Marcar Preparado' }).click();
      await checklist.waitFor({ state: 'detached' });
      assert.deepEqual(asked, [
        ['confirm', 'No has marcado todos los items. ¿Marcar como completado igualmente?'],
      ]);
      await card(page, 'Ático').getByText('HECHO').waitFor();
      assert.equal(await edgeOf(card(page, 'Ático')), 'green');

      // reopened: read-only, signed
      await card(page, 'Ático').click();
      await checklist.getByText('Firmado por:').waitFor();
      assert.ok(await checklist.getByText('Lucía Pérez').isVisible());
      assert.ok(await checklist.getByLabel('Revisar desperfectos').isDisabled());
      await checklist.getByRole('button', { name: 'Cerrar', exact: true }).click();

      // an issue found while cleaning
      await card(page, 'Bajo').click();
      await checklist.getByRole('button', { name: 'Reportar Incidencia' }).click();
      const form = page.getByRole('dialog', { name: 'Nueva Incidencia' });
      await form.waitFor();
      assert.equal(await form.getByLabel('Título').inputValue(), `Incidencia en limpieza (${TODAY})`);
      assert.equal(await form.getByLabel('Apartamento').inputValue(), 'a_bajo');
      await form.getByLabel('Descripción Detallada').fill('Persiana del salón rota');
      await form.getByLabel('Prioridad').selectOption('HIGH');
      await page.screenshot({ path: join(SHOTS, `issue-from-checklist-${width}.png`) });
      await form.getByRole('button', { name: 'Crear Incidencia' }).click();
      await form.waitFor({ state: 'detached' });
      await checklist.waitFor({ state: 'detached' });
      assert.deepEqual(asked.at(-1), ['alert', '¡Incidencia reportada correctamente!']);

      if (width < 768) await page.getByRole('button', { name: 'Menú' }).click();
      await page.getByRole('link', { name: 'Mantenimiento' }).click();
      await page.locator('main [data-page="MaintenancePage"]').waitFor();
      assert.equal(await page.getByRole('tab', { name: 'Pendientes' }).getAttribute('aria-selected'), 'true');
      const row = page.getByTestId('issue-row');
      await row.first().waitFor();
      assert.equal(await row.count(), 1);
      const text = await row.innerText();
      // the creation day reads the browser's way
      const created = await page.evaluate(() => new Date(2026, 2, 15).toLocaleDateString());
      for (const part of [`Incidencia en limpieza (${TODAY})`, 'HIGH', 'Casa Azul / Bajo', 'OPEN', created])
        assert.ok(text.includes(part), `"${part}" in "${text}"`);
      await page.screenshot({ path: join(SHOTS, `maintenance-${width}.png`), fullPage: true });

      await row.click();
      const detail = page.getByRole('dialog', { name: 'Detalle Incidencia' });
      await detail.getByLabel('Estado').selectOption('RESOLVED');
      await detail.getByText('Resolución', { exact: true }).waitFor();
      await page.screenshot({ path: join(SHOTS, `issue-detail-${width}.png`) });
      await detail.getByRole('button', { name: 'Cancelar' }).click();

      assert.equal(await page.locator('#varnelo-fatal-error').count(), 0);
      assert.deepEqual(problems, []);
    });
  });
}

describe('housekeeping dialogs fit the window', () => {
  it('the checklist stays within 90 % of a short window and scrolls inside', async () => {
    const browser = await launch({ width: 390, height: 500 });
    try {
      const { page, problems } = await browser.newPage();
      await page.clock.setFixedTime(NOW);
      await projectWithDepartures(page);
      await page.evaluate(() => (window.location.hash = '/cleaning'));
      await cards(page).first().click();
      const dialog = page.getByRole('dialog');
      const box = await dialog.boundingBox();
      assert.ok(box.height <= 500 * 0.9 + 1, `height ${box.height}`);
      assert.ok(box.width <= 390, `width ${box.width}`);
      const scrolls = await dialog.evaluate((el) => {
        const body = [...el.querySelectorAll('div')].find((d) => getComputedStyle(d).overflowY === 'auto');
        return body ? body.scrollHeight > body.clientHeight : false;
      });
      assert.ok(scrolls, 'the body scrolls');
      assert.ok(await dialog.getByRole('button', { name: 'Marcar Preparado' }).isVisible());
      assert.equal(await page.evaluate(() => document.querySelectorAll('#varnelo-fatal-error').length), 0);
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
    }
  });
});
