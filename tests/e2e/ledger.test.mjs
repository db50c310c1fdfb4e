/* global window, document, HTMLAnchorElement */
// The ledger page in a real browser on a fixed clock in Madrid: an empty ledger filled from the
// bookings, filters, a group, the duplicate diagnosis, a delete, a receipt download, the fiscal
// profile, the income-tax draft and its mail link, and an expense saved with its photo.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DIST } from './browser.mjs';
import { go, inStore, launch, noToasts, openProject, serve, toast } from './pages.mjs';

const SHOTS = process.env.RESULTS_DIR
  ? join(process.env.RESULTS_DIR, 'e2e-screens')
  : join(tmpdir(), 'varnelo-e2e-screens');
mkdirSync(SHOTS, { recursive: true });

// A 1×1 PNG.
const PNG_B64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

let server;
before(async () => {
  server = await serve();
});
after(async () => {
  await server?.close();
});

/** Records "mailto:" links the page opens instead of handing them to a mail program. */
const catchMailLinks = (page) =>
  page.addInitScript(() => {
    window.__mailto = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (this.href.startsWith('mailto:')) window.__mailto.push(this.href);
      else click.call(this);
    };
  });

/** One property with two apartments, three confirmed bookings this month and the accountant's address. */
async function seed(page) {
  await inStore(page, async (store) => {
    await store.saveProperty({ id: 'p_casa', name: 'Casa Azul', color: '#0EA5E9' });
    await store.saveApartment({ id: 'a_atico', property_id: 'p_casa', name: 'Ático', color: '#F97316' });
    await store.saveApartment({ id: 'a_bajo', property_id: 'p_casa', name: 'Bajo', color: '#10B981' });
    for (const [id, apt, checkIn, name, price] of [
      ['b1', 'a_atico', '2026-03-02', 'Ana López', 300],
      ['b2', 'a_bajo', '2026-03-09', 'Luis Gil', 450],
      ['b3', 'a_atico', '2026-03-16', 'Marta Ruiz', 200],
    ])
      await store.executeWithParams(
        `INSERT INTO bookings (id, apartment_id, check_in, check_out, status, guest_name, total_price, source)
         VALUES (?, ?, ?, date(?, '+2 day'), 'confirmed', ?, ?, 'Directo')`,
        [id, apt, checkIn, checkIn, name, price],
      );
    await store.saveSettings({
      ...(await store.getSettings()),
      accountant_email: 'gestor@despacho.es',
      business_name: 'Casa Azul SL',
    });
  });
}

/** Waits until the page's dialogs number `n` (an alert follows an awaited save). */
async function dialogsReach(dialogs, n) {
  for (let i = 0; i < 200 && dialogs.length < n; i++) await new Promise((r) => setTimeout(r, 25));
}

const tableRows = (page) => page.locator('[data-ledger-table] tbody tr[data-index]');
const concepts = async (page) =>
  (await tableRows(page).locator('td:nth-child(2)').allInnerTexts()).map((t) => t.split('\n')[0].trim());
