/* global window, document, getComputedStyle */
// The web application in a real browser: start screen, project library, layout and routes,
// reset and rescue, the fatal overlay of a broken boot, stray errors after mount.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DIST, launch, serve } from './browser.mjs';
import { servedForFile, SHOTS } from './pages.mjs';

// Every route of the table, with its parameters filled in, and where it must end up.
const ROUTES = [
  ['/', '/'],
  ['/calendar', '/calendar'],
  ['/calendario', '/calendar'],
  ['/properties', '/properties'],
  ['/travelers', '/travelers'],
  ['/travelers/t1', '/travelers/t1'],
  ['/checkin-scan', '/checkin-scan'],
  ['/checkins', '/checkin-scan'],
  ['/bookings', '/bookings'],
  ['/bookings/abc', '/bookings/abc'],
  ['/marketing', '/marketing'],
  ['/cleaning', '/cleaning'],
  ['/limpiezas', '/cleaning'],
  ['/maintenance', '/maintenance'],
  ['/accounting', '/accounting'],
  ['/registry', '/registry'],
  ['/email-bookings', '/email-bookings'],
  ['/website-builder', '/website-builder'],
  ['/settings', '/settings'],
  ['/comms', '/comms'],
  ['/buzon', '/comms'],
  ['/channel-manager', '/channel-manager'],
  ['/importers', '/importers'],
  ['/qa', '/qa'],
  ['/diagnostics', '/diagnostics'],
  ['/backup', '/backup'],
  ['/calendar/event/abc', '/calendar/event/abc'],
  ['/nope', '/'],
];

