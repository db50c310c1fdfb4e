/* global window, document */
// The data tools page in a real browser: a financial CSV upload with its terminal and counts,
// a 20,000-line import that keeps the page answering and the other tools disabled, the
// traveller import and its pending export, the ".txt" refusal, a data JSON restore and the
// full backup with the popup blocked.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SHOTS, go, inStore, launch, openProject, servedForFile, toast, until } from './pages.mjs';

const server = servedForFile();

async function seed(page) {
  await inStore(page, async (store) => {
    await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
    await store.saveApartment({ id: 'a_atico', property_id: 'p_casa', name: 'Ático' });
    await store.saveApartment({ id: 'a_bajo', property_id: 'p_casa', name: 'Bajo' });
    await store.executeWithParams(
      `INSERT INTO bookings (id, apartment_id, property_id, check_in, check_out, status, guest_name, source)
       VALUES ('b1', 'a_atico', 'p_casa', '2026-03-02', '2026-03-05', 'confirmed', 'Ana López García', 'Directo')`,
      [],
    );
  });
}

const FINANCIAL = [
  'Fecha;Tipo;Importe;Concepto;Huésped;Apartamento;Plataforma;Reserva_ID;Llegada;Noches',
  '2026-03-03;Ingreso;300;Pago estancia;Ana López;Ático;;;;',
  '2026-03-10;Ingreso;450;;Luis Gil;Bajo;Airbnb;HM42;2026-03-10;3',
  '2026-03-11;Gasto;-60;Limpieza;;Bajo;;;;',
  '31/02/2026;Gasto;10;Mal;;;;;;',
].join('\n');

const csvFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });
const terminal = (page) => page.locator('[data-terminal]');
const terminalHas = (page, text) => terminal(page).getByText(text).first().waitFor();
const tab = (page, name) => page.getByRole('tab', { name }).click();

