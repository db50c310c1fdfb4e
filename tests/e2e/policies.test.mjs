/* global window, document */
// The general booking policy on the settings page in a real browser: the live preview, the
// refused percentages, saving, and the saved policy back after a reload.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserForFile, servedForFile, SHOTS, until } from './pages.mjs';

const FLEX = 'Cancelación gratuita hasta 24h antes de la llegada.';

const server = servedForFile();
const browser = browserForFile();

const preview = (page) => page.locator('[data-preview] p').allInnerTexts();
const storedPolicies = (page) =>
  page.evaluate(() =>
    window.projectManager
      .getStore()
      .query(
        'SELECT scope_type, scope_id, payment_mode, deposit_type, deposit_value, accepted_methods, require_security_deposit, security_deposit_amount, security_deposit_method FROM booking_policies',
      ),
  );

async function openPolicies(page) {
  await page.evaluate(() => (window.location.hash = '/settings'));
  await page.locator('main [data-page="Settings"]').waitFor();
  await page.getByRole('tab', { name: 'Políticas (Default)' }).click();
  await page.getByRole('tab', { name: 'Políticas (Default)', selected: true }).waitFor();
  await page.getByRole('heading', { name: 'Políticas por Defecto' }).waitFor();
  await page.getByText('Configura las políticas generales de reserva.').waitFor();
  await page.getByRole('button', { name: 'Guardar Política' }).waitFor();
}

describe('general booking policy', () => {
  it('previews, refuses bad percentages, saves and shows the saved policy after a reload', async () => {
    const { page, problems } = await browser.newPage();
    const dialogs = [];
    page.on('dialog', (d) => dialogs.push(d.message()));
    await page.goto(server.url);
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await page.locator('aside').getByRole('link', { name: 'Dashboard' }).waitFor();
    await openPolicies(page);

    assert.ok(await page.getByText('Configurar Políticas (Propiedad)').isVisible());
    assert.deepEqual(await preview(page), [
      'Se requiere un pago de 30 EUR (ahora) para confirmar.',
      'El resto (70 EUR) se pagará: a la llegada.',
      FLEX,
    ]);
    await page.screenshot({ path: join(SHOTS, 'policies-template-1280.png'), fullPage: true });

    const mode = page.getByLabel('Modo de Cobro');
    await mode.selectOption({ label: 'Pagar todo al llegar' });
    assert.deepEqual(await preview(page), ['El resto (100 EUR) se pagará: a la llegada.', FLEX]);
    assert.equal(await page.getByLabel('Valor').count(), 0, 'no deposit fields without a deposit');

    await mode.selectOption({ label: 'Depósito + Resto después' });
    const save = page.getByRole('button', { name: 'Guardar Política' });
    for (const [value, alert] of [
      ['150', 'Deposit percentage cannot be > 100%'],
      ['-5', 'Deposit percentage cannot be < 0%'],
    ]) {
      await page.getByLabel('Valor').fill(value);
      await save.click();
      await until(() => dialogs.includes(alert), alert);
      await save.waitFor();
      assert.ok(await save.isEnabled(), 'saving ends after the refusal');
    }
    assert.deepEqual(await storedPolicies(page), [], 'a refused percentage stores nothing');

    await page.getByLabel('Tipo Depósito').selectOption({ label: '€ Fijo' });
    await page.getByLabel('Valor').fill('150');
    assert.deepEqual(await preview(page), ['Se requiere un pago de 100 EUR (ahora) para confirmar.', FLEX]);

    // CARD off and on again goes after CASH.
    await page.getByRole('button', { name: 'CARD', exact: true }).click();
    assert.equal(
      await page.getByRole('button', { name: 'CARD', exact: true }).getAttribute('aria-pressed'),
      'false',
    );
    await page.getByRole('button', { name: 'CARD', exact: true }).click();

    await page.getByLabel('Requerir fianza por daños').check();
    await page.getByLabel('Importe (€)').fill('200');
    await page.getByLabel('Método de Cobro').selectOption({ label: 'Retención Tarjeta' });
    await page.getByRole('button', { name: 'MODERATE' }).click();
    const lines = [
      'Se requiere un pago de 100 EUR (ahora) para confirmar.',
      'Fianza de 200 EUR requerida mediante retención en tarjeta.',
      'Cancelación gratuita hasta 5 días antes. Después, penalización parcial.',
    ];
    assert.deepEqual(await preview(page), lines);

    await save.click();
    const stored = await until(async () => {
      const rows = await storedPolicies(page);
      return rows.length ? rows : null;
    }, 'the saved policy');
    assert.deepEqual(stored, [
      {
        scope_type: 'PROPERTY',
        scope_id: 'default',
        payment_mode: 'DEPOSIT_ONLY',
        deposit_type: 'FIXED',
        deposit_value: 150,
        accepted_methods: '["CASH","CARD"]',
        require_security_deposit: 1,
        security_deposit_amount: 200,
        security_deposit_method: 'HOLD_CARD',
      },
    ]);
    // The editor stays, and its close and cancel buttons do nothing here.
    await page.getByRole('button', { name: 'Cancelar' }).click();
    await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
    assert.deepEqual(await preview(page), lines);
    await save.click();
    await until(async () => (await storedPolicies(page)).length === 1, 'one policy after a second save');
    await page.screenshot({ path: join(SHOTS, 'policies-saved-1280.png'), fullPage: true });

    await page.getByRole('button', { name: /GUARDAR CAMBIOS/ }).click();
    await until(() => page.evaluate(() => !window.projectManager.hasUnsavedWork()), 'the project save');
    await page.reload();
    await page.locator('aside').getByRole('link', { name: 'Dashboard' }).waitFor();
    await openPolicies(page);
    assert.deepEqual(await preview(page), lines);
    assert.equal(await page.getByLabel('Valor').inputValue(), '150');
    assert.equal(await page.getByLabel('Tipo Depósito').inputValue(), 'FIXED');
    assert.equal(await page.getByRole('button', { name: 'MODERATE' }).getAttribute('aria-pressed'), 'true');

    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByRole('button', { name: 'Guardar Política' }).waitFor();
    await page.screenshot({ path: join(SHOTS, 'policies-saved-390.png'), fullPage: true });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `no sideways scrolling at 390 px (${overflow} px too wide)`);
    assert.deepEqual(problems, []);
  });
});
