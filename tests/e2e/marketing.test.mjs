/* global window, document */
// Marketing in a real browser: the summary cards and tabs over a seeded project, a template
// made, edited and reopened with its preview measured, a hostile template that stays inert in
// the preview and in the sent document, the test send and launch, and a coupon copied.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { build } from 'rolldown';
import { go, inStore, launch, noToasts, openProject, servedForFile, SHOTS, toast } from './pages.mjs';

const server = servedForFile();

const HOSTILE = '"><img src=x onerror=alert(1)><script>alert(2)</script>';
const HOSTILE_SPEC = {
  header: { business_name: HOSTILE },
  hero: { title: `<b>x</b>${HOSTILE}`, subtitle: HOSTILE },
  body: { text: `Hola {{nombre}}\n${HOSTILE}` },
  offer: { enabled: true, badge_text: HOSTILE, detail_text: HOSTILE },
  cta: { enabled: true, button_text: HOSTILE, url: ' JaVaScRiPt:alert(3)' },
  footer: { phone: HOSTILE, social_links: [HOSTILE], unsubscription_notice: true },
};

/** Three guest entries of the project: today's birthday, a foreign guest, a repeat guest. */
async function seedGuests(page) {
  await inStore(page, async (store) => {
    const project = store.getProjectScopeId();
    const travelers = [
      ['t_lucia', 'Lucía', 'García', '1990-03-20', 'ES', 'Madrid', 'lucia@mail.es'],
      ['t_jean', 'Jean', 'Dupont', '1985-03-22', 'FR', null, 'jean@mail.fr'],
      ['t_pablo', 'Pablo', 'Ruiz', '1979-07-01', 'ES', 'Ávila', 'pablo@mail.es'],
    ];
    for (const [id, nombre, apellidos, birth, nat, prov, email] of travelers)
      await store.executeWithParams(
        'INSERT INTO travelers (id, nombre, apellidos, fecha_nacimiento, nacionalidad, provincia, email, project_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
        [id, nombre, apellidos, birth, nat, prov, email, project],
      );
    for (const [id, who, out] of [
      ['bk1', 't_pablo', '2025-05-04'],
      ['bk2', 't_pablo', '2025-09-10'],
    ])
      await store.executeWithParams(
        "INSERT INTO bookings (id, traveler_id, check_in, check_out, status, total_price, project_id) VALUES (?, ?, '2025-05-01', ?, 'confirmed', 300, ?)",
        [id, who, out, project],
      );
  });
}

const summary = (page, label) => page.locator(`[data-summary="${label}"]`);
const tab = (page, name) => page.getByRole('tab', { name, exact: true });
const frame = (page) => page.getByTestId('email-preview-frame');
const widthOf = async (locator) => (await locator.boundingBox()).width;

async function openTemplate(page, name) {
  await tab(page, 'Plantillas').click();
  const card = page.locator('[data-template-card]').filter({ hasText: name });
  await card.hover();
  await card.getByRole('button', { name: 'Editar' }).click();
  await page.getByRole('dialog', { name: 'Editor de plantilla' }).waitFor();
}

