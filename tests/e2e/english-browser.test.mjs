/* global window, document */
// The app in a browser set to American English: days follow the project's date format, times
// the 24-hour clock and amounts the Spanish way on the cleaning list, the e-mail bookings,
// the income-tax draft and the import log.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SHOTS, go, inStore, launch, servedForFile } from './pages.mjs';

const server = servedForFile();
// Thursday 17 December 2026, six minutes past three in the afternoon in Madrid
const AFTERNOON = new Date('2026-12-17T15:06:00+01:00');
const flat = (text) => text.replace(/\s+/g, ' ').trim();

async function seed(page) {
  await inStore(page, async (store) => {
    await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
    await store.saveApartment({ id: 'a_atico', property_id: 'p_casa', name: 'Ático' });
    // leaves today: today's cleaning
    await store.executeWithParams(
      `INSERT INTO bookings (id, apartment_id, check_in, check_out, status, guest_name, total_price)
       VALUES ('b1', 'a_atico', '2026-12-14', '2026-12-17', 'confirmed', 'Ana López', 1710)`,
    );
    await store.saveMovement({
      id: 'm1',
      date: '2026-12-05',
      type: 'income',
      amount_gross: 1710,
      amount_net: 1710,
      accounting_bucket: 'A',
      apartment_id: 'a_atico',
      created_at: 1,
      updated_at: 1,
    });
    await store.saveEmailIngest({
      id: 'e1',
      provider: 'AIRBNB',
      received_at: '2026-12-17T14:06:00.000Z',
      from_addr: 'automated@airbnb.test',
      subject: 'Reserva confirmada: Ana López',
      body_text: 'Reserva confirmada',
      parsed_json: {
        provider: 'AIRBNB',
        guest_name: 'Ana López',
        start_date: '2026-12-20',
        end_date: '2026-12-23',
        total_price: 1710,
        currency: 'EUR',
      },
      status: 'PARSED',
      created_at: 1,
    });
  });
}

describe('an English-language browser', () => {
  let browser;
  before(async () => {
    browser = await launch({ locale: 'en-US' });
  });
  after(async () => {
    await browser?.close();
  });

  it("writes days, times and amounts the user's way on every screen", async () => {
    const { page, problems } = await browser.newPage();
    await page.clock.install({ time: AFTERNOON });
    await page.goto(`${server.url}?reset=true`);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    await page.goto(server.url);
    assert.equal(await page.evaluate(() => navigator.language), 'en-US');
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await page.locator('main [data-page]').waitFor();
    await seed(page);

    await go(page, '/cleaning', 'CleaningPage');
    const card = page.getByTestId('cleaning-card').first();
    await card.getByText('Salida: 17/12/2026').waitFor();

    await go(page, '/email-bookings', 'EmailBookings');
    const row = page.getByTestId('ingest-row').first();
    await row.getByText('AIRBNB • 17/12/2026').waitFor();
    await row.click();
    const details = page.getByRole('region', { name: 'Detalles de Ingesta' });
    await details.getByText('20/12/2026 / 23/12/2026').waitFor();
    assert.match(flat(await details.innerText()), /Total: 1\.710,00 €/);

    await go(page, '/accounting', 'Accounting');
    await page.getByRole('tab', { name: 'Renta' }).click();
    const gross = page.locator('dt', { hasText: 'Ingresos Brutos' }).locator('xpath=following-sibling::dd');
    await page.waitForFunction(() => document.body.innerText.includes('1.710,00'));
    assert.equal(flat(await gross.innerText()), '+1.710,00 €');
    await page.screenshot({ path: join(SHOTS, 'english-browser-renta.png'), fullPage: true });

    await go(page, '/importers', 'Importers');
    const csv = [
      'Fecha;Tipo;Importe;Concepto;Huésped;Apartamento;Plataforma;Reserva_ID;Llegada;Noches',
      '2026-12-17;Gasto;-45;Lavandería Sol;;Ático;;;;',
    ].join('\n');
    await page
      .locator('[data-tool="financial"]')
      .setInputFiles({ name: 'banco.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    const terminal = page.locator('[data-terminal]');
    await terminal.getByText('Resumen: OK: 1', { exact: false }).first().waitFor();
    const log = await terminal.innerText();
    assert.match(log, /\b15:\d\d:\d\d\b/, 'the log writes its times on the 24-hour clock');
    assert.doesNotMatch(log, /\b(AM|PM)\b/);

    // another date format chosen: every day follows it
    await inStore(page, async (store) =>
      store.saveSettings({ ...(await store.getSettings()), date_format: 'YYYY-MM-DD' }),
    );
    await page.evaluate(() => window.projectManager.saveProject());
    await page.reload();
    await page.locator('main [data-page]').waitFor();
    await go(page, '/cleaning', 'CleaningPage');
    await page.getByTestId('cleaning-card').first().getByText('Salida: 2026-12-17').waitFor();
    await go(page, '/email-bookings', 'EmailBookings');
    await page.getByTestId('ingest-row').first().getByText('AIRBNB • 2026-12-17').waitFor();
    assert.deepEqual(problems, []);
  });
});