const hashPath = (page) => page.evaluate(() => window.location.hash.replace(/^#/, '').split('?')[0] || '/');
const sidebar = (page) => page.locator('aside');

const server = servedForFile();

describe('first run to layout and back', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  it('creates a project from the start screen, shows every route, and continues it after a reload', async () => {
    const { page, problems } = await browser.newPage();
    await page.goto(server.url);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'es', 'the page is Spanish');
    assert.equal(
      await page.getByText('Continuar Proyecto').count(),
      0,
      'a first run has nothing to continue',
    );
    await page.screenshot({ path: join(SHOTS, 'start-1280.png') });

    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await sidebar(page).getByRole('link', { name: 'Dashboard' }).waitFor();
    const id = await page.evaluate(() => localStorage.getItem('active_project_id'));
    assert.match(id, /^proj_\d+$/);
    assert.ok(await sidebar(page).getByText('Proyecto Vacío').isVisible());
    await page.locator('main [data-page]').waitFor();
    await page.screenshot({ path: join(SHOTS, 'layout-1280.png') });

    for (const [path, landing] of ROUTES) {
      await page.evaluate((p) => {
        window.location.hash = p;
      }, path);
      await page.waitForFunction(
        (want) => (window.location.hash.replace(/^#/, '').split('?')[0] || '/') === want,
        landing,
      );
      await page.locator('main [data-page]').waitFor();
      assert.equal(await page.locator('#varnelo-fatal-error').count(), 0, `overlay on ${path}`);
      assert.ok(await sidebar(page).isVisible(), `layout on ${path}`);
    }
    // A page taller than the window scrolls under a sidebar that stays in place.
    await page.evaluate(() => (window.location.hash = '/backup'));
    await page.locator('main [data-page]').waitFor();
    await page.evaluate(() => {
      document.querySelector('main').style.minHeight = '3000px';
      window.scrollTo(0, 1200);
    });
    assert.ok((await page.evaluate(() => window.scrollY)) > 0, 'the document scrolls');
    const top = await sidebar(page).evaluate((el) => el.getBoundingClientRect().top);
    assert.equal(top, 0, 'the sidebar stays at the top of the window');
    await page.evaluate(() => {
      document.querySelector('main').style.minHeight = '';
      window.scrollTo(0, 0);
    });

    // /bookings/42 marks "Reservas" active, and only it
    await page.evaluate(() => (window.location.hash = '/bookings/42'));
    await page.locator('main [data-page="Bookings"]').waitFor();
    assert.deepEqual(await sidebar(page).locator('a[aria-current="page"]').allInnerTexts(), ['Reservas']);

    await page.reload();
    await sidebar(page).getByRole('link', { name: 'Dashboard' }).waitFor();
    assert.equal(
      await page.evaluate(() => localStorage.getItem('active_project_id')),
      id,
      'the reload reopens it',
    );

    // back to the start screen: the project is listed to continue
    await page.getByRole('button', { name: 'Cerrar Sesión' }).click();
    const cont = page.getByRole('button', { name: /Continuar Proyecto/ });
    await cont.waitFor();
    await cont.click();
    await sidebar(page).getByRole('link', { name: 'Dashboard' }).waitFor();
    assert.equal(
      await page.evaluate(() => localStorage.getItem('active_project_id')),
      id,
      'the same project is back',
    );
    assert.deepEqual(problems, []);
  });

  it('?reset=true closes the project and ends on / with the start screen, also from #/rescue', async () => {
    for (const hash of ['#/backup', '#/rescue']) {
      const { page } = await browser.newPage();
      await page.goto(`${server.url}?reset=true${hash}`);
      await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
      assert.equal(new URL(page.url()).pathname, '/');
      assert.equal(new URL(page.url()).search, '');
      assert.equal(new URL(page.url()).hash, '');
      assert.equal(await page.evaluate(() => localStorage.getItem('active_project_id')), null);
      // the next reload starts normally: nothing failed, so no rescue screen
      await page.reload();
      await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
      assert.equal(await page.getByText('Modo Rescate').count(), 0);
    }
  });

  it('#/rescue shows the rescue screen without opening anything; #/rescue/ does not', async () => {
    const { page } = await browser.newPage();
    await page.goto(`${server.url}#/rescue`);
    await page.getByRole('heading', { name: 'Modo Rescate' }).waitFor();
    for (const title of ['Crear Vacío', 'Restaurar Backup', 'Reintentar', 'Reset Local']) {
      assert.ok(await page.getByText(title, { exact: true }).isVisible(), title);
    }
    await page.goto('about:blank');
    await page.goto(`${server.url}#/rescue/`);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  });

  it('Crear Vacío on the rescue screen opens a new project after the reload', async () => {
    const { page } = await browser.newPage();
    await page.goto(`${server.url}#/rescue`);
    await page.getByText('Crear Vacío').click();
    await sidebar(page).getByRole('link', { name: 'Dashboard' }).waitFor();
  });
});

describe('backup vault and project switcher', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  it('the vault opens at the top of the page and its log scrolls in its own box', async () => {
    const { page, problems } = await browser.newPage();
    await page.goto(server.url);
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await sidebar(page).getByRole('link', { name: 'Dashboard' }).waitFor();
    await page.evaluate(() => (window.location.hash = '/backup'));
    await page.locator('main [data-page="BackupVault"]').waitFor();
    await page.waitForTimeout(600);
    const opened = await page.evaluate(() => ({
      y: window.scrollY,
      taller: document.documentElement.scrollHeight > window.innerHeight,
    }));
    assert.deepEqual(opened, { y: 0, taller: true }, 'a page taller than the window, shown from its top');

    const box = page.getByTestId('vault-log');
    await box.evaluate((el) => (el.style.maxHeight = '2.5rem'));
    await page.getByRole('button', { name: 'Descargar Backup' }).click();
    await box.getByText('Export generado', { exact: false }).waitFor();
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-testid="vault-log"]');
      return el.scrollTop > 0 && el.scrollHeight - el.clientHeight - el.scrollTop < 2;
    });
    assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page did not move');
    await box.evaluate((el) => (el.style.maxHeight = ''));
    await page.screenshot({ path: join(SHOTS, 'vault-1280.png') });
    assert.deepEqual(problems, []);
  });
});

describe('dates follow the browser locale on every screen', () => {
  // The day in Madrid (the browser's zone) as [day, month, year] numbers.
  const madridDay = (when) =>
    new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Madrid' }).format(when).split('-').reverse();
  const two = (n) => n.padStart(2, '0');
  const LOCALES = [
    // the version badge writes its stamp in Spanish whatever the browser's language
    ['en-US', ([d, m, y]) => ({ day: `${+m}/${+d}/${y}`, stamp: `${two(d)}/${two(m)}/${y.slice(2)}` })],
    ['es-ES', ([d, m, y]) => ({ day: `${+d}/${+m}/${y}`, stamp: `${two(d)}/${two(m)}/${y.slice(2)}` })],
  ];

  for (const [locale, write] of LOCALES) {
    it(`${locale}: build day, version badge and project library agree`, async () => {
      const browser = await launch({ locale });
      try {
        const { page } = await browser.newPage();
        const { build_date: built } = await (await fetch(`${server.url}version.json`)).json();
        const build = write(madridDay(new Date(built)));
        await page.goto(server.url);
        await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
        assert.ok(await page.getByText(`Build ${build.day}`).isVisible(), `start screen: Build ${build.day}`);

        await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
        const badge = await sidebar(page).getByText(/^v\d/).textContent();
        assert.ok(badge.includes(`• ${build.stamp}`), `badge "${badge}" has ${build.stamp}`);
        await sidebar(page)
          .getByRole('button', { name: /PROYECTO/ })
          .click();
        const today = write(madridDay(new Date()));
        await page.getByRole('dialog').getByText(today.day, { exact: true }).waitFor();
        if (locale === 'es-ES') await page.screenshot({ path: join(SHOTS, 'switcher-1280.png') });
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached' });
      } finally {
        await browser.close();
      }
    });
  }
});

