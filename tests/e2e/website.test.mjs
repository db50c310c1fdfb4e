/* global document, getComputedStyle */
// The static public site in a real browser: the runtime and a webspec.json served from a
// folder on 127.0.0.1, nothing fetched from anywhere else; a stored landing page exported,
// unpacked with unzip and served; and a build that holds no public worker key.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  cpSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { createServer as createViteServer } from 'vite';
import { startServer } from '../../scripts/serve-dist.mjs';
import { ROOT, launch } from './browser.mjs';
import { SHOTS } from './pages.mjs';

const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const SPEC = {
  name: 'Casa',
  seo: { title: '' },
  theme_config: { primary_color: '#0E7490', font_family: 'Inter' },
  sections: [
    {
      id: 'top',
      type: 'hero',
      content: { title: 'Casa del Sol', subtitle: 'Frente al mar', cta_text: 'Reservar', bg_image: PNG },
    },
    { id: 'plain', type: 'hero', content: { title: 'Sin botón' } },
    { id: 'bad-bg', type: 'hero', content: { title: 'Fondo raro', bg_image: 'javascript:alert(1)' } },
    { id: 'pisos', type: 'properties', content: { title: 'Nuestros pisos' } },
    { id: 'cta', type: 'booking_cta', content: { img_url: 'javascript:alert(2)' } },
    { id: 'cta-img', type: 'booking_cta', content: { title: 'Ven', subtitle: 'Ya', img_url: PNG } },
    { id: 'why', type: 'text_image', content: { title: '<img src=x onerror=alert(3)>', body: 'a < b & c' } },
    { id: 'bare', type: 'mystery' },
    {
      id: 'contacto',
      type: 'contact',
      content: { email: 'hola@casa.example', phone: '+34 600', address: 'Calle Mar 1' },
    },
  ],
};

const hue = (r, g, b) => {
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
};
const luminance = (...rgb) => {
  const [r, g, b] = rgb.map((c) =>
    c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4,
  );
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};

let root;
let server;
let browser;
const outside = [];

function siteFolder(name, spec) {
  const dir = join(root, name);
  cpSync(join(ROOT, 'site-runtime'), dir, { recursive: true });
  if (spec !== undefined)
    writeFileSync(join(dir, 'webspec.json'), typeof spec === 'string' ? spec : JSON.stringify(spec));
  return dir;
}

before(async () => {
  root = mkdtempSync(join(tmpdir(), 'varnelo-site-'));
  siteFolder('basic', SPEC);
  siteFolder('missing');
  siteFolder('broken', '{"name": "Casa", ');
  siteFolder('partial', { name: 'Casa', seo: { title: 'x' } });
  server = await startServer({ root, port: 0 });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await new Promise((r) => server?.server.close(r));
  rmSync(root, { recursive: true, force: true });
});

/** A page that records dialogs and refuses (and records) every request off this machine. */
async function open(path, { width = 1280, height = 800 } = {}) {
  const { page, problems } = await browser.newPage();
  await page.setViewportSize({ width, height });
  const dialogs = [];
  page.on('dialog', (d) => dialogs.push(d.message()));
  await page.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1' || url.protocol === 'data:') return route.continue();
    outside.push(url.href);
    return route.abort();
  });
  await page.goto(`${server.url}${path}`);
  return { page, problems, dialogs };
}

