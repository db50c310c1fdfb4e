// The properties page and the booking-widget dialog in a real browser, on a fixed clock.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { go, inStore, launch, noToasts, NOW, openProject, servedForFile, SHOTS, toast } from './pages.mjs';

const server = servedForFile();

const WIDGET = 'https://widget.varnelo.app/widget/';

describe('properties page', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  it('creates, renames and recolours properties and apartments, keeping what the forms do not show', async () => {
    const { page, problems } = await openProject(browser, server);
    await go(page, '/properties', 'Properties');
    await page.getByRole('heading', { name: 'Propiedad principal' }).waitFor();

    await page.getByRole('button', { name: 'Crear Propiedad' }).click();
    await page.getByLabel('Nombre del Complejo').fill('Residencial Las Palmeras');
    await page.getByLabel('Descripción').fill('Frente al mar.');
    await page.getByRole('button', { name: 'Guardar Propiedad' }).click();
    await toast(page, 'Propiedad guardada');
    const created = (await inStore(page, (s) => s.getProperties())).find(
      (p) => p.name === 'Residencial Las Palmeras',
    );
    assert.match(created.id, /^[0-9a-f-]{36}$/);
    const sinceNow = created.created_at - NOW.getTime();
    assert.ok(sinceNow >= 0 && sinceNow < 600_000, 'created now, on the fixed clock');
    assert.equal(created.color, '#4F46E5');

    // what another screen stored about it
    const extra = {
      public_token: 'tok_public',
      allowed_origins_json: '["https://casa.example"]',
      web_calendar_enabled: 1,
      show_prices: 1,
      max_range_days: 180,
      last_published_at: 1700000000000,
      location: 'Cádiz',
      logo: 'logo.png',
      phone: '+34 600 000 000',
      email: 'hola@casa.example',
      timezone: 'Atlantic/Canary',
      currency: 'USD',
    };
    await inStore(
      page,
      (s, [id, values]) =>
        s.executeWithParams(
          `UPDATE properties SET ${Object.keys(values)
            .map((k) => `${k} = ?`)
            .join(', ')} WHERE id = ?`,
          [...Object.values(values), id],
        ),
      [created.id, extra],
    );
    await go(page, '/', 'Dashboard');
    await go(page, '/properties', 'Properties');
    const card = page.locator(`[data-property="${created.id}"]`);
    await card.getByRole('button', { name: 'Editar' }).click();
    await page.getByLabel('Nombre del Complejo').fill('Las Palmeras II');
    await page.getByRole('dialog').locator('input[type="text"]').fill('#059669');
    await page.getByRole('button', { name: 'Guardar Propiedad' }).click();
    await toast(page, 'Propiedad guardada');
    const [renamed] = await inStore(
      page,
      (s, id) => s.query('SELECT * FROM properties WHERE id = ?', [id]),
      created.id,
    );
    assert.ok(renamed, 'the row is still there');
    assert.equal(renamed.name, 'Las Palmeras II');
    assert.equal(renamed.color, '#059669');
    for (const [k, v] of Object.entries(extra)) assert.equal(renamed[k], v, k);
    assert.equal(renamed.created_at, created.created_at);

    // a name of spaces is refused, and the modal keeps what was typed
    await noToasts(page);
    await page.getByRole('button', { name: 'Crear Propiedad' }).click();
    await page.getByLabel('Nombre del Complejo').fill('   ');
    await page.getByLabel('Descripción').fill('Sin nombre');
    await page.getByRole('button', { name: 'Guardar Propiedad' }).click();
    await toast(page, 'El nombre es obligatorio');
    assert.equal(await page.getByLabel('Descripción').inputValue(), 'Sin nombre');
    assert.equal((await inStore(page, (s) => s.getProperties())).length, 2);
    await page.getByRole('dialog').getByRole('button', { name: 'Cerrar' }).click();
    await page.screenshot({ path: join(SHOTS, 'properties-1280.png') });

    // apartments
    await card.click();
    await page.getByText('No hay apartamentos creados en esta propiedad.').waitFor();
    for (const name of ['Apto 101', 'Apto 102']) {
      await page.getByRole('button', { name: 'Nuevo Apartamento' }).click();
      await page.getByLabel('Nombre / Número').fill(name);
      await page.getByRole('button', { name: 'Guardar Apartamento' }).click();
      await page.locator('[data-apartment]').filter({ hasText: name }).waitFor();
    }
    const apts = await inStore(page, (s, id) => s.getApartments(id), created.id);
    assert.deepEqual(apts.map((a) => a.name).sort(), ['Apto 101', 'Apto 102']);
    const apt = apts.find((a) => a.name === 'Apto 101');
    const aptExtra = {
      ical_export_token: 'ics_tok',
      ical_out_url: 'https://feeds.example/ics_tok.ics',
      ical_last_publish: 1700000000001,
      ical_event_count: 7,
      public_base_price: 80,
      deleted_at: 1700000000002,
      currency: 'GBP',
    };
    await inStore(
      page,
      async (s, [id, values]) => {
        await s.executeWithParams(
          `UPDATE apartments SET ${Object.keys(values)
            .map((k) => `${k} = ?`)
            .join(', ')} WHERE id = ?`,
          [...Object.values(values), id],
        );
        // the studio's base price is what the list reads as the public price
        await s.savePricingDefaults(id, { basePrice: 95 });
      },
      [apt.id, aptExtra],
    );
    await page.getByRole('button', { name: 'Volver' }).click();
    await card.click();
    await noToasts(page);
    const tile = page.locator(`[data-apartment="${apt.id}"]`);
    await tile.hover();
    await tile.getByRole('button', { name: 'Editar' }).click();
    await page.getByLabel('Nombre / Número').fill('   ');
    await page.getByRole('button', { name: 'Guardar Apartamento' }).click();
    await toast(page, 'El nombre es obligatorio');
    await page.getByLabel('Nombre / Número').fill('Ático 101');
    await page.getByRole('dialog').locator('input[type="text"]').fill('#EA580C');
    await page.getByRole('button', { name: 'Guardar Apartamento' }).click();
    await toast(page, 'Apartamento guardado');
    await tile.filter({ hasText: 'Ático 101' }).waitFor();
    const [row] = await inStore(
      page,
      (s, id) => s.query('SELECT * FROM apartments WHERE id = ?', [id]),
      apt.id,
    );
    assert.equal(row.name, 'Ático 101');
    assert.equal(row.color, '#EA580C');
    for (const [k, v] of Object.entries(aptExtra)) assert.equal(row[k], v, k);
    assert.ok(row.updated_at > row.created_at, 'an edit refreshes updated_at');

    // deleting the property takes its apartments, their rate plans and its policies with it
    await inStore(
      page,
      async (s, [pid, aid]) => {
        await s.executeWithParams(
          "INSERT INTO cancellation_policies (id, property_id, name, type, rules_json) VALUES ('cp1', ?, 'Flexible', 'FLEXIBLE', '[]')",
          [pid],
        );
        await s.executeWithParams(
          "INSERT INTO rate_plans (id, apartment_id, cancellation_policy_id, name, price_modifier_type) VALUES ('rp1', ?, 'cp1', 'Estándar', 'NONE')",
          [aid],
        );
      },
      [created.id, apt.id],
    );
    await page.getByRole('button', { name: 'Volver' }).click();
    await noToasts(page);
    await card.getByRole('button', { name: 'Eliminar' }).click();
    await toast(page, 'Propiedad eliminada');
    await card.waitFor({ state: 'detached' });
    const left = await inStore(page, async (s) => ({
      properties: (await s.getProperties()).map((p) => p.name),
      apartments: (await s.getAllApartments()).length,
      plans: (await s.query('SELECT COUNT(*) AS n FROM rate_plans'))[0].n,
      policies: (await s.query('SELECT COUNT(*) AS n FROM cancellation_policies'))[0].n,
    }));
    assert.deepEqual(left, { properties: ['Propiedad principal'], apartments: 0, plans: 0, policies: 0 });

    // a property a website names stays, and says so
    await inStore(page, (s) =>
      s.executeWithParams(
        "INSERT INTO web_sites (id, property_id, name) VALUES ('w1', 'prop_default', 'Web')",
      ),
    );
    await noToasts(page);
    await page.locator('[data-property="prop_default"]').getByRole('button', { name: 'Eliminar' }).click();
    await toast(page, 'Error al eliminar propiedad');
    assert.equal((await inStore(page, (s) => s.getProperties())).length, 1);
    // the refusal's cause is logged, and nothing else went wrong
    assert.equal(problems.length, 1, problems.join('\n'));
    assert.match(problems[0], /^console: Error: Property is used by a website/);
  });
});

