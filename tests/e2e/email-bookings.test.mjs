/* global window, document */
// "Reservas por Email" in a real browser: a fresh project shows no ingests; with a mailbox and
// the apartment "Loft Central", a search books the fetched e-mail and every row's findings show;
// offline, the search says it did not run.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SHOTS, go, inStore, launch, noToasts, openProject, servedForFile, toast } from './pages.mjs';

const server = servedForFile();

// The simulated mailbox draws with Math.random: 0.6 brings one e-mail, the Vrbo one (third of
// four); 0.9 brings the EscapadaRural one.
function fixDraws() {
  window.__draw = 0.6;
  Math.random = () => window.__draw;
}
const setDraw = (page, value) => page.evaluate((v) => (window.__draw = v), value);

async function seed(page) {
  await inStore(page, async (store) => {
    await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
    await store.saveApartment({ id: 'a_loft', property_id: 'p_casa', name: 'Loft Central' });
    await store.saveAccount({
      id: 'acc_mail',
      name: 'reservas@casa-azul.es',
      type: 'EMAIL',
      config_json: JSON.stringify({ provider: 'GMAIL', email: 'reservas@casa-azul.es' }),
      is_active: true,
      created_at: 1,
    });
  });
}

const rows = (page) => page.getByTestId('ingest-row');
const details = (page) => page.getByRole('region', { name: 'Detalles de Ingesta' });
const flat = (text) => text.replace(/\s+/g, ' ').trim();

describe('e-mail bookings monitor', () => {
  let browser;
  before(async () => {
    browser = await launch();
    await browser.context.addInitScript(fixDraws);
  });
  after(async () => {
    await browser?.close();
  });

  it('books a fetched e-mail, shows each row and its findings, and says when offline', async () => {
    const { page, problems } = await openProject(browser, server);
    await go(page, '/email-bookings', 'EmailBookings');
    await page.getByText('No hay ingestas registradas aún.').waitFor();
    await page.getByText('Selecciona una ingesta para ver los detalles del parsing.').waitFor();
    await seed(page);

    const search = page.getByRole('button', { name: 'BUSCAR NUEVOS EMAILS' });
    await search.click();
    await page.getByRole('button', { name: 'SINCRONIZANDO...' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'SINCRONIZANDO...' }).isDisabled(), true);
    await toast(page, 'Sincronización completada');
    await rows(page).first().waitFor();
    assert.equal(await rows(page).count(), 1);
    const first = flat(await rows(page).first().innerText());
    assert.match(
      first,
      /^VRBO • 20\/03\/2026 Reserva confirmada en Vrbo: HA-12345 no-reply@vrbo\.com ENLAZADO$/,
    );

    const bookings = await inStore(page, (store) => store.getBookings());
    assert.deepEqual(
      bookings.map((b) => [b.apartment_id, b.check_in, b.check_out, b.status, b.source, b.external_ref]),
      [['a_loft', '2026-04-15', '2026-04-20', 'confirmed', 'EMAIL_TRIGGER', 'HA-12345']],
    );

    await rows(page).first().click();
    await details(page).waitFor();
    assert.equal(await rows(page).first().getAttribute('aria-pressed'), 'true');
    const text = flat(await details(page).innerText());
    assert.match(text, /Huésped: \S+ \S+/);
    assert.match(text, /Localizador: HA-12345 Fechas: 15\/04\/2026 \/ 20\/04\/2026 Total: 600,00 €/);
    assert.match(text, /CONTENIDO DEL CORREO Reservation ID: HA-12345\. Traveler: /);
    assert.ok(!text.includes('Campos Faltantes') && !text.includes('Error detectado'));
    await page.screenshot({ path: join(SHOTS, 'email-bookings-details.png'), fullPage: true });

    await noToasts(page);
    await setDraw(page, 0.9);
    await search.click();
    await toast(page, 'Sincronización completada');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="ingest-row"]').length === 2);
    const manual = flat(await rows(page).first().innerText());
    assert.match(manual, /^ESCAPADA_RURAL • .* reservas@escapadarural\.com MANUAL$/);
    await rows(page).first().click();
    const manualText = flat(await details(page).innerText());
    assert.match(manualText, /RESUMEN DEL PARSER No se pudieron extraer datos estructurados\./);
    assert.match(manualText, /Error detectado No se encontró el apartamento: Desconocido/);
    await page.screenshot({ path: join(SHOTS, 'email-bookings-list.png'), fullPage: true });
    await details(page).getByRole('button', { name: 'Cerrar' }).click();
    await page.getByText('Selecciona una ingesta para ver los detalles del parsing.').waitFor();

    await noToasts(page);
    await browser.context.setOffline(true);
    await search.click();
    await toast(page, 'Sin conexión: no se han buscado correos.');
    assert.equal(await rows(page).count(), 2);
    assert.equal(
      await page.locator('[data-sonner-toast]').filter({ hasText: 'Sincronización completada' }).count(),
      0,
    );
    await browser.context.setOffline(false);
    assert.deepEqual(problems, []);
  });
});