describe('the site page', () => {
  it('draws every section of the site, texts as text, unsafe images left out', async () => {
    const { page, dialogs } = await open('basic/');
    await page.locator('#top .hero-title').waitFor();
    assert.equal(await page.title(), 'Casa');
    assert.equal(
      await page.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue('--primary-color').trim(),
      ),
      '#0E7490',
    );
    const sections = await page
      .locator('#app > .section')
      .evaluateAll((els) => els.map((e) => `${e.id}:${e.className}`));
    assert.deepEqual(sections, [
      'top:section hero-section',
      'plain:section hero-section',
      'bad-bg:section hero-section',
      'pisos:section properties-section',
      'cta:section booking_cta-section',
      'cta-img:section booking_cta-section',
      'why:section text_image-section',
      'bare:section mystery-section',
      'contacto:section contact-section',
    ]);
    const hero = await page.locator('#top').evaluate((e) => ({
      bg: e.style.backgroundImage,
      link: e.querySelector('a.btn-primary')?.getAttribute('href'),
      label: e.querySelector('a.btn-primary')?.textContent,
      subtitle: e.querySelector('.hero-subtitle')?.textContent,
    }));
    assert.match(hero.bg, /^url\("data:image\/png;base64,/);
    assert.deepEqual(
      { ...hero, bg: undefined },
      { bg: undefined, link: 'reservar.html', label: 'Reservar', subtitle: 'Frente al mar' },
    );
    for (const id of ['plain', 'bad-bg']) {
      const other = await page
        .locator(`#${id}`)
        .evaluate((e) => ({ bg: e.style.backgroundImage, links: e.querySelectorAll('a').length }));
      assert.deepEqual(other, { bg: '', links: 0 }, id);
    }
    assert.equal(
      await page.locator('#prop-grid-pisos .property-card h3').textContent(),
      'Apartamento Ejemplo',
    );
    assert.deepEqual(await page.locator('#cta h2, #cta p').allTextContents(), [
      'Reserva al mejor precio',
      'Garantizado',
    ]);
    assert.deepEqual(await page.locator('#cta .benefit-item').allTextContents(), [
      '🔒 Pago Seguro',
      '📅 Cancelación Flexible',
      '💬 Atención Directa',
    ]);
    assert.equal(await page.locator('#cta img').count(), 0);
    assert.match(await page.locator('#cta-img img').getAttribute('src'), /^data:image\/png;base64,/);
    assert.equal(await page.locator('#why h2').textContent(), '<img src=x onerror=alert(3)>');
    assert.equal(await page.locator('#why p').textContent(), 'a < b & c');
    assert.equal(await page.locator('#app img').count(), 1);
    assert.deepEqual(await page.locator('#contacto p').allTextContents(), [
      'hola@casa.example • +34 600',
      'Calle Mar 1',
    ]);
    assert.equal(await page.locator('#contacto h2').textContent(), 'Contacto');
    // the self-hosted Inter is the face in use
    assert.equal(
      await page.evaluate(() => document.fonts.ready.then(() => document.fonts.check('900 16px Inter'))),
      true,
    );
    await page.screenshot({ path: join(SHOTS, 'site-1280.png'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(SHOTS, 'site-390.png'), fullPage: true });
    assert.deepEqual(dialogs, []);
    assert.deepEqual(outside, []);
  });

  it('the booking page counts nights either way round and hides the summary for equal dates', async () => {
    const { page, dialogs } = await open('basic/reservar.html');
    await page.waitForFunction(() => document.title === 'Casa');
    assert.deepEqual(await page.locator('#apt-select option').allTextContents(), [
      'Apartamento Estándar',
      'Suite Familiar',
      'Ático Premium',
    ]);
    assert.equal(await page.locator('#guests').inputValue(), '2');
    const summary = page.locator('#price-summary');
    assert.equal(await summary.isVisible(), false);
    const dates = async (a, b) => {
      await page.fill('#check-in', a);
      await page.fill('#check-out', b);
      return {
        shown: await summary.isVisible(),
        nights: await page.locator('#night-count').textContent(),
        total: await page.locator('#total-price').textContent(),
      };
    };
    assert.deepEqual(await dates('2026-07-10', '2026-07-13'), { shown: true, nights: '3', total: '300€' });
    assert.deepEqual(await dates('2026-07-13', '2026-07-10'), { shown: true, nights: '3', total: '300€' });
    await page.screenshot({ path: join(SHOTS, 'site-booking-1280.png'), fullPage: true });
    assert.equal((await dates('2026-07-10', '2026-07-10')).shown, false);
    await dates('2026-07-10', '2026-07-12');
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(SHOTS, 'site-booking-390.png'), fullPage: true });
    await page.getByRole('button', { name: 'Continuar al Pago' }).click();
    await page.waitForFunction(() => true);
    assert.deepEqual(dialogs, ['Funcionalidad de pago no conectada en demo estática.']);
    assert.equal(new URL(page.url()).pathname, '/basic/reservar.html');
    assert.deepEqual(outside, []);
  });

  for (const [folder, what] of [
    ['missing', 'no webspec.json'],
    ['broken', 'invalid JSON'],
    ['partial', 'a spec without sections'],
  ]) {
    it(`${what} gives the error block on both pages`, async () => {
      for (const path of [`${folder}/`, `${folder}/reservar.html`]) {
        const { page } = await open(path);
        await page.getByRole('heading', { name: 'Error cargando el sitio' }).waitFor();
        assert.deepEqual(await page.locator('body p').allTextContents(), [
          "Asegúrate de que 'webspec.json' existe en esta carpeta.",
        ]);
        assert.equal(await page.locator('#booking-form, #app').count(), 0, path);
      }
      assert.deepEqual(outside, []);
    });
  }
});