describe('data tools at 1280 px', () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 1280, height: 900 });
  });
  after(async () => {
    await browser?.close();
  });

  it('imports movements, shows the counts, keeps answering during a large import', async () => {
    const { page, problems } = await openProject(browser, server);
    await seed(page);
    await go(page, '/importers', 'Importers');
    await page.getByRole('heading', { name: 'Herramientas' }).waitFor();
    await terminal(page).getByText('Esperando acción...').waitFor();

    await page.locator('[data-tool="financial"]').setInputFiles(csvFile('banco.csv', FINANCIAL));
    await terminalHas(page, 'Resumen: OK: 3 | Duplicados: 0 | Omitidos: 1');
    await terminalHas(page, 'Línea 5: omitida, fecha ilegible «31/02/2026»');
    await terminalHas(page, 'Consolidación: 1 reservas creadas automáticamente.');
    // the file choice is cleared once the import has ended, so the same file can be chosen again
    await until(
      async () => (await page.locator('[data-tool="financial"]').inputValue()) === '',
      'the file choice cleared',
    );
    const tied = await inStore(page, (store) =>
      store.query(
        "SELECT concept, reservation_id FROM accounting_movements WHERE type = 'income' ORDER BY date",
      ),
    );
    assert.equal(tied[0].reservation_id, 'b1');
    assert.ok(tied[1].reservation_id);
    await page.screenshot({ path: join(SHOTS, 'importers-financial-1280.png'), fullPage: true });

    await tab(page, 'Estado');
    await page.getByText('Salud del Proyecto').waitFor();
    const count = async (name) => page.locator(`[data-count="${name}"] div`).first().innerText();
    assert.equal(await count('accounting'), '3');
    assert.equal(await count('bookings'), '2');

    // 20,000 lines: progress beside the terminal, a click answered, every other tool disabled
    const lines = ['Fecha;Tipo;Importe;Concepto;Huésped;Apartamento;Ref;Llegada'];
    for (let i = 0; i < 20_000; i++) {
      const day = String(1 + (i % 28)).padStart(2, '0');
      lines.push(
        i % 10 < 7
          ? `2025-02-${day};Ingreso;${100 + (i % 50)};Pago ${i};Huésped Grande ${i % 900};${i % 2 ? 'Ático' : 'Bajo'};R${i % 3000};2025-02-${day}`
          : `2025-02-${day};Gasto;${10 + (i % 20)};Gasto ${i};;Bajo;;`,
      );
    }
    // The import is held once a quarter of it is written, so the checks below see it running
    // however fast the machine; it runs free before the hold and after the release.
    await page.evaluate(() => {
      const store = window.projectManager.getStore();
      const save = store.saveMovements.bind(store);
      let written = 0;
      const held = new Promise((resolve) => (window.releaseImport = resolve));
      store.saveMovements = async (movements) => {
        if (written >= 5000) await held;
        written += movements.length;
        return save(movements);
      };
    });
    await tab(page, 'Contabilidad');
    await page.locator('[data-tool="financial"]').setInputFiles(csvFile('grande.csv', lines.join('\n')));
    await page
      .locator('[data-progress]')
      .getByText(/Procesando línea \d+ de 20000/)
      .waitFor();
    await tab(page, 'Backup');
    await page.getByRole('tab', { name: 'Backup', selected: true }).waitFor();
    for (const name of ['Exportar TODO ahora', 'Datos Operacionales', 'Solo Estructura (Propiedades)'])
      assert.equal(await page.getByRole('button', { name }).isDisabled(), true, name);
    for (const tool of ['travelers-backup', 'restore-data', 'restore-structure'])
      assert.equal(await page.locator(`[data-tool="${tool}"]`).isDisabled(), true, tool);
    await page.screenshot({ path: join(SHOTS, 'importers-busy-1280.png'), fullPage: true });
    // leaving and reopening the page keeps the tools disabled while the import runs
    await go(page, '/accounting', 'Accounting');
    await go(page, '/importers', 'Importers');
    await tab(page, 'Backup');
    assert.equal(await page.getByRole('button', { name: 'Exportar TODO ahora' }).isDisabled(), true);
    await page.evaluate(() => window.releaseImport());
    const t0 = Date.now();
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('button')].some(
          (b) => b.textContent.includes('Exportar TODO') && !b.disabled,
        ),
      null,
      { timeout: 240_000, polling: 250 },
    );
    console.log(`20,000 lines imported ${Date.now() - t0} ms after its release`);
    const imported = await inStore(page, (store) =>
      store.query("SELECT COUNT(*) AS n FROM accounting_movements WHERE import_hash LIKE '2025-02-%'"),
    );
    assert.equal(imported[0].n, 20_000);
    assert.deepEqual(problems, []);
  });

  it('imports travellers and downloads the pending ones to complete', async () => {
    const { page, problems } = await openProject(browser, server);
    await go(page, '/importers', 'Importers');
    await tab(page, 'Viajeros');
    const guests = [
      'Nombre;Apellidos;DNI;Email;Telefono',
      'Ana;López;12345678Z;ana@x.es;600111222',
      'Eva "Evi";=Gil;;eva@x.es;600000001',
      'Eva "Evi";=Gil;;eva@x.es;600000001',
    ].join('\n');
    await page.locator('[data-tool="travelers"]').setInputFiles(csvFile('clientes.csv', guests));
    await terminalHas(page, 'Omitidos/Duplicados: 1');
    await page.getByText('1 Viajeros Pendientes').waitFor();
    await page.screenshot({ path: join(SHOTS, 'importers-travelers-1280.png'), fullPage: true });
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Exportar CSV para completar' }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^viajeros_pendientes_\d{4}-\d{2}-\d{2}\.csv$/);
    assert.equal(
      readFileSync(await download.path(), 'utf8'),
      'Nombre,Apellidos,Email,Telefono,Nacionalidad,F. Nacim,DNI/Pasaporte (FALTANTE)\n' +
        '"Eva ""Evi""","\'=Gil","eva@x.es","600000001","España","",""',
    );
    assert.deepEqual(problems, []);
  });

  it('refuses a .txt restore, restores a data export, and backs up with the popup blocked', async () => {
    const { page, problems, dialogs } = await openProject(browser, server);
    await seed(page);
    await inStore(page, (store) =>
      store.saveTraveler({ id: 't1', nombre: 'Rosa', apellidos: 'Vidal', documento: 'X1' }),
    );
    await go(page, '/importers', 'Importers');
    await tab(page, 'Backup');

    await page
      .locator('[data-tool="restore-data"]')
      .setInputFiles({ name: 'datos.txt', mimeType: 'text/plain', buffer: Buffer.from('{}') });
    await terminalHas(page, 'Error: Solo se aceptan archivos .json');
    await toast(page, 'Error: El archivo debe ser un JSON válido (.json)');

    // rows of the wrong types and an empty one: refused whole, the booking stays
    const bad = { schema_version: 2, bookings: [{ id: 'x1', check_in: 5, check_out: 'mañana' }, {}] };
    await page.locator('[data-tool="restore-data"]').setInputFiles({
      name: 'malo.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(bad)),
    });
    await terminalHas(page, 'Importación rechazada: no se ha cambiado nada.');
    await toast(
      page,
      /^No se ha importado nada: Archivo rechazado, .*la fila 1 de 'bookings': 'check_in' debe ser texto/,
    );
    assert.deepEqual(await inStore(page, (store) => store.query('SELECT id FROM bookings')), [{ id: 'b1' }]);

    // a guest name of 20 MiB: refused, naming the row and the field
    const long = {
      schema_version: 2,
      bookings: [
        {
          id: 'x2',
          check_in: '2026-03-01',
          check_out: '2026-03-02',
          guest_name: 'x'.repeat(20 * 1024 * 1024),
        },
      ],
    };
    await page.locator('[data-tool="restore-data"]').setInputFiles({
      name: 'largo.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(long)),
    });
    await toast(page, "la fila 1 de 'bookings': 'guest_name' es demasiado largo: 20.971.520 caracteres");
    assert.deepEqual(await inStore(page, (store) => store.query('SELECT id FROM bookings')), [{ id: 'b1' }]);

    const [exported] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Datos Operacionales' }).click(),
    ]);
    const json = readFileSync(await exported.path(), 'utf8');
    await inStore(page, (store) => store.execute("DELETE FROM travelers WHERE id = 't1'"));
    await page
      .locator('[data-tool="restore-data"]')
      .setInputFiles({ name: 'datos.json', mimeType: 'application/json', buffer: Buffer.from(json) });
    await terminalHas(page, 'Datos restaurados correctamente.');
    await terminalHas(page, '> viajeros: 1');
    await toast(
      page,
      'Restauración completada: datos importados. Reservas: 1 · Viajeros: 1 · Movimientos: 0',
    );
    assert.deepEqual(dialogs, []);

    await page.evaluate(() => {
      window.open = () => null;
    });
    const [backup] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Exportar TODO ahora' }).click(),
    ]);
    assert.match(backup.suggestedFilename(), /^backup_\d{8}_\d{6}\.varnelo$/);
    await terminalHas(page, 'Popup bloqueado. Se intentará descarga directa (puede fallar en iOS).');
    await terminalHas(page, `Export generado: ${backup.suggestedFilename()}`);
    await terminal(page).locator('[data-mark="warning"]', { hasText: '⚠️' }).first().waitFor();
    await page.screenshot({ path: join(SHOTS, 'importers-backup-1280.png'), fullPage: true });
    // the refused file is logged as the failed import it is
    assert.deepEqual(
      problems.filter((p) => !p.startsWith('console: Import Data Failed')),
      [],
    );
  });
});

describe('data tools at 390 px', () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 390, height: 844 });
  });
  after(async () => {
    await browser?.close();
  });

  it('imports a small CSV on a phone-sized screen', async () => {
    const { page, problems } = await openProject(browser, server);
    await seed(page);
    await go(page, '/importers', 'Importers');
    await page.locator('[data-tool="financial"]').setInputFiles(csvFile('banco.csv', FINANCIAL));
    await terminalHas(page, 'Resumen: OK: 3 | Duplicados: 0 | Omitidos: 1');
    await page.screenshot({ path: join(SHOTS, 'importers-390.png'), fullPage: true });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `page scrolls sideways by ${overflow} px`);
    assert.deepEqual(problems, []);
  });
});