describe('errors', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  it('a stray rejection after mount is a toast; the app stays', async () => {
    const { page } = await browser.newPage();
    await page.goto(server.url);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    await page.evaluate(() => {
      void Promise.reject(new Error('late <i>failure</i>'));
    });
    await page.getByText('Ha ocurrido un error. Revisa logs.').waitFor();
    assert.ok(await page.getByText('late <i>failure</i>').isVisible(), 'the message is shown as text');
    assert.equal(await page.locator('#varnelo-fatal-error').count(), 0);
    assert.ok(await page.getByRole('heading', { name: 'Bienvenido' }).isVisible());
  });

  it('a toast asked for before the toasts library has arrived is shown once it has', async () => {
    const { page } = await browser.newPage();
    // the library's chunk is held back until the toast has been asked for
    let release;
    const held = new Promise((resolve) => {
      page.route('**/assets/*.js', async (route) => {
        const response = await route.fetch();
        const body = await response.text();
        if (!body.includes('data-sonner-toaster')) return route.fulfill({ response, body });
        release = () => route.fulfill({ response, body });
        resolve();
      });
    });
    await page.goto(server.url);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    await page.evaluate(() => {
      void Promise.reject(new Error('early failure'));
    });
    await held;
    assert.equal(await page.locator('[data-sonner-toast]').count(), 0);
    release();
    await page.getByText('Ha ocurrido un error. Revisa logs.').waitFor();
    assert.ok(await page.getByText('early failure').isVisible());
    await page.unroute('**/assets/*.js');
  });

  it('a newer /version.json announces itself; an older one too', async () => {
    for (const version of ['9.9.9', '1.9.0']) {
      const { page } = await browser.newPage();
      await page.route('**/version.json*', (route) =>
        route.fulfill({
          contentType: 'application/json',
          body: JSON.stringify({ version, build_date: 'x' }),
        }),
      );
      await page.goto(server.url);
      await page.getByText('Nueva versión disponible').waitFor();
      assert.ok(
        await page.getByText(`Se ha detectado la versión ${version}. Recarga para actualizar.`).isVisible(),
      );
      await page.unroute('**/version.json*');
    }
  });

  it('a page module that cannot be fetched reloads once, then shows the rescue screen', async () => {
    const { page } = await browser.newPage();
    await page.goto(server.url);
    await page.evaluate(() => localStorage.setItem('page-has-been-force-refreshed', 'false'));
    await page.route('**/assets/Dashboard-*.js', (route) => route.abort());
    let loads = 0;
    page.on('load', () => loads++);
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await page.getByRole('heading', { name: 'Modo Rescate' }).waitFor({ timeout: 120_000 });
    assert.equal(loads, 1, 'exactly one forced reload');
    assert.equal(await page.evaluate(() => localStorage.getItem('page-has-been-force-refreshed')), 'true');
    assert.ok(await page.getByText('Error Técnico:').isVisible());
    await page.unroute('**/assets/Dashboard-*.js');
  });
});