/** The export as the app makes it, run by Vite in Node on a fresh project database. */
async function exportLanding() {
  const vite = await createViteServer({
    root: ROOT,
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false },
    appType: 'custom',
  });
  try {
    await vite.ssrLoadModule('/web/test-setup.ts');
    const { openStore } = await vite.ssrLoadModule('/web/store/test-helpers.ts');
    const { exportSiteZip } = await vite.ssrLoadModule('/web/website/index.ts');
    const store = await openStore('p1');
    const now = Date.parse('2026-06-01T10:00:00Z');
    const sections = [
      {
        id: 'hero',
        type: 'hero',
        content: {
          title: 'Verano <Azul>',
          subtitle: 'Oferta Exclusiva por tiempo limitado. ¡No te lo pierdas!',
          bg_image: '',
          cta_text: 'Ver Oferta',
        },
      },
      {
        id: 'benefits',
        type: 'text_image',
        content: {
          title: '¿Por qué reservar con nosotros?',
          body: '✔ Mejor precio garantizado\n✔ Cancelación flexible\n✔ Atención directa 24/7',
        },
      },
      {
        id: 'coupon',
        type: 'text_image',
        content: { title: 'Tu Cupón de Descuento', body: 'Usa el código: PROMO-2026 al reservar.' },
      },
      {
        id: 'booking',
        type: 'booking_cta',
        content: { title: 'Reserva Ahora', bullets: ['Pago Seguro', 'Confirmación Inmediata'] },
      },
      {
        id: 'contact',
        type: 'contact',
        content: { title: 'Contáctanos', email: 'hola@varnelo.example', phone: '+34 600 000 000' },
      },
    ];
    await store.saveWebsite({
      id: 'landing-1',
      name: 'Landing: Verano <Azul>',
      subdomain: 'promo-email-k3x9',
      theme_config: JSON.stringify({ primary_color: '#F43F5E', font_family: 'Inter' }),
      seo_title: 'Verano <Azul>',
      seo_description: 'Oferta especial: Verano <Azul>. ¡Reserva ahora y ahorra!',
      booking_config: '{}',
      property_ids_json: '[]',
      sections_json: JSON.stringify(sections),
      created_at: now,
      updated_at: now,
    });
    return await exportSiteZip('landing-1', store);
  } finally {
    await vite.close();
  }
}

describe('an exported landing page', () => {
  it('unpacks with unzip and shows offline', async () => {
    const { filename, bytes } = await exportLanding();
    assert.equal(filename, 'promo-email-k3x9.zip');
    const zip = join(root, filename);
    writeFileSync(zip, bytes);
    const dir = join(root, 'landing');
    mkdirSync(dir);
    execFileSync('unzip', ['-q', zip, '-d', dir]);
    assert.deepEqual(readdirSync(dir).sort(), [
      'fonts',
      'index.html',
      'reservar.html',
      'reservar.js',
      'site.css',
      'site.js',
      'webspec.json',
    ]);
    assert.ok(statSync(join(dir, 'fonts/inter-latin-400-normal.woff2')).size > 10_000);
    assert.equal(JSON.parse(readFileSync(join(dir, 'webspec.json'), 'utf8')).name, 'Landing: Verano <Azul>');
    const { page, dialogs } = await open('landing/');
    await page.locator('#hero .hero-title').waitFor();
    assert.equal(await page.title(), 'Verano <Azul>');
    assert.equal(await page.locator('#hero .hero-title').textContent(), 'Verano <Azul>');
    assert.equal(await page.locator('#hero a.btn-primary').textContent(), 'Ver Oferta');
    assert.equal(await page.locator('#booking h2').textContent(), 'Reserva Ahora');
    // the theme's rose, darkened under the white text: the same hue, 4.5:1 or more
    const [r, g, b] = (
      await page.locator('#hero a.btn-primary').evaluate((a) => getComputedStyle(a).backgroundColor)
    )
      .match(/\d+/g)
      .map(Number);
    assert.ok(Math.abs(hue(r, g, b) - hue(244, 63, 94)) < 2, `hue of rgb(${r}, ${g}, ${b})`);
    assert.ok(1.05 / (luminance(r, g, b) + 0.05) >= 4.5, `contrast of white on rgb(${r}, ${g}, ${b})`);
    assert.equal(
      await page.evaluate(() => document.fonts.ready.then(() => document.fonts.check('700 16px Inter'))),
      true,
    );
    await page.screenshot({ path: join(SHOTS, 'site-landing-1280.png'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(SHOTS, 'site-landing-390.png'), fullPage: true });
    assert.deepEqual(dialogs, []);
    assert.deepEqual(outside, []);
  });
});

describe('the build', () => {
  it('holds no public worker key given in the environment', () => {
    const out = join(root, 'dist-with-key');
    const secret = 'pk_live_7f3c9a1e5b2d4f60';
    execFileSync('npx', ['vite', 'build', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
      cwd: ROOT,
      env: {
        ...process.env,
        VITE_PUBLIC_WORKER_ADMIN_KEY: secret,
        VITE_PUBLIC_WORKER_URL: 'https://worker.example',
        PUBLIC_WORKER_ADMIN_KEY: secret,
      },
      stdio: 'pipe',
    });
    const files = readdirSync(out, { recursive: true }).filter((f) => statSync(join(out, f)).isFile());
    assert.ok(files.length > 10);
    for (const f of files) assert.ok(!readFileSync(join(out, f)).includes(secret), f);
  });
});
