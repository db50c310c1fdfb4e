/* global window, document */
// The settings page in the browser: every tab at desktop and phone widths, a save that
// survives a reload, the full backup with the helper window allowed and blocked, the data
// JSON round trip, publishing to the stub worker, and closing the project.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startPublicWorkerStub } from '../lib/public-worker-stub.mjs';
import { SHOTS, go, inStore, launch, openProject, servedForFile, until } from './pages.mjs';

const server = servedForFile();

const TABS = [
  ['profile', 'Perfil'],
  ['email_ingest', 'Email Ingest & Reservas'],
  ['smtp', 'Email SMTP'],
  ['policies', 'Políticas (Default)'],
  ['web_publica', 'Web Pública'],
  ['backup', 'Backup'],
  ['sync', 'Sincronización (BYOC)'],
];

const openTab = async (page, name) => {
  await page.getByRole('tab', { name, exact: true }).click();
  await page.getByRole('tab', { name, exact: true, selected: true }).waitFor();
};
const field = (page, label) =>
  page
    .locator('main label')
    .filter({ has: page.getByText(label, { exact: true }) })
    .locator('input, select, textarea')
    .first();
const saveAll = (page) =>
  page.locator('[data-page="Settings"] > button', { hasText: 'Guardar Cambios' }).click();
const storedRow = (page) =>
  inStore(page, async (store) => (await store.query("SELECT * FROM user_settings WHERE id = 'default'"))[0]);

for (const width of [1280, 390]) {
  describe(`settings tabs at ${width} px`, () => {
    let browser;
    before(async () => {
      browser = await launch({ width, height: width > 500 ? 900 : 844 });
    });
    after(() => browser?.close());

    it('shows every tab without pushing the page sideways', async () => {
      const { page, problems } = await openProject(browser, server);
      await go(page, '/settings', 'Settings');
      await page.getByRole('heading', { name: 'Configuración', exact: true }).waitFor();
      for (const [key, name] of TABS) {
        await openTab(page, name);
        await page.locator(`[data-settings-tab="${key}"]`).waitFor();
        if (key === 'policies') await page.getByRole('button', { name: 'Guardar Política' }).waitFor();
        if (key === 'web_publica') await page.getByText('Guardar configuración').waitFor();
        await page.screenshot({ path: join(SHOTS, `settings-${key}-${width}.png`), fullPage: true });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 1, `the ${name} tab is ${overflow} px wider than the window`);
        assert.ok(
          await page.getByRole('button', { name: 'Guardar Cambios', exact: true }).last().isVisible(),
        );
      }
      assert.deepEqual(problems, []);
    });
  });
}