describe('a broken boot', () => {
  let broken;
  let brokenServer;
  let browser;
  before(async () => {
    broken = mkdtempSync(join(tmpdir(), 'varnelo-broken-'));
    cpSync(DIST, broken, { recursive: true });
    const html = readFileSync(join(broken, 'index.html'), 'utf8');
    const main = readdirSync(join(broken, 'assets')).find((f) => /^index-.*\.js$/.test(f));
    assert.ok(main, 'the built core module');
    writeFileSync(
      join(broken, 'assets', 'broken.js'),
      "void Promise.reject({});\nsetTimeout(() => { throw new Error('second'); }, 50);\nthrow new Error('Módulo <b>roto</b>');\n",
    );
    writeFileSync(join(broken, 'index.html'), html.replace(`./assets/${main}`, './assets/broken.js'));
    brokenServer = await serve(broken);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await brokenServer?.close();
    rmSync(broken, { recursive: true, force: true });
  });

  it('shows one fatal overlay with the message as text, and Reset Local clears the active project', async () => {
    const { page } = await browser.newPage();
    await page.goto(brokenServer.url);
    const overlay = page.locator('#varnelo-fatal-error');
    await overlay.waitFor();
    await page.waitForTimeout(200);
    assert.equal(await overlay.count(), 1);
    const text = await overlay.textContent();
    assert.match(text, /Error de Carga/);
    assert.match(text, /Módulo <b>roto<\/b>/);
    assert.match(text, /Ha ocurrido un error crítico que impide iniciar la aplicación en este navegador\./);
    assert.match(text, /Detalles técnicos/);
    assert.match(text, /UA: /);
    assert.equal(await overlay.locator('b').count(), 0, 'no markup from the message');
    assert.doesNotMatch(text, /second/, 'a later error leaves the overlay as it was');

    await page.evaluate(() => {
      localStorage.setItem('active_project_id', 'p');
      localStorage.setItem('active_project_mode', 'real');
    });
    await overlay.getByRole('button', { name: 'Reset Local' }).click();
    await overlay.waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('active_project_id')), null);
  });

  it('names the rejection without a message "Promesa rechazada" with no stack', async () => {
    const { page } = await browser.newPage();
    await page.addInitScript(() => {
      // hide the module's throw from the overlay, so the rejection raises it
      window.addEventListener('error', (e) => e.stopImmediatePropagation(), true);
    });
    await page.goto(brokenServer.url);
    const overlay = page.locator('#varnelo-fatal-error');
    await overlay.waitFor();
    const text = await overlay.textContent();
    assert.match(text, /Error asíncrono/);
    assert.match(text, /Promesa rechazada/);
    assert.match(text, /No stack trace available/);
  });
});

describe('narrow windows', () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 390, height: 844 });
  });
  after(async () => {
    await browser?.close();
  });

  it('start screen and layout at 390 px: top bar, drawer with the menu', async () => {
    const { page, problems } = await browser.newPage();
    await page.goto(server.url);
    await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
    await page.screenshot({ path: join(SHOTS, 'start-390.png'), fullPage: true });
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await page.getByRole('button', { name: 'Menú' }).waitFor();
    await page.locator('main [data-page]').waitFor();
    assert.equal(await sidebar(page).isVisible(), false);
    // the top bar blurs what scrolls under it (the plain property, which Chromium reads)
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.querySelector('header')).backdropFilter),
      'blur(12px)',
    );
    await page.screenshot({ path: join(SHOTS, 'layout-390.png') });
    await page.getByRole('button', { name: 'Menú' }).click();
    await page.getByRole('link', { name: 'Contabilidad' }).waitFor();
    await page.screenshot({ path: join(SHOTS, 'drawer-390.png') });
    await page.getByRole('link', { name: 'Contabilidad' }).click();
    await page.locator('main [data-page="Accounting"]').waitFor();
    assert.equal(await page.getByRole('link', { name: 'Contabilidad' }).count(), 0, 'the drawer closed');
    assert.equal(await hashPath(page), '/accounting');
    assert.deepEqual(problems, []);
  });
});

describe('visits that change nothing', () => {
  let browser;
  before(async () => {
    browser = await launch({ width: 1280, height: 800 });
    // no simulated guest writes in while the Buzón is open
    await browser.context.addInitScript(() => {
      Math.random = () => 0.5;
    });
  });
  after(async () => {
    await browser?.close();
  });

  it('the site builder, its preview and the Buzón leave a saved demo saved', async () => {
    {
      const { page, problems } = await browser.newPage();
      await page.goto(`${server.url}?reset=true`);
      await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
      await page.goto(server.url);
      await page.getByRole('button', { name: /^Ver Demo/ }).click();
      await page.locator('main [data-page="Dashboard"]').waitFor();
      // every write queued so far has run, and the project is saved
      const settled = () =>
        page.evaluate(async () => {
          await window.projectManager.getStore().queryInTurns('SELECT 1');
          return window.projectManager.getSaveStatus();
        });
      await page.evaluate(() => window.projectManager.saveProject());
      assert.equal(await settled(), 'saved');
      const visits = [
        ['/website-builder', 'WebsiteBuilder', 'Ver web'],
        ['/comms', 'Communications', null],
      ];
      for (const [hash, name, preview] of visits) {
        await page.evaluate((h) => (window.location.hash = h), hash);
        await page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached' });
        if (preview) {
          await page.getByRole('button', { name: preview }).click();
          await page
            .getByRole('dialog', { name: 'Vista Previa Real' })
            .getByText('Live', { exact: true })
            .waitFor();
          await page.getByRole('button', { name: 'Cerrar vista previa' }).click();
        } else {
          await page.locator('[data-testid="conversation-row"]').first().waitFor();
        }
        assert.equal(await settled(), 'saved', `after visiting ${hash}`);
        assert.equal(await page.getByTestId('save-badge').first().getAttribute('data-state'), 'saved');
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });
});
