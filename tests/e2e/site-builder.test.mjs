/* global window, document, DataTransfer, getComputedStyle */
// The site builder in a real browser: a seeded project (a property without e-mail, three
// apartments of which one is inactive, eight photos, one landing page), composing by click
// and drag, the undo keys, the device widths and zoom, the autosave under a paused clock,
// generation at two levels, the preview, publishing against the stub worker, and the ZIP.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startPublicWorkerStub } from '../lib/public-worker-stub.mjs';
import { go, inStore, launch, noToasts, openProject, servedForFile, SHOTS, toast, until } from './pages.mjs';

const server = servedForFile();

const DRAFT = 'varnelo.websiteBuilder.draft.v1';
const LIVE = 'varnelo.websiteBuilder.live.v1';
const PROPERTY = 'prop_brisa';
const TOKEN = 'pub_0123456789abcdef0123456789abcdef0123456789abcdef';
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

let browser;
let stub;
before(async () => {
  browser = await launch();
  stub = await startPublicWorkerStub({ appOrigin: new URL(server.url).origin });
});
after(async () => {
  await browser?.close();
  await stub?.close();
});

async function seed(page) {
  await inStore(
    page,
    async (store, { id, token, png }) => {
      await store.saveProperty({
        id,
        name: 'Casa Brisa',
        description: 'Frente al mar, con terraza.',
        location: 'Calle del Faro 4, Cádiz',
        phone: '+34 600 111 222',
        public_token: token,
      });
      await store.saveSettings({ contact_email: 'reservas@brisa.example' });
      for (const [aid, name, active] of [
        ['apt_a', 'Ático Brisa', true],
        ['apt_b', 'Estudio Sal', true],
        ['apt_c', 'Bajo Cerrado', false],
      ])
        await store.saveApartment({ id: aid, property_id: id, name, is_active: active });
      for (let i = 0; i < 8; i++)
        await store.saveMedia({
          id: `m${i}`,
          filename: `foto-${i + 1}.png`,
          mime_type: 'image/png',
          data_base64: png,
        });
      await store.saveWebsite({
        id: 'landing-1',
        name: 'Landing: Verano <Azul>',
        subdomain: 'promo-verano',
        theme_config: JSON.stringify({ primary_color: '#F43F5E', font_family: 'Inter' }),
        seo_title: 'Verano',
        booking_config: '{}',
        property_ids_json: '[]',
        sections_json: JSON.stringify([{ id: 'hero', type: 'hero', content: { title: 'Verano' } }]),
        created_at: 1,
        updated_at: 1,
      });
    },
    { id: PROPERTY, token: TOKEN, png: PNG },
  );
}

/** A new seeded project with the builder open; `draft` (a document) is stored first when given. */
async function openBuilder({ draft, init } = {}) {
  const opened = await openProject(browser, server);
  const { page } = opened;
  if (init) await page.addInitScript(init);
  // the builder's keys belong to the browser, not the project: a new project keeps them
  await page.evaluate(() => {
    for (const key of Object.keys(localStorage))
      if (key.startsWith('varnelo.websiteBuilder.') || key.startsWith('varnelo_public_worker_'))
        localStorage.removeItem(key);
  });
  await seed(page);
  if (draft) await page.evaluate(([k, v]) => localStorage.setItem(k, JSON.stringify(v)), [DRAFT, draft]);
  if (init) {
    await page.reload();
    await page.locator('main [data-page]').waitFor();
  }
  await go(page, '/website-builder', 'WebsiteBuilder');
  await page.locator('[data-canvas] [data-block-id]').first().waitFor();
  return opened;
}

const blocks = (page) =>
  page.locator('[data-canvas] [data-block-id]').evaluateAll((els) => els.map((e) => e.dataset.blockType));
const stored = (page, key = DRAFT) =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);
const select = (page, index) =>
  page
    .locator('[data-canvas] [data-block-id]')
    .nth(index)
    .click({ position: { x: 5, y: 5 } });
const field = (page, label) =>
  page.getByRole('complementary', { name: 'Inspector' }).getByLabel(label, { exact: true });

async function drop(page, type, data) {
  const dt = await page.evaluateHandle(
    ([t, d]) => {
      const transfer = new DataTransfer();
      transfer.setData(t, d);
      return transfer;
    },
    [type, data],
  );
  await page.dispatchEvent('[data-canvas-area]', 'drop', { dataTransfer: dt });
}