describe('marketing at 1280 px', () => {
  let browser;
  let work;
  let render;
  before(async () => {
    browser = await launch({ width: 1280, height: 800 });
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await browser.context.addInitScript(() => {
      Math.random = () => 0.5;
    });
    // the e-mail renderer on its own, to look at the document a send hands on
    work = mkdtempSync(join(tmpdir(), 'vn-e2e-marketing-'));
    const file = join(work, 'render.mjs');
    await build({
      input: new URL('../../web/marketing/render.ts', import.meta.url).pathname,
      output: { file, format: 'esm' },
      logLevel: 'silent',
    });
    render = await import(file);
  });
  after(async () => {
    await browser?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('shows the figures and tabs, designs a template, sends a test, launches and copies a coupon', async () => {
    const { page, problems, dialogs } = await openProject(browser, server);
    await seedGuests(page);
    await go(page, '/marketing', 'Marketing');

    // summary cards: today's birthday, the one enabled default campaign, two Spanish guests
    await page.getByRole('heading', { name: 'Marketing', exact: true }).waitFor();
    await page.locator('[data-campaign]').nth(2).waitFor();
    assert.equal(await summary(page, 'Cumpleaños Hoy').innerText(), '1');
    assert.equal(await summary(page, 'Campañas Activas').innerText(), '1');
    assert.equal(await summary(page, 'Público Nacional').innerText(), '2');
    await page.screenshot({ path: join(SHOTS, 'marketing-campaigns-1280.png'), fullPage: true });

    await page.getByRole('button', { name: /^Cumpleaños Hoy/ }).click();
    await page.getByRole('heading', { name: 'Próximos Cumpleaños' }).waitFor();
    const first = page.locator('[data-birthday]').first();
    assert.match(await first.innerText(), /Hoy!/);
    assert.match(await first.innerText(), /20 de marzo • 36 años/);
    assert.match(await page.locator('[data-birthday="t_jean"]').innerText(), /\b2\s+Días/);
    await page.screenshot({ path: join(SHOTS, 'marketing-birthdays-1280.png'), fullPage: true });

    await page.getByRole('button', { name: /^Público Nacional/ }).click();
    await page.getByRole('heading', { name: 'Público Nacional (España)' }).waitFor();
    assert.equal(await page.locator('[data-guest]').count(), 2);
    assert.match(await page.locator('[data-guest="t_pablo"]').innerText(), /Cliente VIP/);
    assert.match(await page.locator('[data-guest="t_pablo"]').innerText(), /Ávila \(Castilla y León\)/);
    await page.getByRole('button', { name: 'Provincia', exact: true }).click();
    const provinces = await page.getByLabel('Provincia').locator('option').allInnerTexts();
    assert.deepEqual(provinces, ['Selecciona provincia...', 'Madrid', 'Ávila']);

    // a new template: renamed, its body and offer edited, saved and reopened
    await tab(page, 'Plantillas').click();
    await page.getByRole('heading', { name: 'Plantillas de Email' }).waitFor();
    assert.equal(await page.locator('[data-template-card]').count(), 4);
    await page.getByRole('button', { name: 'Nueva Plantilla' }).click();
    const editor = page.getByRole('dialog', { name: 'Editor de plantilla' });
    await editor.waitFor();
    await editor.getByPlaceholder('Nombre de la plantilla').fill('Primavera 2026');
    await editor.getByRole('tab', { name: 'Cuerpo Texto' }).click();
    await editor
      .getByRole('textbox', { name: 'Texto Principal' })
      .fill('Hola {{nombre}},\n\nVuelve en primavera.');
    await editor.getByRole('tab', { name: 'Oferta / Cupón' }).click();
    const offer = editor.getByRole('switch', { name: 'Mostrar Sección Oferta' });
    await offer.click();
    await editor.getByRole('textbox', { name: 'Texto Distintivo (Badge)' }).fill('PRIMAVERA15');
    await offer.click();
    assert.equal(await frame(page).getByText('PRIMAVERA15').count(), 0);
    await offer.click();
    assert.equal(
      await editor.getByRole('textbox', { name: 'Texto Distintivo (Badge)' }).inputValue(),
      'PRIMAVERA15',
    );
    await frame(page).getByText('PRIMAVERA15').waitFor();
    assert.ok((await widthOf(frame(page))) <= 600, 'the desktop frame stops at 600 px');
    await page.getByRole('button', { name: 'Vista móvil' }).click();
    assert.equal(Math.round(await widthOf(frame(page))), 375);
    await page.screenshot({ path: join(SHOTS, 'marketing-editor-1280.png') });
    await page.getByRole('button', { name: 'Vista escritorio' }).click();
    await editor.getByRole('button', { name: 'Guardar Cambios' }).click();
    await editor.waitFor({ state: 'detached' });
    await openTemplate(page, 'Primavera 2026');
    await editor.getByRole('tab', { name: 'Cuerpo Texto' }).click();
    assert.equal(
      await editor.getByRole('textbox', { name: 'Texto Principal' }).inputValue(),
      'Hola {{nombre}},\n\nVuelve en primavera.',
    );
    await editor.getByRole('button', { name: 'Cerrar editor' }).click();

    // a hostile design stays text in the preview and in the document it renders to
    await inStore(
      page,
      (store, spec) =>
        store.saveMarketingEmailTemplate({
          id: 'tpl_hostile',
          name: 'Hostil',
          template_spec_json: JSON.stringify(spec),
          created_at: Date.now() + 1000,
          updated_at: Date.now() + 1000,
        }),
      HOSTILE_SPEC,
    );
    await openTemplate(page, 'Hostil');
    await frame(page).getByText('<b>x</b>', { exact: false }).first().waitFor();
    const previewed = await frame(page).evaluate((el) => ({
      scripts: el.querySelectorAll('script').length,
      images: el.querySelectorAll('img').length,
      hrefs: [...el.querySelectorAll('a')].map((a) => a.getAttribute('href')),
    }));
    assert.deepEqual(previewed, { scripts: 0, images: 0, hrefs: ['#'] });
    await editor.getByRole('button', { name: 'Cerrar editor' }).click();
    const html = render.renderEmailHtml(
      HOSTILE_SPEC,
      { business_name: HOSTILE, contact_email: HOSTILE },
      HOSTILE,
    );
    const sandbox = await browser.context.newPage();
    const sandboxDialogs = [];
    sandbox.on('dialog', (d) => (sandboxDialogs.push(d.message()), void d.dismiss()));
    await sandbox.setContent(html);
    const rendered = await sandbox.evaluate(() => ({
      scripts: document.querySelectorAll('script').length,
      handlers: [...document.querySelectorAll('*')].flatMap((e) =>
        e.getAttributeNames().filter((n) => /^on/i.test(n)),
      ),
      hrefs: [...document.querySelectorAll('[href]')].map((a) => a.getAttribute('href')),
    }));
    await sandbox.close();
    assert.deepEqual(sandboxDialogs, []);
    assert.deepEqual(rendered.scripts, 0);
    assert.deepEqual(rendered.handlers, []);
    for (const href of rendered.hrefs) assert.match(href, /^(https?:|mailto:|tel:|#$)/);

    // a campaign bound to the birthday seed: with SMTP incomplete the test send is held back
    await tab(page, 'Campañas').click();
    const birthdayCard = page.locator('[data-campaign="Felicitación de Cumpleaños"]');
    await birthdayCard.getByLabel('Plantilla Visual').selectOption({ label: 'Cumpleaños - Familiar' });
    await page.locator('[data-campaign]').nth(1).waitFor({ state: 'detached' });
    await birthdayCard.getByRole('button', { name: 'Enviar Prueba' }).click();
    const testDialog = page.getByRole('dialog', { name: 'Enviar Prueba' });
    await testDialog.getByLabel('Email de prueba').fill('yo@olmo.es');
    await testDialog.getByText('Configuración SMTP requerida').waitFor();
    assert.match(
      await testDialog.getByRole('note').innerText(),
      /Faltan los siguientes campos: Email Remitente, Servidor SMTP, Usuario SMTP, Contraseña SMTP\. Configura tu servidor en Ajustes\./,
    );
    assert.equal(await testDialog.getByRole('button', { name: 'Enviar', exact: true }).isDisabled(), true);
    await testDialog.getByRole('button', { name: 'Cancelar' }).click();

    await inStore(page, async (store) => {
      const settings = await store.getSettings();
      await store.saveSettings({
        ...settings,
        email_outgoing_from: 'yo@olmo.es',
        smtp_host: 'smtp.olmo.es',
        smtp_user: 'yo',
        smtp_pass: 'clave-de-prueba',
      });
    });
    await go(page, '/', 'Dashboard');
    await go(page, '/marketing', 'Marketing');
    await birthdayCard.getByRole('button', { name: 'Enviar Prueba' }).click();
    await testDialog.getByLabel('Email de prueba').fill('yo@olmo.es');
    await testDialog.getByRole('button', { name: 'Enviar', exact: true }).click();
    await toast(page, 'Email de prueba enviado');
    await birthdayCard.locator('[data-history]').getByText('yo@olmo.es').waitFor();
    await noToasts(page);

    await birthdayCard.getByRole('button', { name: 'Enviar Campaña' }).click();
    const launchDialog = page.getByRole('dialog', { name: '¿Estás seguro?' });
    assert.equal(await launchDialog.getByRole('checkbox').count(), 0);
    await launchDialog.getByRole('button', { name: 'Lanzar Campaña' }).click();
    await toast(page, 'Campaña enviada correctamente (Simulado)');
    await birthdayCard.locator('[data-history]').getByText('(Batch Run) 3 recipients').waitFor();
    await noToasts(page);

    // a coupon, copied to the clipboard
    await tab(page, 'Cupones').click();
    await page.getByRole('button', { name: 'Generar Nuevo' }).click();
    const coupon = page.locator('[data-coupon]').first();
    await coupon.waitFor();
    const code = await coupon.getAttribute('data-coupon');
    assert.match(code, /^PROMO-[0-9A-Z]{5}$/);
    assert.match(await coupon.innerText(), /10\s*%/);
    await coupon.getByRole('button', { name: 'Copiar código' }).click();
    assert.equal(await page.evaluate(() => window.navigator.clipboard.readText()), code);

    assert.deepEqual(dialogs, []);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('a launch that fails at once', () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 1080, height: 720 });
  });
  after(async () => {
    await browser?.close();
  });

  it('replaces its spinner with the failure, and no spinner is left', async () => {
    // the real clock: the toaster's own timers and frames decide what stays on screen
    const { page, problems } = await openProject(browser, server, { realClock: true });
    await go(page, '/marketing', 'Marketing');
    const unbound = page.locator('[data-campaign]').first();
    await unbound.getByRole('button', { name: 'Enviar Campaña' }).click();
    await page
      .getByRole('dialog', { name: '¿Estás seguro?' })
      .getByRole('button', { name: 'Lanzar Campaña' })
      .click();
    await toast(page, 'Error campaña: Plantilla no encontrada');
    await page.locator('[data-sonner-toast][data-type="loading"]').waitFor({ state: 'detached' });
    // the failure closes by itself, and nothing is left behind it
    await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('marketing at 390 px', () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 390, height: 844 });
  });
  after(async () => {
    await browser?.close();
  });

  it('fits campaigns, the editor and birthdays on a phone', async () => {
    const { page, problems } = await openProject(browser, server);
    await seedGuests(page);
    await go(page, '/marketing', 'Marketing');
    await page.locator('[data-campaign]').nth(2).waitFor();
    const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok((await overflow()) <= 0, 'no sideways scroll');
    await page.screenshot({ path: join(SHOTS, 'marketing-campaigns-390.png'), fullPage: true });
    await tab(page, 'Cumpleaños').click();
    await page.locator('[data-birthday]').first().waitFor();
    await page.screenshot({ path: join(SHOTS, 'marketing-birthdays-390.png'), fullPage: true });
    await tab(page, 'Plantillas').click();
    await page.getByRole('button', { name: 'Nueva Plantilla' }).click();
    await page.getByRole('dialog', { name: 'Editor de plantilla' }).waitFor();
    await page.getByRole('button', { name: 'Vista móvil' }).click();
    await page.screenshot({ path: join(SHOTS, 'marketing-editor-390.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
