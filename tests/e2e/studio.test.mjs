/* global document */
// The pricing studio tab on the channel-manager page in a real browser, on a fixed clock
// (Madrid, Friday 2026-03-20 10:00).
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { go, inStore, launch, noToasts, openProject, servedForFile, SHOTS, toast } from './pages.mjs';

const server = servedForFile();

describe('pricing studio tab', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  const rates = (page, id) =>
    inStore(
      page,
      (s, a) =>
        s.query(
          'SELECT date, price, min_nights, short_stay_mode FROM apartment_nightly_rates WHERE apartment_id = ? ORDER BY date',
          [a],
        ),
      id,
    );

  async function openStudio(page) {
    const apt = await inStore(page, async (s) => {
      await s.saveProperty({ id: 'p-studio', name: 'Casa Estudio' });
      await s.saveApartment({ id: 'a-studio', property_id: 'p-studio', name: 'Loft A', color: '#059669' });
      await s.savePricingDefaults('a-studio', { basePrice: 90, defaultMinNights: 2 });
      return 'a-studio';
    });
    await go(page, '/channel-manager', 'ChannelManager');
    await page.locator(`button[data-apartment="${apt}"]`).click();
    await page.getByRole('tab', { name: 'Pricing Studio' }).click();
    await page.getByRole('heading', { name: 'MARZO DE 2026' }).waitFor();
    return apt;
  }

  const day = (page, date) => page.locator(`[data-date="${date}"]`);
  const rangeText = (page) => page.locator('[data-range]').innerText();

  it('selects ranges, applies a price and a weekly pattern, clears, and never touches the past', async () => {
    const { page, problems } = await openProject(browser, server);
    const apt = await openStudio(page);

    // past days cannot be chosen
    assert.ok(await day(page, '2026-03-19').isDisabled());
    assert.ok(await day(page, '2026-03-20').isEnabled());
    await day(page, '2026-03-19').click({ force: true });
    assert.equal(await rangeText(page), 'Selecciona días');
    assert.equal(await day(page, '2026-03-22').locator('[data-price]').innerText(), '90€');

    // 25 then 22 gives 22..25
    await day(page, '2026-03-25').click();
    assert.equal(await rangeText(page), '2026-03-25 — ?');
    await day(page, '2026-03-22').click();
    assert.equal(await rangeText(page), '2026-03-22 — 2026-03-25');
    await page.getByLabel('Precio por Noche (€)').fill('120');
    await page.getByLabel('Estancia Mínima').fill('3');
    await page.getByRole('button', { name: 'APLICAR CAMBIOS AL RANGO' }).click();
    await toast(page, 'Precios aplicados');
    // at the end of the page the next action stays clear of the toast
    await page.evaluate(() => document.querySelector('main').scrollTo(0, 1e6));
    const pattern = await page.getByRole('button', { name: 'APLICAR PATRÓN AL RANGO' }).boundingBox();
    const shown = await page.locator('[data-sonner-toast]').first().boundingBox();
    assert.ok(
      pattern.y + pattern.height <= shown.y || pattern.x + pattern.width <= shown.x,
      `the toast ${JSON.stringify(shown)} covers the pattern button ${JSON.stringify(pattern)}`,
    );
    await day(page, '2026-03-24').locator('[data-min-stay]').filter({ hasText: '3n' }).waitFor();
    assert.equal(await day(page, '2026-03-24').locator('[data-price]').innerText(), '120€');
    assert.deepEqual(
      (await rates(page, apt)).map((r) => [r.date, r.price, r.min_nights]),
      ['22', '23', '24', '25'].map((d) => [`2026-03-${d}`, 120, 3]),
    );
    await page.locator('[data-studio-tab]').screenshot({ path: join(SHOTS, 'studio-grid-1280.png') });

    // a week by pattern: only Saturday priced, the form's empty price keeps stored prices
    await noToasts(page);
    await day(page, '2026-03-23').click();
    await day(page, '2026-03-29').click();
    await page.getByLabel('Precio por Noche (€)').fill('');
    await page.getByLabel('Estancia Mínima').fill('4');
    await page.getByLabel('Sáb').fill('150');
    await page.getByRole('button', { name: 'APLICAR PATRÓN AL RANGO' }).click();
    await toast(page, 'Precios aplicados');
    const week = Object.fromEntries(
      (await rates(page, apt)).map((r) => [r.date.slice(8), [r.price, r.min_nights]]),
    );
    assert.deepEqual(week, {
      22: [120, 3],
      23: [120, 4],
      24: [120, 4],
      25: [120, 4],
      26: [null, 4],
      27: [null, 4],
      28: [150, 4],
      29: [null, 4],
    });
    assert.equal(await day(page, '2026-03-26').locator('[data-price]').innerText(), '90€');

    // clear of a one-day range
    await noToasts(page);
    await day(page, '2026-03-28').click();
    await day(page, '2026-03-28').click();
    assert.equal(await rangeText(page), '2026-03-28 — 2026-03-28');
    await page.getByRole('button', { name: 'LIMPIAR OVERRIDES' }).click();
    await toast(page, 'Overrides eliminados');
    assert.deepEqual(
      (await rates(page, apt)).map((r) => r.date.slice(8)),
      ['22', '23', '24', '25', '26', '27', '29'],
    );

    // a range chosen earlier that now starts in the past writes from today on; one wholly past writes nothing
    await noToasts(page);
    await day(page, '2026-03-30').click();
    await page.getByRole('button', { name: 'Mes siguiente' }).click();
    await page.getByRole('heading', { name: 'ABRIL DE 2026' }).waitFor();
    await day(page, '2026-04-02').click();
    await page.getByLabel('Precio por Noche (€)').fill('99');
    await page.clock.setSystemTime(new Date('2026-04-01T09:00:00+02:00'));
    await page.getByRole('button', { name: 'APLICAR CAMBIOS AL RANGO' }).click();
    await toast(page, 'Precios aplicados');
    const april = (await rates(page, apt)).filter((r) => r.price === 99).map((r) => r.date);
    assert.deepEqual(april, ['2026-04-01', '2026-04-02']);

    await page.getByRole('button', { name: 'Mes anterior' }).click();
    await page.getByRole('heading', { name: 'MARZO DE 2026' }).waitFor();
    await noToasts(page);
    await day(page, '2026-03-31').click({ force: true }); // past now: ignored
    assert.equal(await rangeText(page), '2026-03-30 — 2026-04-02');
    await page.clock.setSystemTime(new Date('2026-04-03T09:00:00+02:00'));
    await page.getByRole('button', { name: 'APLICAR CAMBIOS AL RANGO' }).click();
    await toast(page, 'No puedes modificar fechas pasadas');
    await noToasts(page);
    await page.getByRole('button', { name: 'LIMPIAR OVERRIDES' }).click();
    await toast(page, 'No puedes modificar fechas pasadas');
    assert.equal(
      (await rates(page, apt)).filter((r) => r.price === 99).length,
      2,
      'nothing written or deleted',
    );
    assert.deepEqual(problems, []);
  });

  it('a failed write keeps the selection and the form', async () => {
    const { page, problems } = await openProject(browser, server);
    const apt = await openStudio(page);
    await day(page, '2026-03-21').click();
    await day(page, '2026-03-23').click();
    await page.getByLabel('Precio por Noche (€)').fill('111');
    await page.getByLabel('Estancias Cortas').selectOption('NOT_ALLOWED');
    await inStore(page, (s) => s.execute('ALTER TABLE apartment_nightly_rates RENAME TO parked_rates'));
    await page.getByRole('button', { name: 'APLICAR CAMBIOS AL RANGO' }).click();
    await page
      .locator('[data-sonner-toast]')
      .filter({ hasText: /^Error: .*apartment_nightly_rates/ })
      .waitFor();
    assert.equal(await rangeText(page), '2026-03-21 — 2026-03-23');
    assert.equal(await page.getByLabel('Precio por Noche (€)').inputValue(), '111');
    assert.equal(await page.getByLabel('Estancias Cortas').inputValue(), 'NOT_ALLOWED');
    assert.ok(await page.getByRole('button', { name: 'APLICAR CAMBIOS AL RANGO' }).isEnabled());

    await inStore(page, (s) => s.execute('ALTER TABLE parked_rates RENAME TO apartment_nightly_rates'));
    await noToasts(page);
    await page.getByRole('button', { name: 'APLICAR CAMBIOS AL RANGO' }).click();
    await toast(page, 'Precios aplicados');
    assert.deepEqual(
      (await rates(page, apt)).map((r) => [r.date, r.price, r.short_stay_mode]),
      ['21', '22', '23'].map((d) => [`2026-03-${d}`, 111, 'NOT_ALLOWED']),
    );

    // the tab's state lives in the page: away to the iCal tab and back keeps it
    await page.getByRole('tab', { name: 'Conexiones iCal' }).click();
    await page.getByRole('tab', { name: 'Pricing Studio' }).click();
    assert.equal(await rangeText(page), '2026-03-21 — 2026-03-23');
    assert.equal(await page.getByLabel('Precio por Noche (€)').inputValue(), '111');

    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-studio-tab]').screenshot({ path: join(SHOTS, 'studio-grid-390.png') });
    assert.deepEqual(problems, []);
  });
});