const doc = (blocksList, template = 'Minimal') => ({
  meta: { template, name: 'Prueba', updatedAt: 1 },
  blocks: blocksList,
});
const heroBlock = (props, extra = {}) => ({
  id: 'b-hero',
  type: 'Hero',
  props,
  style: {
    background: 'bg-white',
    text: 'text-neutral-900',
    padding: 'py-12 px-6',
    border: 'border border-neutral-200',
    rounded: 'rounded-2xl',
  },
  ...extra,
});

describe('the site builder', () => {
  it('starts from a stored Minimal site, adds by click and drag after the selection, ignores other drops', async () => {
    const { page, problems } = await openBuilder();
    const first = await stored(page);
    assert.equal(first.meta.template, 'Minimal');
    assert.equal(first.blocks.length, 12);
    assert.equal(await page.locator('[data-save-status]').textContent(), ' Guardado');
    assert.equal((await blocks(page)).length, 12);
    assert.match(await page.locator('[data-selection]').textContent(), /^Header · /);

    await page.getByPlaceholder('Buscar bloques...').fill('grid');
    assert.deepEqual(
      await page.locator('[data-category]').evaluateAll((e) => e.map((x) => x.dataset.category)),
      ['Commerce'],
    );
    await page.getByPlaceholder('Buscar bloques...').fill('');

    await select(page, 1);
    await page.locator('[data-library-type="FAQ"]').click();
    assert.deepEqual((await blocks(page)).slice(0, 4), ['Header', 'Hero', 'FAQ', 'Features']);
    assert.match(await page.locator('[data-selection]').textContent(), /^FAQ · /);

    await page.locator('[data-library-type="CTA"]').dragTo(page.locator('[data-canvas-area]'));
    assert.deepEqual((await blocks(page)).slice(0, 5), ['Header', 'Hero', 'FAQ', 'CTA', 'Features']);

    for (const [type, data] of [
      ['application/x-varnelo-block', 'Script'],
      ['application/x-varnelo-block', '__proto__'],
      ['text/plain', 'Hero'],
      ['application/x-varnelo-block', ''],
    ])
      await drop(page, type, data);
    await drop(page, 'application/x-varnelo-block', 'Location');
    const after = await blocks(page);
    assert.equal(after.length, 15);
    assert.deepEqual(after.slice(3, 5), ['CTA', 'Location']);

    // the toolbar of the selection: delete takes the selection to the last block
    await page.getByRole('button', { name: 'Eliminar bloque' }).click();
    assert.equal((await blocks(page)).length, 14);
    assert.match(await page.locator('[data-selection]').textContent(), /^Footer · /);
    assert.deepEqual(problems, []);
  });

  for (const [name, platform, mod] of [
    ['Control', null, 'Control'],
    ['Command under a Mac platform', 'MacIntel', 'Meta'],
  ])
    it(`undoes and redoes every letter with ${name}`, async () => {
      const init = platform
        ? `Object.defineProperty(Navigator.prototype, 'platform', { get: () => ${JSON.stringify(platform)} });`
        : undefined;
      const { page } = await openBuilder({ init });
      await select(page, 1);
      const title = field(page, 'Título');
      await title.fill('');
      await title.pressSequentially('Hola');
      const heroTitle = page.locator('[data-canvas] [data-block-type="Hero"] h1');
      assert.equal(await heroTitle.textContent(), 'Hola');
      await page.keyboard.press(`${mod}+z`);
      assert.equal(await heroTitle.textContent(), 'Hol');
      await page.keyboard.press(`${mod}+z`);
      assert.equal(await heroTitle.textContent(), 'Ho');
      await page.keyboard.press(`${mod}+Shift+z`);
      assert.equal(await heroTitle.textContent(), 'Hol');
      await page.keyboard.press(`${mod}+y`);
      assert.equal(await heroTitle.textContent(), 'Hola');
      // the other modifier does nothing
      await page.keyboard.press(`${mod === 'Meta' ? 'Control' : 'Meta'}+z`);
      assert.equal(await heroTitle.textContent(), 'Hola');
    });

  it('measures the canvas on each device, shows a mobile override there and not in the preview, and zooms within bounds', async () => {
    const hero = heroBlock(
      { title: 'Móvil', primaryCta: 'Ir' },
      { styleOverrides: { mobile: { background: 'bg-rose-600', padding: 'py-4 px-2' } } },
    );
    const { page } = await openBuilder({ draft: doc([hero]) });
    const canvas = page.locator('[data-canvas]');
    const section = page.locator('[data-canvas] [data-block-id="b-hero"] section');
    for (const [label, width] of [
      ['Desktop', 1200],
      ['Tablet', 820],
      ['Mobile', 390],
    ]) {
      await page.getByRole('button', { name: label, exact: true }).click();
      assert.equal(await canvas.evaluate((e) => e.offsetWidth), width, label);
    }
    assert.equal(
      await section.evaluate((e) => getComputedStyle(e).backgroundColor),
      'oklch(0.586 0.253 17.585)',
    );
    await page.getByRole('button', { name: 'Ver web' }).click();
    const previewed = page.locator('[data-preview] section');
    assert.equal(await previewed.evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(255, 255, 255)');
    await page.getByRole('button', { name: 'Cerrar vista previa' }).click();

    const zoom = page.locator('[data-zoom]');
    for (let i = 0; i < 6; i++) await page.getByRole('button', { name: 'Acercar' }).click();
    assert.equal(await zoom.textContent(), '150%');
    await zoom.click();
    assert.equal(await zoom.textContent(), '100%');
    for (let i = 0; i < 7; i++) await page.getByRole('button', { name: 'Alejar' }).click();
    assert.equal(await zoom.textContent(), '50%');
  });

  it('autosaves once, 650 ms after the last of two changes, and starts a reload with an empty history', async () => {
    const init = () => {
      window.__draftWrites = [];
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'varnelo.websiteBuilder.draft.v1') {
          if (window.__refuse) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
          window.__draftWrites.push({ at: Date.now(), value });
        }
        return set.call(this, key, value);
      };
    };
    const { page } = await openBuilder({ init });
    await page.clock.pauseAt(new Date('2026-03-20T11:00:00+01:00'));
    await page.evaluate(() => (window.__draftWrites = []));
    await select(page, 1);
    const title = field(page, 'Título');
    await title.fill('Uno');
    const start = await page.evaluate(() => Date.now());
    await page.clock.runFor(300);
    await title.fill('Dos');
    assert.equal(await page.locator('[data-save-chip]').textContent(), '...');
    await page.clock.runFor(649);
    assert.equal(await page.evaluate(() => window.__draftWrites.length), 0);
    await page.clock.runFor(1);
    const writes = await page.evaluate(() => window.__draftWrites);
    assert.equal(writes.length, 1);
    assert.equal(writes[0].at - start, 950);
    assert.equal(JSON.parse(writes[0].value).blocks[1].props.title, 'Dos');
    assert.equal(await page.locator('[data-save-chip]').textContent(), 'OK');

    // a refused write: one toast, the flag stays clear, the next change tries again
    await page.evaluate(() => (window.__refuse = true));
    await title.fill('Tres');
    // the toaster shows what it is given on its next timer turn
    await page.clock.runFor(700);
    await toast(page, 'No se pudo guardar el borrador: ');
    assert.equal(await page.locator('[data-save-status]').textContent(), ' Guardando...');
    assert.equal(await page.locator('[data-sonner-toast]').count(), 1);
    await page.evaluate(() => (window.__refuse = false));
    await title.fill('Cuatro');
    await page.clock.runFor(700);
    assert.equal(await page.locator('[data-save-status]').textContent(), ' Guardado');
    assert.equal((await stored(page)).blocks[1].props.title, 'Cuatro');

    await page.clock.resume();
    await page.reload();
    await page.locator('[data-canvas] [data-block-id]').first().waitFor();
    const heroTitle = page.locator('[data-canvas] [data-block-type="Hero"] h1');
    assert.equal(await heroTitle.textContent(), 'Cuatro');
    await page.keyboard.press('Control+z');
    assert.equal(await heroTitle.textContent(), 'Cuatro');
  });

  it('generates a PRO_TOP site from the property, keeps it at BASIC, and previews it', async () => {
    const { page, problems } = await openBuilder();
    await page.getByRole('button', { name: 'Sincronizar' }).click();
    const dialog = page.getByRole('dialog', { name: 'Crear desde Varnelo' });
    assert.equal(await dialog.getByRole('button', { name: 'Generar Sitio Ahora' }).isDisabled(), true);
    await dialog.getByRole('combobox').selectOption(PROPERTY);
    await dialog.getByRole('button', { name: 'PRO_TOP' }).click();
    await dialog.getByRole('button', { name: 'Generar Sitio Ahora' }).click();
    await toast(page, '¡Sitio creado con éxito desde datos reales!');
    const types = [
      'Header',
      'Hero',
      'ApartmentsGrid',
      'Location',
      'Gallery',
      'FAQ',
      'CTA',
      'SocialProof',
      'AvailabilityWidget',
      'ContactForm',
      'Footer',
    ];
    assert.deepEqual(await blocks(page), types);
    const canvas = page.locator('[data-canvas]');
    assert.equal(await canvas.locator('h1').textContent(), 'Casa Brisa');
    assert.deepEqual(
      await canvas
        .locator('[data-block-type="ApartmentsGrid"] .font-semibold:not(.text-sm)')
        .allTextContents(),
      ['Ático Brisa', 'Estudio Sal', 'Bajo Cerrado'],
    );
    assert.equal(await canvas.locator('[data-block-type="Gallery"] .aspect-\\[4\\/3\\]').count(), 6);
    assert.equal(await canvas.locator('[data-contact="email"]').textContent(), 'reservas@brisa.example');
    assert.equal(await canvas.locator('[data-contact="phone"] a').getAttribute('href'), 'tel:+34600111222');
    const draft = await stored(page);
    assert.equal(draft.blocks.length, 11);
    assert.ok(!JSON.stringify(draft).includes('ical_export_token'));
    assert.equal(
      JSON.parse(await page.evaluate(() => localStorage.getItem('varnelo.websiteBuilder.siteDraft')))
        .templateLevel,
      'PRO_TOP',
    );
    assert.equal(
      await page.locator('[aria-label="Biblioteca"] button[aria-pressed="true"]').first().textContent(),
      'PRO_TOP',
    );
    await page.screenshot({ path: join(SHOTS, 'site-builder-pro-top-1280.png') });
    await page.getByRole('button', { name: 'Mobile', exact: true }).click();
    await page.screenshot({ path: join(SHOTS, 'site-builder-pro-top-390.png') });

    await page
      .locator('[aria-label="Biblioteca"]')
      .getByRole('button', { name: 'BASIC', exact: true })
      .click();
    await toast(page, 'Nivel actualizado a BASIC');
    assert.deepEqual(await blocks(page), types);
    assert.equal(
      JSON.parse(await page.evaluate(() => localStorage.getItem('varnelo.websiteBuilder.siteDraft')))
        .templateLevel,
      'BASIC',
    );

    await page.getByRole('button', { name: 'Ver web' }).click();
    const preview = page.getByRole('dialog', { name: 'Vista Previa Real' });
    await preview.getByText('Live', { exact: true }).waitFor();
    assert.equal(await preview.locator('[data-preview] > [data-block-id]').count(), 11);
    // it opens at the site's top, whatever field the site holds further down
    assert.equal(await preview.locator('[data-preview]').evaluate((el) => el.parentElement.scrollTop), 0);
    assert.ok((await preview.locator('[data-preview] > [data-block-id]').first().boundingBox()).y < 100);
    await page.screenshot({ path: join(SHOTS, 'site-builder-preview-1280.png') });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(SHOTS, 'site-builder-preview-390.png') });
    // on a phone the header wraps: its title on one line in full, no control pushed off the screen
    const title = await preview.getByRole('heading', { name: 'Vista Previa Real' }).boundingBox();
    assert.ok(title && title.y >= 0 && title.height < 24, `title on one line: ${JSON.stringify(title)}`);
    for (const name of ['Cerrar vista previa', /GUARDAR CAMBIOS/]) {
      const box = await preview.getByRole('button', { name }).boundingBox();
      assert.ok(
        box && box.x >= 0 && box.x + box.width <= 390,
        `${name} inside the screen: ${JSON.stringify(box)}`,
      );
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.deepEqual(problems, []);
  });

  it('over the frame, the builder and its preview show the project save badge and GUARDAR CAMBIOS, which saves', async () => {
    const { page, dialogs } = await openBuilder();
    // timers held: no periodic save clears the badge before the button does
    await page.clock.pauseAt(new Date('2026-03-20T11:00:00+01:00'));
    await inStore(page, (store) => store.saveProperty({ id: 'prop_nueva', name: 'Casa Nueva' }));
    const sidebarSave = page.locator('aside').getByRole('button', { name: 'GUARDAR CAMBIOS' });
    assert.equal(
      await sidebarSave.evaluate((b) => {
        const r = b.getBoundingClientRect();
        return (
          document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('[data-builder]') !== null
        );
      }),
      true,
      "the builder's layer covers the sidebar's button",
    );
    const toolbar = page.locator('[data-builder] header [data-save-control]');
    // a save the seeding started may still be on its way to storage: it ends, the new write stays unsaved
    await until(async () => {
      await page.clock.runFor(20);
      return (await toolbar.getByTestId('save-badge').getAttribute('data-state')) === 'dirty';
    }, 'the unsaved badge');
    assert.equal(await toolbar.getByTestId('save-badge').textContent(), 'Cambios sin guardar');

    await page.getByRole('button', { name: 'Ver web' }).click();
    const preview = page.getByRole('dialog', { name: 'Vista Previa Real' });
    const badge = preview.getByTestId('save-badge');
    assert.equal(await badge.getAttribute('data-state'), 'dirty');
    await preview.getByRole('button', { name: 'GUARDAR CAMBIOS' }).click();
    await until(async () => {
      await page.clock.runFor(20);
      return (await badge.getAttribute('data-state')) === 'saved';
    }, 'the save from the preview');
    assert.equal(await badge.textContent(), 'Cambios guardados');
    assert.ok(dialogs.includes('Proyecto guardado correctamente.'), JSON.stringify(dialogs));
    assert.equal(await page.evaluate(() => window.projectManager.hasUnsavedWork()), false);
    await page.screenshot({ path: join(SHOTS, 'site-builder-preview-save-1280.png') });
    await page.getByRole('button', { name: 'Cerrar vista previa' }).click();
    assert.equal(await toolbar.getByTestId('save-badge').getAttribute('data-state'), 'saved');
    await page.clock.resume();
  });

  it('publishes: without worker settings both toasts and the live copy; with them one POST', async () => {
    const { page } = await openBuilder();
    await page.getByRole('button', { name: 'Publicar' }).click();
    await toast(page, 'Worker URL or Admin Key missing in environment');
    await toast(page, 'Fallo la publicación de datos remotos');
    const live = await stored(page, LIVE);
    assert.equal(live.blocks.length, 12);
    assert.equal(typeof live.meta.publishedAt, 'number');
    assert.equal(stub.publishes().length, 0);
    await noToasts(page);

    await page.evaluate(
      ([url, key]) => {
        localStorage.setItem('varnelo_public_worker_url', url);
        localStorage.setItem('varnelo_public_worker_admin_key', key);
      },
      [stub.url, stub.adminKey],
    );
    await page.getByRole('button', { name: 'Sincronizar' }).click();
    await page
      .getByRole('dialog', { name: 'Crear desde Varnelo' })
      .getByRole('combobox')
      .selectOption(PROPERTY);
    await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
    await page.getByRole('button', { name: 'Publicar' }).click();
    await toast(page, '¡Web y datos sincronizados con éxito!');
    const posts = stub.publishes();
    assert.equal(posts.length, 1);
    assert.equal(posts[0].headers.authorization, `Bearer ${stub.adminKey}`);
    assert.ok(!JSON.stringify(posts[0].body).includes(stub.adminKey));
  });

  it('a hostile title and a script address stay inert on the canvas and in the preview', async () => {
    const hero = heroBlock({
      title: '<img src=x onerror=alert(1)>',
      ctaText: 'Pulsa',
      ctaHref: 'javascript:alert(2)',
      backgroundImage: ' JAVASCRIPT:alert(3)',
    });
    const header = {
      id: 'b-head',
      type: 'Header',
      props: { siteName: 'S', links: [{ label: 'Mal', href: 'data:text/html,<script>alert(4)</script>' }] },
      style: {},
    };
    const { page, dialogs } = await openBuilder({ draft: doc([header, hero]) });
    const h1 = page.locator('[data-canvas] h1');
    assert.equal(await h1.textContent(), '<img src=x onerror=alert(1)>');
    await page.getByText('Pulsa', { exact: true }).click();
    await page.getByText('Mal', { exact: true }).click();
    await page.getByRole('button', { name: 'Ver web' }).click();
    await page.locator('[data-preview]').getByText('Pulsa', { exact: true }).click();
    assert.equal(await page.locator('[data-preview] [href], [data-canvas] [href]').count(), 0);
    assert.equal(await page.locator('[data-canvas] img, [data-preview] img').count(), 0);
    assert.deepEqual(dialogs, []);
    assert.match(page.url(), /#\/website-builder$/);
  });

  it('lists the saved landing page and downloads it as a ZIP', async () => {
    const { page } = await openBuilder();
    const saved = page.locator('[aria-label="Sitios guardados"]');
    const row = saved.locator('[data-site="landing-1"]');
    assert.deepEqual(await row.locator('p').allTextContents(), ['Landing: Verano <Azul>', 'promo-verano']);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      row.getByRole('button', { name: 'Descargar' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'promo-verano.zip');
    const bytes = readFileSync(await download.path());
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'PK\u0003\u0004');
  });
});