describe('settings in the browser', () => {
  let browser;
  let stub;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await stub?.close();
    await browser?.close();
  });

  it('saves every kind of field once and shows them again after a reload', async () => {
    const { page, problems } = await openProject(browser, server);
    await go(page, '/settings', 'Settings');
    await field(page, 'Nombre del Negocio').fill('Apartamentos Brisa');
    await field(page, 'Tipo de Régimen').selectOption('IRPF_PARTICULAR');
    await page.getByRole('button', { name: 'Añadir Propietario' }).click();
    await page.getByPlaceholder('Nombre completo').fill('Ana Ruiz');
    await page.getByPlaceholder('%').fill('100');
    await field(page, 'Instagram').fill('https://instagram.com/brisa');
    await field(page, 'Moneda').selectOption('GBP');
    await openTab(page, 'Email Ingest & Reservas');
    await page.getByRole('switch', { name: 'Requerir Detalles' }).check();
    await openTab(page, 'Email SMTP');
    await field(page, 'Servidor SMTP (Host) *').fill('smtp.example.com');
    await field(page, 'Puerto SMTP *').fill('587');
    await field(page, 'Contraseña SMTP *').fill('clave-smtp-Ñ');
    await page.getByRole('button', { name: 'AUTOMÁTICO' }).click();
    // nothing is stored before the save
    assert.equal((await storedRow(page)).business_name, null);
    await saveAll(page);
    // an async check given to waitForFunction is a promise, truthy at once: polled instead
    await until(
      () =>
        page.evaluate(async () => {
          const rows = await window.projectManager
            .getStore()
            .query('SELECT business_name FROM user_settings');
          return rows[0]?.business_name === 'Apartamentos Brisa';
        }),
      'the saved settings row',
    );
    await page.evaluate(() => window.projectManager.saveProject());
    await page.reload();
    await go(page, '/settings', 'Settings');
    assert.equal(await field(page, 'Nombre del Negocio').inputValue(), 'Apartamentos Brisa');
    assert.equal(await page.getByPlaceholder('Nombre completo').inputValue(), 'Ana Ruiz');
    assert.equal(await field(page, 'Moneda').inputValue(), 'GBP');
    assert.equal(await page.locator('a[aria-label="Instagram"]').getAttribute('rel'), 'noopener noreferrer');
    await openTab(page, 'Email Ingest & Reservas');
    assert.equal(await page.getByRole('switch', { name: 'Requerir Detalles' }).isChecked(), true);
    await openTab(page, 'Email SMTP');
    assert.equal(await field(page, 'Puerto SMTP *').inputValue(), '587');
    assert.equal(await field(page, 'Contraseña SMTP *').inputValue(), 'clave-smtp-Ñ');
    assert.equal(await page.getByRole('button', { name: 'AUTOMÁTICO' }).getAttribute('aria-pressed'), 'true');
    const row = await storedRow(page);
    assert.notEqual(row.smtp_pass, 'clave-smtp-Ñ');
    assert.deepEqual(problems, []);
  });

  it('downloads the full backup through the helper window and, when it is blocked, from the page', async () => {
    const { page, problems } = await openProject(browser, server);
    await go(page, '/settings', 'Settings');
    await openTab(page, 'Backup');
    const prepare = page.getByRole('button', { name: /Preparar Backup Completo/ });

    // The helper window's download and close are waited for from the moment it opens: on a
    // busy machine both can come before this test's next step runs.
    const helper = new Promise((resolve) =>
      page.context().once('page', (popup) => {
        const closed = popup.waitForEvent('close');
        closed.catch(() => undefined);
        resolve({ download: popup.waitForEvent('download'), closed });
      }),
    );
    await prepare.click();
    const { download: helperDownload, closed } = await helper;
    const first = await helperDownload;
    assert.match(first.suggestedFilename(), /^backup_\d{8}_\d{6}\.varnelo$/);
    const saved = join(tmpdir(), `settings-${process.pid}.varnelo`);
    await first.saveAs(saved);
    assert.match(execFileSync('unzip', ['-l', saved], { encoding: 'utf8' }), /database\.sqlite/);
    await closed;
    await page.getByText('Backup completado con éxito').first().waitFor();

    // the ready link serves after every URL made so far is revoked
    await page.clock.fastForward(31_000);
    const again = page.waitForEvent('download');
    await page.getByText('¡Listo! Haz clic para Descargar').click();
    assert.equal((await again).suggestedFilename(), first.suggestedFilename());
    await prepare.waitFor();

    await page.evaluate(() => (window.open = () => null));
    const direct = page.waitForEvent('download');
    await prepare.click();
    const download = await direct;
    assert.match(download.suggestedFilename(), /^backup_\d{8}_\d{6}\.varnelo$/);
    await download.saveAs(saved);
    assert.equal(readFileSync(saved).subarray(0, 2).toString(), 'PK');
    assert.deepEqual(problems, []);
  });

  it('exports the data as JSON and imports it back', async () => {
    const { page, problems } = await openProject(browser, server);
    await inStore(page, (store) =>
      store.executeWithParams(
        "INSERT INTO travelers (id, nombre, apellidos) VALUES ('t1', 'Lucía', 'Martín')",
      ),
    );
    await go(page, '/settings', 'Settings');
    await openTab(page, 'Backup');
    const exported = page.waitForEvent('download');
    await page.locator('main').getByRole('button', { name: 'Solo Datos', exact: true }).click();
    const file = join(tmpdir(), `settings-data-${process.pid}.json`);
    await (await exported).saveAs(file);
    assert.equal(JSON.parse(readFileSync(file, 'utf8')).type, 'DATA_ONLY');
    await inStore(page, (store) => store.executeWithParams("DELETE FROM travelers WHERE id = 't1'"));
    await page.locator('input[data-import="data"]').setInputFiles(file);
    await page.getByText('Datos importados!').first().waitFor();
    await page.clock.fastForward(1_100);
    await page.waitForLoadState('load');
    await page.locator('main [data-page]').waitFor();
    const names = await inStore(page, (store) => store.query("SELECT nombre FROM travelers WHERE id = 't1'"));
    assert.deepEqual(names, [{ nombre: 'Lucía' }]);
    assert.deepEqual(problems, []);
  });

  it('publishes a property to the stub worker with the key typed once', async () => {
    const { page, problems } = await openProject(browser, server);
    stub = await startPublicWorkerStub({
      appOrigin: new URL(server.url).origin,
      adminKey: 'clave-del-worker',
    });
    const logs = [];
    page.on('console', (m) => logs.push(m.text()));
    await go(page, '/settings', 'Settings');
    await openTab(page, 'Web Pública');
    await page.getByRole('switch', { name: 'Calendario web activo' }).check();
    await page.getByRole('button', { name: 'Generar/Rotar' }).click();
    await page.getByPlaceholder(/^https:\/\/www\.example\.com/).fill(`${new URL(server.url).origin}\n`);
    await field(page, 'URL del Worker público').fill(stub.url);
    await field(page, 'Clave de administrador del Worker').fill('clave-del-worker');
    await page.getByRole('button', { name: 'Guardar Worker' }).click();
    await page.getByRole('button', { name: 'Publicar ahora' }).click();
    await page.getByText('Disponibilidad publicada correctamente').first().waitFor();
    assert.equal(stub.publishes()[0].headers.authorization, 'Bearer clave-del-worker');
    assert.ok(logs.some((l) => l.includes('[WEB:PUBLISH]') && l.includes(stub.url)));
    assert.deepEqual(
      logs.filter((l) => l.includes('clave-del-worker')),
      [],
    );
    const stored = await page.evaluate(() => JSON.stringify({ ...window.localStorage }));
    assert.ok(!stored.includes('clave-del-worker'), 'the key is sealed in the browser storage');
    const [published] = await inStore(page, (store) =>
      store.query('SELECT last_published_at FROM properties'),
    );
    assert.equal(typeof published.last_published_at, 'number');
    assert.deepEqual(problems, []);
  });

  it('closes the project and comes back to the start screen', async () => {
    const { page, problems, dialogs } = await openProject(browser, server);
    await go(page, '/settings', 'Settings');
    await page.locator('main').getByRole('button', { name: 'Cerrar Sesión' }).click();
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).waitFor();
    assert.deepEqual(dialogs, ['¿Estás seguro de que quieres cerrar este proyecto?']);
    await page.screenshot({ path: join(SHOTS, 'settings-closed-1280.png') });
    assert.deepEqual(problems, []);
  });
});
