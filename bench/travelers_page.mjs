/* global window, document */
// The Travelers page over a season: 5,000 travellers, 20,000 bookings and 20,000 stays. For each
// built app given (this one's dist/ first, then ANCHOR_DIST when set, e.g. a build of main), the
// route to the first rows drawn (first visit, then again), a data-changed signal until the page has read again, and the
// longest task in each. Figures only; with an anchor the ratios are printed too.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { fillGuestSeason } from './guest-season.mjs';
import { timeToPaintWithLongestTask } from './page-timing.mjs';

async function measure(root) {
  const server = await serve(root);
  const browser = await launch();
  try {
    const { page } = await browser.newPage();
    page.setDefaultTimeout(300000);
    await page.goto(server.url);
    await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
    await page.locator('aside').waitFor();
    await fillGuestSeason(page, { stays: true });
    const run = (start, done) => timeToPaintWithLongestTask(page, start, done);
    const route = await run(
      () => (window.location.hash = '/travelers'),
      () =>
        document.querySelector('[data-testid="traveler-count"]')?.textContent === '5000 / 5000' &&
        document.querySelector('[data-testid="traveler-row"]'),
    );
    // away and back: the page's module is loaded by now, so this is its own reads and drawing
    await page.evaluate(() => (window.location.hash = '/'));
    await page.waitForFunction(() => !document.querySelector('[data-page="Travelers"]'));
    const again = await run(
      () => (window.location.hash = '/travelers'),
      () =>
        document.querySelector('[data-testid="traveler-count"]')?.textContent === '5000 / 5000' &&
        document.querySelector('[data-testid="traveler-row"]'),
    );
    // a new traveller and its signal: the page has read again once the counter says so
    const refresh = await run(
      () =>
        window.projectManager
          .getStore()
          .saveTraveler({ id: 'new', nombre: 'Nuevo' })
          .then(() =>
            window.dispatchEvent(
              new CustomEvent('varnelo:data-changed', { detail: { entity: 'travelers' } }),
            ),
          ),
      () => document.querySelector('[data-testid="traveler-count"]')?.textContent === '5001 / 5001',
    );
    const history = await run(
      () =>
        [...document.querySelectorAll('button')]
          .find((b) => b.textContent?.trim() === 'Historial Global')
          .click(),
      () => document.querySelector('[data-testid="stay-row"]'),
    );
    return { route, again, refresh, history };
  } finally {
    await browser.close();
    await server.close();
  }
}

const fmt = (r) => `${r.ms.toFixed(0)} ms (longest task ${r.longest.toFixed(0)} ms)`;
const roots = [['this build', undefined]];
if (process.env.ANCHOR_DIST) roots.push(['anchor', process.env.ANCHOR_DIST]);
const results = [];
for (const [name, root] of roots) {
  const r = await measure(root);
  results.push(r);
  console.log(
    `travelers page, 5000 travellers, 20000 bookings, 20000 stays, ${name}: route to rows ${fmt(r.route)}; again ${fmt(r.again)}; data-changed to counter ${fmt(r.refresh)}; history tab ${fmt(r.history)}`,
  );
}
if (results.length === 2) {
  const [mine, anchor] = results;
  const ratio = (k) =>
    `${(mine[k].ms / anchor[k].ms).toFixed(2)} (longest task ${(mine[k].longest / anchor[k].longest).toFixed(2)})`;
  console.log(
    `travelers page ratios this build / anchor: route ${ratio('route')}; again ${ratio('again')}; data-changed ${ratio('refresh')}; history ${ratio('history')}`,
  );
}
