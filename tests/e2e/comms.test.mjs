/* global window, document */
// Connected accounts in a real browser: an e-mail and a WhatsApp account are added, listed and
// one is deleted; neither the page nor the saved project ever holds a credential in the clear.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { libraryRecord } from '../e2e-persistence/helpers.mjs';
import { launch, serve } from './browser.mjs';
import { SHOTS, until } from './pages.mjs';

const PASSWORD = 'Pw-ñ€-secreta-9731';
const TOKEN = 'EAAGtokenSecreto4242';
const LEAKS = [PASSWORD, 'secreta-9731', TOKEN, 'tokenSecreto', 'ENC::'];

let server;
before(async () => {
  server = await serve();
});
after(async () => {
  await server?.close();
});

const overlay = (page) => page.getByRole('dialog', { name: 'Cuentas Conectadas' });
const cards = (page) => page.getByTestId('account-card');
const cardTexts = async (page) =>
  (await cards(page).allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());

async function openAccounts(page) {
  await page.evaluate(() => (window.location.hash = '/comms'));
  await page.locator('main [data-page="Communications"]').waitFor();
  await page.getByRole('button', { name: 'Configurar Cuentas' }).click();
  await overlay(page).waitFor();
}

async function assertNoLeak(page, where) {
  const html = await page.evaluate(() => document.documentElement.outerHTML);
  const values = await page.evaluate(() =>
    [...document.querySelectorAll('input')].map((i) => i.value).join('\n'),
  );
  for (const leak of LEAKS) {
    assert.ok(!html.includes(leak), `${where}: the page holds ${leak}`);
    assert.ok(!values.includes(leak), `${where}: a field holds ${leak}`);
  }
}

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  describe(`connected accounts at ${width} px`, () => {
    let browser;
    before(async () => {
      browser = await launch({ width, height });
    });
    after(async () => {
      await browser?.close();
    });

    it('adds, lists and deletes accounts, and keeps every credential out of the page and the project', async () => {
      const { page, problems } = await browser.newPage();
      const asked = [];
      page.on('dialog', (d) => asked.push(d.message()));
      await page.goto(server.url);
      await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
      await page.locator('main [data-page]').waitFor();
      await openAccounts(page);
      const screen = overlay(page);
      await screen.getByText('No hay cuentas configuradas.').waitFor();

      await screen.getByRole('button', { name: 'Añadir Canal' }).click();
      assert.equal(await screen.getByLabel('IMAP Host').inputValue(), 'imap.gmail.com');
      await screen.getByLabel('Email', { exact: true }).fill('reservas@casa-azul.es');
      await screen.getByLabel('Contraseña (App Password)').fill(PASSWORD);
      assert.equal(await screen.getByLabel('Contraseña (App Password)').getAttribute('type'), 'password');
      await screen.getByRole('button', { name: 'Guardar Cuenta' }).click();
      await until(async () => (await cards(page).count()) === 1, 'the e-mail account listed');

      await screen.getByRole('button', { name: 'Añadir Canal' }).click();
      assert.equal(await screen.getByLabel('IMAP Host').inputValue(), '');
      assert.equal(await screen.getByLabel('SMTP Host').inputValue(), '');
      await screen.getByRole('tab', { name: 'WhatsApp API' }).click();
      await screen.getByLabel('Phone Number ID').fill('100000000000001');
      await screen.getByLabel('WhatsApp Business Account ID').fill('200000000000009');
      await screen.getByLabel('System User Access Token').fill(TOKEN);
      await page.screenshot({ path: join(SHOTS, `comms-form-${width}.png`), fullPage: true });
      await screen.getByRole('button', { name: 'Guardar Cuenta' }).click();
      await until(async () => (await cards(page).count()) === 2, 'the WhatsApp account listed');
      assert.deepEqual(await cardTexts(page), [
        'reservas@casa-azul.es EMAIL • GMAIL',
        'WhatsApp Business (0001) WHATSAPP • Meta Graph API',
      ]);
      await page.screenshot({ path: join(SHOTS, `comms-accounts-${width}.png`), fullPage: true });
      await assertNoLeak(page, 'after saving');
      if (width === 390) {
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `no sideways scrolling at 390 px (${overflow} px too wide)`);
      }

      await screen.getByRole('button', { name: 'Cerrar' }).click();
      // the save button sits in the menu drawer on a narrow screen
      await page.evaluate(() => window.projectManager.saveProject());
      await until(() => page.evaluate(() => !window.projectManager.hasUnsavedWork()), 'the project save');
      const id = await page.evaluate(() => window.projectManager.currentProjectId);
      const saved = Buffer.from((await libraryRecord(page, id)).data);
      assert.ok(saved.includes('reservas@casa-azul.es'), 'the saved project holds the account');
      for (const leak of LEAKS) assert.ok(!saved.includes(leak), `the saved project holds ${leak}`);

      await page.reload();
      await page.locator('main [data-page]').waitFor();
      await openAccounts(page);
      await until(async () => (await cards(page).count()) === 2, 'both accounts after the reload');
      await assertNoLeak(page, 'after the reload');

      await cards(page)
        .first()
        .getByRole('button', { name: /^Eliminar/ })
        .click();
      await until(async () => (await cards(page).count()) === 1, 'the deleted account gone');
      assert.equal(asked.at(-1), '¿Eliminar cuenta?');
      assert.deepEqual(await cardTexts(page), ['WhatsApp Business (0001) WHATSAPP • Meta Graph API']);
      assert.deepEqual(problems, []);
    });
  });
}