const dataChanged = (page) =>
  page.evaluate(() =>
    window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'accounting' } })),
  );

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  describe(`ledger at ${width} px`, () => {
    let browser;
    before(async () => {
      browser = await launch({ width, height });
    });
    after(async () => {
      await browser?.close();
    });

    it('fills an empty ledger from the bookings, filters, groups, diagnoses, deletes and downloads', async () => {
      const { page, problems, dialogs } = await openProject(browser, server);
      await seed(page);
      await go(page, '/accounting', 'Accounting');

      await page.getByText('Tu contabilidad está vacía').waitFor();
      await page
        .getByText(
          'Hemos detectado 3 reservas confirmadas. ¿Quieres generar movimientos de ingreso automáticamente a partir de ellas?',
        )
        .waitFor();
      await page.screenshot({ path: join(SHOTS, `ledger-empty-${width}.png`), fullPage: true });
      await page.getByRole('button', { name: 'Generar movimientos base desde reservas' }).click();
      await page.getByText('Tu contabilidad está vacía').waitFor({ state: 'detached' });
      await dialogsReach(dialogs, 2);
      assert.deepEqual(dialogs, [
        '¿Deseas generar movimientos de ingreso base para todas las reservas confirmadas? Se usará el importe total y la fecha de check-in de cada reserva.',
        'Se han creado 3 movimientos base correctamente.',
      ]);
      await tableRows(page).first().waitFor();
      assert.deepEqual(await concepts(page), [
        'Reserva: Marta Ruiz',
        'Reserva: Luis Gil',
        'Reserva: Ana López',
      ]);
      // the fresh page shows this month of this year; the selector shows the year
      assert.equal(await page.getByLabel('Periodo').inputValue(), '2026');

      // more movements: a second one of b1, two duplicates, receipts, another month, no apartment
      await inStore(
        page,
        async (store, png) => {
          const base = {
            type: 'expense',
            amount_gross: 40,
            amount_net: 40,
            accounting_bucket: 'A',
            payment_method: 'Tarjeta',
            created_at: 1,
            updated_at: 1,
          };
          const rows = [
            {
              id: 'pay-b1',
              type: 'income',
              reservation_id: 'b1',
              date: '2026-03-03',
              concept: 'Limpieza extra Ana',
              apartment_id: 'a_atico',
              amount_net: 25,
              amount_gross: 25,
            },
            {
              id: 'dup-1',
              date: '2026-03-10',
              concept: 'Limpieza',
              apartment_id: 'a_bajo',
              category: 'Limpieza',
            },
            {
              id: 'dup-2',
              date: '2026-03-12',
              concept: '  LIMPIEZA ',
              apartment_id: 'a_bajo',
              category: 'Limpieza',
            },
            {
              id: 'photo',
              date: '2026-03-11',
              concept: 'Bombillas',
              apartment_id: 'a_atico',
              supplier: 'Ferretería Sol',
              receipt_blob: `data:image/png;base64,${png}`,
            },
            {
              id: 'hostile',
              date: '2026-03-13',
              concept: 'Restaurado',
              apartment_id: 'a_atico',
              receipt_blob: 'javascript:alert(1)',
            },
            {
              id: 'global',
              date: '2026-03-14',
              concept: 'Seguro anual',
              apartment_id: null,
              accounting_bucket: 'B',
              payment_method: 'Efectivo',
            },
            {
              id: 'july',
              date: '2026-07-01',
              concept: 'Julio',
              apartment_id: 'a_bajo',
              type: 'income',
              amount_net: 600,
              amount_gross: 600,
            },
          ];
          for (const r of rows) await store.saveMovement({ ...base, ...r });
        },
        PNG_B64,
      );
      await dataChanged(page);
      await page.getByRole('button', { name: 'Diagnóstico (1)' }).waitFor();
      assert.equal(await tableRows(page).count(), 8, 'b1 is one group, July is another month');
      const group = page.locator('[data-group="b1"]');
      assert.match(await group.innerText(), /2 movimientos vinculados[\s\S]*Agrupado[\s\S]*325,00€/);
      await group.click();
      await page.locator('[data-movement="pay-b1"]').waitFor();
      assert.equal(await group.getAttribute('aria-expanded'), 'true');
      assert.equal(await tableRows(page).count(), 10);
      assert.match(await page.locator('[data-movement="global"]').innerText(), /Sin vincular/i);
      assert.doesNotMatch(await page.locator('[data-movement="pay-b1"]').innerText(), /Sin vincular/i);

      // the whole year, then the search and the type filter
      await page.getByLabel('Periodo').selectOption('2026');
      await page.locator('[data-movement="july"]').waitFor();
      await page.getByLabel('Buscar').fill('limpieza');
      await page.waitForFunction(
        () => document.querySelectorAll('[data-ledger-table] tbody tr[data-index]').length === 3,
      );
      await page.getByLabel('Tipo').selectOption('expense');
      await page.getByRole('button', { name: 'Limpiar Filtros' }).waitFor();
      assert.deepEqual((await concepts(page)).sort(), ['LIMPIEZA', 'Limpieza']);
      await page.getByRole('button', { name: 'Limpiar Filtros' }).click();
      await page.getByRole('button', { name: 'Borrar búsqueda' }).click();
      // a property leaves out the movement without apartment
      assert.equal(await page.locator('[data-movement="global"]').count(), 1);
      await page.getByLabel('Propiedad').selectOption('p_casa');
      await page.locator('[data-movement="global"]').waitFor({ state: 'detached' });
      await page.getByLabel('Apartamento').selectOption('a_bajo');
      await page.locator('[data-movement="photo"]').waitFor({ state: 'detached' });
      assert.equal(await page.getByLabel('Apartamento').inputValue(), 'a_bajo', 'kept after its reload');
      await page.getByLabel('Propiedad').selectOption('ALL');
      assert.equal(await page.getByLabel('Apartamento').inputValue(), 'ALL');
      assert.ok(await page.getByLabel('Apartamento').isDisabled());

      // the diagnosis marks both duplicates
      await page.getByRole('button', { name: 'Diagnóstico (1)' }).click();
      await page.getByText('Consola de Diagnóstico').waitFor();
      for (const id of ['dup-1', 'dup-2']) {
        const row = page.locator(`[data-movement="${id}"]`);
        assert.match(await row.getAttribute('class'), /bg-red-50/);
        await row.getByLabel('Duplicado').waitFor();
      }
      assert.ok(await page.getByText('Carga completada con éxito.').first().isVisible());
      await page.screenshot({ path: join(SHOTS, `ledger-movements-${width}.png`), fullPage: true });
      await page.getByRole('button', { name: 'Ocultar Diagnóstico' }).click();

      // delete one duplicate
      dialogs.length = 0;
      await page.locator('[data-movement="dup-2"]').getByRole('button', { name: 'Eliminar' }).click();
      await page.locator('[data-movement="dup-2"]').waitFor({ state: 'detached' });
      assert.deepEqual(dialogs, ['¿Eliminar este movimiento contable?']);
      await page.getByRole('button', { name: 'Diagnóstico (0)' }).waitFor();
      assert.equal(
        await inStore(
          page,
          async (s) =>
            (await s.getMovementReceipt('dup-2')) === null &&
            (await s.query("SELECT id FROM accounting_movements WHERE id = 'dup-2'")).length,
        ),
        0,
      );

      // the receipt downloads with its bytes; a stored script offers nothing
      const photoRow = page.locator('[data-movement="photo"]');
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        photoRow.getByRole('button', { name: 'Descargar Factura' }).click(),
      ]);
      assert.equal(download.suggestedFilename(), 'recibo_photo.png');
      assert.equal(readFileSync(await download.path()).toString('base64'), PNG_B64);
      assert.equal(
        await page
          .locator('[data-movement="hostile"]')
          .getByRole('button', { name: 'Descargar Factura' })
          .count(),
        0,
      );
      assert.equal(await page.locator('a[href^="javascript:"]').count(), 0);

      // the charts over the year
      await page.getByRole('tab', { name: 'Gráficos' }).click();
      await page.locator('[data-chart="ring"] circle[data-slice="Casa Azul"]').waitFor();
      assert.match(await page.locator('[data-chart="ring"]').innerText(), /POR PROPIEDAD/i);
      assert.match(await page.locator('[data-chart="ranking"]').innerText(), /1\s*Bajo[\s\S]*2\s*Ático/);
      assert.match(
        await page.locator('[data-chart="evolution"]').innerText(),
        /Evolución por Apartamento \(2026\)/,
      );
      await page.screenshot({ path: join(SHOTS, `ledger-charts-${width}.png`), fullPage: true });

      assert.equal(await page.locator('#varnelo-fatal-error').count(), 0);
      assert.deepEqual(problems, []);
    });

    it('keeps the fiscal profile, downloads the draft and mails it; saves an expense with its photo', async () => {
      const { page, problems, dialogs } = await openProject(browser, server);
      await catchMailLinks(page);
      await page.reload();
      await page.locator('main [data-page]').waitFor();
      await seed(page);
      await inStore(page, (s) =>
        s.saveMovement({
          id: 'm1',
          date: '2026-03-05',
          type: 'income',
          amount_gross: 1000,
          amount_net: 1000.5,
          accounting_bucket: 'A',
          apartment_id: 'a_atico',
          created_at: 1,
          updated_at: 1,
        }),
      );
      await go(page, '/accounting', 'Accounting');
      await page.getByRole('tab', { name: 'Renta' }).click();
      await page.getByText('Perfil Fiscal Incompleto').waitFor();

      // without a profile: the alert only, no file, no mail, no reminder
      let downloads = 0;
      page.on('download', () => downloads++);
      await page.getByRole('button', { name: 'Enviar al Gestor' }).click();
      await page.clock.runFor(1500);
      assert.deepEqual(dialogs, ['Completa los Ajustes Fiscales para generar el borrador.']);
      assert.deepEqual(await page.evaluate(() => window.__mailto), []);
      assert.equal(downloads, 0);
      await page.screenshot({ path: join(SHOTS, `ledger-renta-${width}.png`), fullPage: true });

      await page.getByRole('tab', { name: 'Fiscal' }).click();
      const form = page.locator('form').filter({ hasText: 'Perfil fiscal' });
      await form.locator('[name="tipo_fiscal"]').fill('Autónomo');
      await form.locator('[name="nombre_razon_social"]').fill('Casa Azul SL');
      await form.locator('[name="nif_cif"]').fill('B12345678');
      await form.locator('[name="iva_defecto"]').fill('21');
      await page.screenshot({ path: join(SHOTS, `ledger-fiscal-${width}.png`), fullPage: true });
      await form.getByRole('button', { name: 'Guardar perfil fiscal' }).click();
      await toast(page, 'Perfil fiscal guardado');
      assert.deepEqual(await inStore(page, (s) => s.getFiscalProfile()), {
        id: 1,
        tipo_fiscal: 'Autónomo',
        nombre_razon_social: 'Casa Azul SL',
        nif_cif: 'B12345678',
        domicilio_fiscal: null,
        provincia: null,
        email: null,
        telefono: null,
        regimen_iva: null,
        iva_defecto: 21,
      });
      await noToasts(page);

      await page.getByRole('tab', { name: 'Renta' }).click();
      // the record now holds a NIF and a regime: the draft no longer asks for them
      await page.getByText('Régimen: Autónomo').waitFor();
      assert.equal(await page.getByText('Perfil Fiscal Incompleto').count(), 0);
      const [draft] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: 'Descargar Borrador' }).click(),
      ]);
      assert.equal(draft.suggestedFilename(), 'Borrador_Fiscal.txt');
      const expected = 'BORRADOR PARA GESTORÍA - VARNELO\nPERIODO: 2026\n\nBalance: 1000.50€';
      assert.equal(readFileSync(await draft.path(), 'utf8'), expected);

      dialogs.length = 0;
      const [mailed] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: 'Enviar al Gestor' }).click(),
      ]);
      assert.equal(readFileSync(await mailed.path(), 'utf8'), expected);
      const [url] = await page.evaluate(() => window.__mailto);
      const mail = new URL(url);
      assert.equal(decodeURIComponent(mail.pathname), 'gestor@despacho.es');
      assert.equal(mail.searchParams.get('subject'), 'Borrador Renta 2026 - Casa Azul SL');
      assert.match(
        mail.searchParams.get('body'),
        /^Hola,\n\nTe adjunto el borrador de la renta para el ejercicio 2026\.\n\nSaludos\.$/,
      );
      assert.deepEqual(dialogs, []);
      await page.clock.runFor(1000);
      await page.waitForFunction(() => true);
      assert.deepEqual(dialogs, [
        'Adjunta al mensaje el archivo Borrador_Fiscal.txt que se acaba de descargar.',
      ]);

      // the settings' profile shows the same record, its regime as stored
      await go(page, '/settings', 'Settings');
      assert.equal(await page.getByLabel('Razón Social').inputValue(), 'Casa Azul SL');
      assert.equal(await page.getByLabel('NIF/CIF').inputValue(), 'B12345678');
      assert.equal(await page.getByLabel('Tipo de Régimen').inputValue(), 'Autónomo');
      await go(page, '/accounting', 'Accounting');

      // an expense from a photo, under "(Global)"; the scan may not run, the form is filled by hand
      await page.getByRole('tab', { name: 'Escanear Gasto' }).click();
      await page.getByText('Escanear Ticket').waitFor();
      assert.equal(await page.getByLabel('Propiedad').count(), 0, 'no filter bar here');
      await page.getByLabel('Foto del ticket').setInputFiles({
        name: 'ticket.png',
        mimeType: 'image/png',
        buffer: Buffer.from(PNG_B64, 'base64'),
      });
      await page.getByRole('img', { name: 'Ticket' }).waitFor();
      await page.locator('[data-scanning]').waitFor({ state: 'detached' });
      dialogs.length = 0;
      await page.getByRole('button', { name: 'Guardar Gasto con Foto' }).click();
      await page.waitForFunction(() => true);
      assert.deepEqual(dialogs, ['El importe es obligatorio']);
      assert.equal(await page.getByLabel('Fecha').inputValue(), '2026-03-20', 'today, the local day');
      await page.getByLabel('Importe').fill('15.70');
      await page.getByLabel('Concepto').fill('Pintura');
      await page.screenshot({ path: join(SHOTS, `ledger-scan-${width}.png`), fullPage: true });
      await page.getByRole('button', { name: 'Guardar Gasto con Foto' }).click();
      await page.getByRole('tab', { name: 'Movimientos', selected: true }).waitFor();
      assert.deepEqual(dialogs, ['El importe es obligatorio', 'Gasto guardado con foto.']);
      const saved = await inStore(page, (s) =>
        s.query(
          "SELECT apartment_id, amount_net, receipt_blob, category, type FROM accounting_movements WHERE concept = 'Pintura'",
        ),
      );
      assert.deepEqual(saved, [
        {
          apartment_id: null,
          amount_net: 15.7,
          receipt_blob: `data:image/png;base64,${PNG_B64}`,
          category: 'General',
          type: 'expense',
        },
      ]);
      await page.locator('[data-ledger-table]').getByText('Pintura').waitFor();

      // without a photo the expense is saved, and the alert does not speak of one
      await page.getByRole('tab', { name: 'Escanear Gasto' }).click();
      await page.getByLabel('Importe').fill('8.20');
      await page.getByLabel('Concepto').fill('Escoba');
      await page.getByRole('button', { name: 'Guardar Gasto con Foto' }).click();
      await page.getByRole('tab', { name: 'Movimientos', selected: true }).waitFor();
      assert.equal(dialogs.at(-1), 'Gasto guardado.');
      assert.deepEqual(
        await inStore(page, (s) =>
          s.query("SELECT amount_net, receipt_blob FROM accounting_movements WHERE concept = 'Escoba'"),
        ),
        [{ amount_net: 8.2, receipt_blob: null }],
      );

      assert.equal(await page.locator('#varnelo-fatal-error').count(), 0);
      assert.deepEqual(
        problems.filter((p) => !p.includes('[Accounting] receipt scan failed')),
        [],
      );
    });
  });
}

