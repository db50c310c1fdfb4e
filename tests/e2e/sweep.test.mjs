/* global window, document, CSSTransition, requestAnimationFrame */
// Every routed page of a demo business (one booking in conflict, a thread open in the Buzón, the
// booking form open) and the start screen, swept at 1280×800, at the window's 1080×720 and at
// 390×844 in one browser: axe-core finds no serious or critical violation, nothing scrolls
// sideways (also at 1024 and 1920 px wide), no text is cut by its card, no fixed or sticky
// control lies over a field or a button as the page opens or at any step down, and each page
// opens at its top.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startServer } from '../../scripts/serve-dist.mjs';
import { ROOT } from './browser.mjs';
import { SHOTS, browserForFile, inStore, servedForFile, until } from './pages.mjs';
import { AXE_OPTIONS, AXE_SOURCE, axeFindings, layoutFindings } from './sweep.mjs';

const server = servedForFile();
const browser = browserForFile({ width: 1280, height: 800 });

/** [hash, data-page, what to open once it is shown] */
const PAGES = [
  ['/', 'Dashboard'],
  // early, so that every page after it is seen with the builder's styles loaded
  ['/website-builder', 'WebsiteBuilder'],
  ['/calendar', 'Calendar'],
  ['/channel-manager', 'ChannelManager'],
  ['/comms', 'Communications', openThread],
  ['/properties', 'Properties'],
  ['/bookings', 'Bookings'],
  ['/bookings', 'Bookings', openBookingForm],
  ['/travelers', 'Travelers'],
  ['/travelers/@TRAVELER@', 'TravelerDetail'],
  ['/checkin-scan', 'CheckInScan'],
  ['/cleaning', 'CleaningPage'],
  ['/maintenance', 'MaintenancePage'],
  ['/marketing', 'Marketing'],
  ['/accounting', 'Accounting'],
  ['/registry', 'Registry'],
  ['/importers', 'Importers'],
  ['/email-bookings', 'EmailBookings'],
  ['/qa', 'QualityAssurance'],
  ['/backup', 'BackupVault'],
  ['/settings', 'Settings'],
  ['/diagnostics', 'Diagnostics'],
  ['/calendar/event/@BOOKING@', 'Calendar'],
];

const SIZES = [
  { width: 1280, height: 800, alsoWide: [1024, 1920] },
  // the window's own size
  { width: 1080, height: 720, alsoWide: [] },
  { width: 390, height: 844, alsoWide: [] },
];

async function openThread(page) {
  await page.locator('[data-testid="conversation-row"]').first().click();
  await page.locator('main textarea').first().waitFor();
}

async function openBookingForm(page) {
  await page.getByRole('button', { name: 'Añadir Reserva' }).click();
  await page.getByRole('dialog').waitFor();
}

let page;
let ids;

