/* global window, document */
// In Chromium: the pricing studio's next-month click to the painted grid of an apartment with
// a year of overrides, and the first paint of the properties page with 50 properties.
// Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { median, timeToPaint } from './page-timing.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const fmt = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${median(s).toFixed(0)} ms (min ${s[0].toFixed(0)}, max ${s.at(-1).toFixed(0)}, ${s.length} runs)`;
};

const server = await serve();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(async () => {
    const store = window.projectManager.getStore();
    for (let i = 0; i < 50; i++)
      await store.saveProperty({
        id: `bench-p${i}`,
        name: `Complejo ${i + 1}`,
        description: 'Frente al mar',
      });
    await store.saveApartment({ id: 'bench-apt', property_id: 'bench-p0', name: 'Loft A' });
    await store.savePricingDefaults('bench-apt', { basePrice: 90, defaultMinNights: 2 });
    const today = new Date();
    const rates = [];
    for (let d = 0; d < 365; d++) {
      const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() + d);
      const iso = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
      rates.push({ date: iso, price: 100 + (d % 30), minNights: 3 });
    }
    await store.upsertNightlyRatesBulk('bench-apt', rates);
    await window.projectManager.saveProject();
  });

  // properties page: first open after a fresh load of the app (its module not yet fetched)
  const firstPaint = [];
  for (let i = 0; i < RUNS; i++) {
    await page.goto(`${server.url}#/`);
    await page.locator('main [data-page="Dashboard"]').waitFor();
    firstPaint.push(
      await timeToPaint(
        page,
        () => (window.location.hash = '/properties'),
        () => document.querySelectorAll('[data-property]').length >= 51,
      ),
    );
  }
  console.log(`properties page with 51 properties, hash change to painted cards: ${fmt(firstPaint)}`);

  await page.evaluate(() => (window.location.hash = '/channel-manager'));
  await page.locator('button[data-apartment="bench-apt"]').click();
  await page.getByRole('tab', { name: 'Pricing Studio' }).click();
  await page.locator('[data-month-grid]').waitFor();
  const clicks = [];
  for (let i = 0; i < 11; i++) {
    clicks.push(
      await timeToPaint(
        page,
        () => {
          window.__benchMonth = document.querySelector('[data-month-grid]').getAttribute('data-month-grid');
          document.querySelector('button[aria-label="Mes siguiente"]').click();
        },
        () => {
          const grid = document.querySelector('[data-month-grid]');
          if (!grid || grid.getAttribute('data-month-grid') === window.__benchMonth) return false;
          // loaded: the month's last day carries its override (3n)
          const days = grid.querySelectorAll('[data-date]');
          return !!days[days.length - 1]?.querySelector('[data-min-stay]');
        },
      ),
    );
  }
  console.log(`pricing studio, next-month click to painted grid with a year of overrides: ${fmt(clicks)}`);
} finally {
  await browser.close();
  await server.close();
}