describe(
  'receipt scan on the device',
  { skip: !existsSync(join(DIST, 'tesseract')) && 'no OCR files in this build' },
  () => {
    it('reads a receipt photo into the form, with every request outside 127.0.0.1 refused', async () => {
      const browser = await launch();
      try {
        const { page, problems } = await openProject(browser, server);
        const outside = [];
        await page.context().route('**/*', (route) => {
          const host = new URL(route.request().url()).hostname;
          if (
            host === '127.0.0.1' ||
            route.request().url().startsWith('blob:') ||
            route.request().url().startsWith('data:')
          )
            return route.continue();
          outside.push(route.request().url());
          return route.abort();
        });
        await go(page, '/accounting', 'Accounting');
        // the receipt drawn here: a date and three amounts, the total the largest
        const png = await page.evaluate(() => {
          const c = document.createElement('canvas');
          c.width = 800;
          c.height = 500;
          const g = c.getContext('2d');
          g.fillStyle = '#fff';
          g.fillRect(0, 0, c.width, c.height);
          g.fillStyle = '#000';
          g.font = '44px monospace';
          ['FERRETERIA SOL', 'FECHA 07/03/2025', 'PINTURA 12,50', 'BROCHA 3.20', 'TOTAL 15,70'].forEach(
            (t, i) => g.fillText(t, 40, 80 + i * 80),
          );
          return c.toDataURL('image/png').split(',')[1];
        });
        await page.getByRole('tab', { name: 'Escanear Gasto' }).click();
        await page
          .getByLabel('Foto del ticket')
          .setInputFiles({ name: 'r.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
        await page.waitForFunction(
          () => document.querySelector('input[type="date"]')?.value === '2025-03-07',
          null,
          { timeout: 120000 },
        );
        assert.equal(await page.getByLabel('Importe').inputValue(), '15.7');
        assert.equal(await page.getByLabel('Concepto').inputValue(), 'Gasto Escaneado');
        assert.deepEqual(outside, []);
        assert.deepEqual(problems, []);
      } finally {
        await browser.close();
      }
    });
  },
);

describe("the movement table at the window's own size", () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 1080, height: 720 });
  });
  after(async () => {
    await browser?.close();
  });

  it('fits its card: the net amount and the actions are in view, nothing scrolls sideways', async () => {
    const { page, problems } = await openProject(browser, server);
    await seed(page);
    await go(page, '/accounting', 'Accounting');
    await page.getByRole('button', { name: 'Generar movimientos base desde reservas' }).click();
    await tableRows(page).first().waitFor();
    const table = page.locator('[data-ledger-table]');
    await table.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(SHOTS, 'ledger-table-1080.png') });
    const [scroll, client] = await table.evaluate((el) => [el.scrollWidth, el.clientWidth]);
    assert.ok(scroll <= client, `the table is ${scroll} px wide in a ${client} px card`);
    const card = await table.boundingBox();
    for (const target of [
      table.getByRole('columnheader', { name: 'Neto' }),
      tableRows(page).first().getByRole('button', { name: 'Eliminar' }),
    ]) {
      const box = await target.boundingBox();
      assert.ok(box.x >= card.x && box.x + box.width <= card.x + card.width, `${target} inside its card`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the empty-project banner and the project card', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  it('follow the data as it changes, with no save or reload', async () => {
    const { page, problems } = await openProject(browser, server);
    await go(page, '/accounting', 'Accounting');
    await page.getByText('Proyecto sin datos').waitFor();
    const card = page.locator('aside').getByRole('button', { name: /PROYECTO/ });
    await card.getByText('Proyecto Vacío').waitFor();
    await inStore(page, async (store) => {
      await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
      await store.saveApartment({ id: 'a_atico', property_id: 'p_casa', name: 'Ático' });
      await store.saveBooking({
        id: 'b1',
        property_id: 'p_casa',
        apartment_id: 'a_atico',
        check_in: '2026-03-22',
        check_out: '2026-03-25',
        status: 'confirmed',
        guest_name: 'Ana López',
        total_price: 300,
      });
    });
    await page.getByText('Proyecto sin datos').waitFor({ state: 'detached' });
    await card.getByText('Datos OK').waitFor();
    assert.deepEqual(problems, []);
  });
});