describe('the sweep', () => {
  before(async () => {
    ({ page } = await browser.newPage());
    await page.goto(`${server.url}?reset=true`);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    await page.goto(server.url);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  });

  after(async () => {
    await page?.close();
  });

  /** Two frames drawn and every colour transition ended (a menu entry fades when it changes). */
  const settle = () =>
    page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await Promise.all(
        document
          .getAnimations()
          .filter((a) => a instanceof CSSTransition)
          .map((a) => a.finished),
      );
    });

  /** Everything the sweep finds on the page as it is now, at the page's size. */
  async function sweep(wider = []) {
    await settle();
    const found = [];
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
    found.push(...(await page.evaluate(axeFindings, AXE_OPTIONS)));
    found.push(...(await page.evaluate(layoutFindings)));
    const size = page.viewportSize();
    for (const width of wider) {
      await page.setViewportSize({ width, height: size.height });
      await settle();
      found.push(...(await page.evaluate(layoutFindings)).map((p) => `at ${width}px: ${p}`));
    }
    if (wider.length) await page.setViewportSize(size);
    return found;
  }

  describe('the start screen', () => {
    for (const size of SIZES)
      it(`at ${size.width}×${size.height}`, async () => {
        await page.setViewportSize(size);
        assert.deepEqual(await sweep(size.alsoWide), []);
      });
  });

  describe('every routed page of a demo business', () => {
    before(async () => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.getByRole('button', { name: /^Ver Demo/ }).click();
      await page.locator('main [data-page="Dashboard"]').waitFor();
      ids = await inStore(page, async (store) => {
        const [booking] = await store.query(
          "SELECT id FROM bookings WHERE id LIKE 'bk_demo_%' AND status = 'confirmed' ORDER BY check_in LIMIT 1",
        );
        await store.executeWithParams('UPDATE bookings SET conflict_detected = 1 WHERE id = ?', [booking.id]);
        const [traveler] = await store.query('SELECT id FROM travelers ORDER BY id LIMIT 1');
        return { booking: booking.id, traveler: traveler.id };
      });
    });

    for (const size of SIZES)
      for (const [path, name, open] of PAGES) {
        const shown = open ? `${path} (${open.name})` : path;
        it(`${shown} at ${size.width}×${size.height}`, async () => {
          if (page.viewportSize().width !== size.width) await page.setViewportSize(size);
          const hash = path.replace('@TRAVELER@', ids.traveler).replace('@BOOKING@', ids.booking);
          if ((await page.evaluate(() => window.location.hash || '#/')) === `#${hash}`) {
            await page.evaluate(() => (window.location.hash = '#/settings'));
            await page.locator('main [data-page="Settings"]').waitFor();
          }
          // the page before is left at its end, so that the next one is seen to open at its top
          await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
          await page.evaluate((h) => (window.location.hash = h), hash);
          await page.locator(`main [data-page="${name}"]`).waitFor();
          await until(
            () =>
              page
                .locator('main .animate-spin')
                .count()
                .then((n) => n === 0),
            'the page loaded',
          );
          await settle();
          const top = await page.evaluate(() => window.scrollY);
          if (open) await open(page);
          const found = await sweep(size.alsoWide);
          if (top !== 0) found.push(`opened ${top}px below its top`);
          if (found.length)
            await page.screenshot({ path: join(SHOTS, `sweep-${name}-${size.width}.png`), fullPage: true });
          assert.deepEqual(found, []);
        });
      }
  });

  // The public site's two pages under each theme the product writes (the runtime's own, the
  // campaign landing pages' rose) and a pale colour a user may choose.
  describe('the public site', () => {
    const THEMES = { default: {}, landing: { primary_color: '#F43F5E' }, pale: { primary_color: '#FACC15' } };
    const spec = (theme) => ({
      name: 'Casa',
      seo: { title: 'Casa' },
      theme_config: { font_family: 'Inter', ...theme },
      sections: [
        {
          id: 'hero',
          type: 'hero',
          content: { title: 'Casa del Sol', subtitle: 'Frente al mar', cta_text: 'Reservar' },
        },
        { id: 'pisos', type: 'properties', content: { title: 'Nuestros pisos' } },
        { id: 'cta', type: 'booking_cta', content: { title: 'Reserva Ahora' } },
        { id: 'why', type: 'text_image', content: { title: 'Por qué', body: 'Luz y mar' } },
        {
          id: 'contacto',
          type: 'contact',
          content: { email: 'hola@casa.example', phone: '+34 600', address: 'Calle Mar 1' },
        },
      ],
    });
    let root;
    let site;
    before(async () => {
      root = mkdtempSync(join(tmpdir(), 'varnelo-sweep-site-'));
      for (const [name, theme] of Object.entries(THEMES)) {
        cpSync(join(ROOT, 'site-runtime'), join(root, name), { recursive: true });
        writeFileSync(join(root, name, 'webspec.json'), JSON.stringify(spec(theme)));
      }
      site = await startServer({ root, port: 0 });
    });
    after(async () => {
      await new Promise((r) => site?.server.close(r));
      rmSync(root, { recursive: true, force: true });
    });

    for (const size of SIZES)
      for (const name of Object.keys(THEMES))
        it(`the ${name} theme at ${size.width}×${size.height}`, async () => {
          await page.setViewportSize(size);
          const found = [];
          await page.goto(`${site.url}${name}/index.html`);
          await page.locator('#hero .hero-title').waitFor();
          found.push(...(await sweep(size.alsoWide)).map((f) => `index: ${f}`));
          await page.goto(`${site.url}${name}/reservar.html`);
          await page.locator('#check-in').fill('2026-05-01');
          await page.locator('#check-out').fill('2026-05-04');
          await page.locator('#total-price').filter({ hasText: '300€' }).waitFor();
          found.push(...(await sweep(size.alsoWide)).map((f) => `reservar: ${f}`));
          assert.deepEqual(found, []);
        });
  });
});