describe('booking-widget dialog', () => {
  let browser;
  before(async () => {
    browser = await launch();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  });
  after(async () => {
    await browser?.close();
  });

  const ID = '3f2b8c1e-9d4a-4e7b-a1c2-5d6e7f809a1b';
  const embed = (address) =>
    `<iframe src="${address}" width="100%" height="700" frameborder="0" style="border-radius: 12px; box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);"></iframe>`;

  it('builds the address and code, copies them, and downloads the public calendar', async () => {
    const { page, problems, dialogs } = await openProject(browser, server);
    await inStore(page, (s, id) => s.saveProperty({ id, name: 'Casa <b>Azul</b>' }), ID);
    await go(page, '/properties', 'Properties');
    // names are text, never markup
    await page.getByRole('heading', { name: 'Casa <b>Azul</b>' }).waitFor();
    await page.locator(`[data-property="${ID}"]`).getByRole('button', { name: 'Motor Reservas' }).click();
    const dialog = page.getByRole('dialog', { name: 'Motor de Reservas' });
    const address = dialog.getByLabel('URL Pública Directa');
    const code = dialog.getByLabel('Código Iframe (Embed)');
    assert.equal(await address.inputValue(), `${WIDGET}${ID}?color=4F46E5&showTitle=true`);
    assert.equal(await code.inputValue(), embed(`${WIDGET}${ID}?color=4F46E5&showTitle=true`));
    assert.ok(await dialog.getByText('Reserva directa al mejor precio').isVisible());
    await page.screenshot({ path: join(SHOTS, 'widget-dialog-1280.png') });

    await dialog.getByRole('button', { name: '#DC2626' }).click();
    await dialog.getByLabel('Mostrar Título').uncheck();
    const red = `${WIDGET}${ID}?color=DC2626&showTitle=false`;
    assert.equal(await address.inputValue(), red);
    assert.equal(await code.inputValue(), embed(red));
    assert.equal(await dialog.getByText('Reserva directa al mejor precio').count(), 0);

    await dialog.getByRole('button', { name: 'Copiar URL' }).click();
    await dialog.getByText('¡Copiado!').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), red);
    await dialog.getByRole('button', { name: 'Copiar Código' }).click();
    await dialog.getByRole('button', { name: 'Copiado', exact: true }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), embed(red));
    await page.clock.fastForward(2100);
    await dialog.getByRole('button', { name: 'Copiar Código' }).waitFor();
    assert.equal(await dialog.getByText('¡Copiado!').count(), 0);

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dialog.getByRole('button', { name: 'Descargar public_calendar.json' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `public_calendar_${ID}.json`);
    const text = readFileSync(await download.path(), 'utf8');
    const doc = JSON.parse(text);
    assert.equal(text, JSON.stringify(doc, null, 2), 'pretty-printed with two spaces');
    assert.equal(doc.schema, 'varnelo.public_calendar.v1');
    assert.deepEqual(doc.property, {
      propertyId: ID,
      name: 'Casa <b>Azul</b>',
      timezone: 'Europe/Madrid',
      currency: 'EUR',
    });

    // the property goes while the dialog is open: the export fails, says so, and can be retried
    await inStore(page, (s, id) => s.deleteProperty(id), ID);
    const button = dialog.getByRole('button', { name: 'Descargar public_calendar.json' });
    await button.click();
    for (let i = 0; i < 100 && dialogs.length === 0; i++) await new Promise((r) => setTimeout(r, 50));
    await button.waitFor();
    assert.ok(await button.isEnabled(), 'the button is back');
    assert.deepEqual(dialogs, ['Error exportando calendario: Propiedad no encontrada']);
    assert.deepEqual(problems, []);
  });

  it('fits a 390 px window', async () => {
    const { page } = await openProject(browser, server);
    await page.setViewportSize({ width: 390, height: 844 });
    await go(page, '/properties', 'Properties');
    await page.screenshot({ path: join(SHOTS, 'properties-390.png') });
    await page
      .locator('[data-property="prop_default"]')
      .getByRole('button', { name: 'Motor Reservas' })
      .click();
    const dialog = page.getByRole('dialog', { name: 'Motor de Reservas' });
    await dialog.waitFor();
    const width = await dialog.evaluate((el) => el.scrollWidth);
    assert.ok(width <= 390, `no sideways scroll (${width} px)`);
    await page.screenshot({ path: join(SHOTS, 'widget-dialog-390.png') });
  });
});
