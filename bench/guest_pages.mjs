/* global window, document, HTMLInputElement */
// The guest pages in Chromium: the directory with 5,000 travellers and 20,000 bookings (route
// to the first rows drawn, one search keystroke), the registry with 300 apartments (route to units
// drawn), and the check-in desk from a chosen picture to the filled form. Figures only.
import { execFileSync } from 'node:child_process';
import { launch, serve } from '../tests/e2e/browser.mjs';
import { fillGuestSeason } from './guest-season.mjs';
import { median, timeToPaint } from './page-timing.mjs';

const server = await serve();

async function freshProject() {
  const browser = await launch();
  const { page } = await browser.newPage();
  page.setDefaultTimeout(300000);
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').waitFor();
  return { browser, page };
}

const type = (value) => () => {
  const el = document.querySelector('input[type="search"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};

try {
  {
    const { browser, page } = await freshProject();
    await fillGuestSeason(page);
    const route = await timeToPaint(
      page,
      () => (window.location.hash = '/travelers'),
      () =>
        document.querySelector('[data-testid="traveler-count"]')?.textContent === '5000 / 5000' &&
        document.querySelector('[data-testid="traveler-row"]'),
    );
    const keys = [];
    // the rows each search leaves, counted here as the page matches them
    const expected = (v) => {
      let n = 0;
      for (let i = 0; i < 5000; i++)
        if (`nombre${i} apellido ${i % 700}`.includes(v) || `${10000000 + i}x`.includes(v)) n++;
      return n;
    };
    for (const v of ['nombre12', '', 'apellido 5', '', '10000', '']) {
      const n = expected(v);
      const ms = await timeToPaint(
        page,
        new Function(`(${type.toString()})(${JSON.stringify(v)})();`),
        new Function(
          `return () => document.querySelector('[data-testid="traveler-count"]')?.textContent === '${n} / 5000' && (${n} === 0 || !!document.querySelector('[data-testid="traveler-row"]'))`,
        )(),
      );
      if (v) keys.push(ms);
    }
    console.log(
      `guests directory, 5000 travellers, 20000 bookings: route to rows drawn ${route.toFixed(0)} ms; search keystroke median ${median(keys).toFixed(0)} ms`,
    );
    await browser.close();
  }
  {
    const { browser, page } = await freshProject();
    await page.evaluate(async () => {
      const store = window.projectManager.getStore();
      for (let p = 0; p < 10; p++) await store.saveProperty({ id: `p${p}`, name: `Casa ${p}` });
      await store.transaction((tx) => {
        for (let a = 0; a < 300; a++)
          tx.executeWithParams('INSERT INTO apartments (id, property_id, name) VALUES (?, ?, ?)', [
            `a${a}`,
            `p${a % 10}`,
            `Apto ${a}`,
          ]);
        for (let a = 0; a < 300; a += 2)
          tx.executeWithParams(
            "INSERT INTO registry_units (id, apartment_id, estado_tramitacion) VALUES (?, ?, 'en_curso')",
            [`u${a}`, `a${a}`],
          );
      });
    });
    const route = await timeToPaint(
      page,
      () => (window.location.hash = '/registry'),
      () => document.querySelectorAll('[data-testid="registry-unit"]').length === 300,
    );
    console.log(
      `registry page, 300 apartments (150 stored units): route to units drawn ${route.toFixed(0)} ms`,
    );
    await browser.close();
  }
  {
    const { browser, page } = await freshProject();
    await page.evaluate(() => (window.location.hash = '/checkin-scan'));
    await page.getByRole('button', { name: 'Escaneo Manual' }).click();
    const zone = [
      'IDESPBAA000589599999999R<<<<<<',
      '8001014F3106028ESP<<<<<<<<<<<9',
      'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
    ];
    const png = execFileSync('convert', [
      ...['-background', 'white', '-fill', 'black', '-font', 'DejaVu-Sans-Mono', '-pointsize', '36'],
      ...['-gravity', 'center', '-size', '4000x2500', `label:${zone.join('\n')}`, 'png:-'],
    ]);
    const t0 = Date.now();
    await page
      .getByLabel('Foto del documento')
      .setInputFiles({ name: 'dni.png', mimeType: 'image/png', buffer: png });
    await page.waitForFunction(
      () =>
        document.querySelector('[data-scanning]') === null && document.querySelector('img[alt="Documento"]'),
    );
    const filled = await page.getByLabel('Documento', { exact: true }).inputValue();
    console.log(
      `check-in scan, 4000 x 2500 photo: file chosen to form filled ${Date.now() - t0} ms (document ${filled ? 'read' : 'not read'})`,
    );
    await browser.close();
  }
} finally {
  await server.close();
}
