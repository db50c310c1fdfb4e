/* global window, document, requestAnimationFrame, MutationObserver */
// In Chromium, the sync of one large feed from the channel manager page, as a user starts it
// with "Sincronizar": the feed of 50,000 events beside 5,000 own bookings, and the feed of
// 50,000 distinct stays (BENCH_FEED_PAGE_SIZE changes the size). Each run: the sync's time,
// the longest task the page ran meanwhile (long-task observer), the bookings stored and what
// the connection card says at the end. Figures only.
// Alone: node bench/channel_feed_page.mjs (after npm run build).
import { launch, serve } from '../tests/e2e/browser.mjs';
import { go, inStore, openProject } from '../tests/e2e/pages.mjs';
import { startChannelWorkerStub } from '../tests/lib/channel-worker-stub.mjs';
import { FEED_SHAPES, channelFeed, seedFeedApartment } from './channel-feeds.mjs';

const SIZE = Number(process.env.BENCH_FEED_PAGE_SIZE ?? 50_000);
const SHAPES = (process.env.BENCH_FEED_PAGE_SHAPES ?? FEED_SHAPES.join(',')).split(',');
const line = (text) => process.stdout.write(`page ${text}\n`);

const server = await serve();
const stub = await startChannelWorkerStub();
const browser = await launch();
try {
  for (const shape of SHAPES) {
    stub.setFeed(shape, channelFeed(SIZE, shape));
    const { page } = await openProject(browser, server, { realClock: true });
    await inStore(page, seedFeedApartment, {
      url: stub.feedUrl(shape),
      own: shape === 'blocks' ? 5000 : 0,
    });
    await go(page, '/channel-manager', 'ChannelManager');
    await page.locator('[data-apartment="apt-big"]').click();
    const sync = page.getByRole('button', { name: 'Sincronizar', exact: true });
    await sync.waitFor();
    await page.evaluate(() => {
      window.__tasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__tasks.push(e.duration);
      }).observe({ type: 'longtask' });
      // the sync ends when "Sincronizar" is enabled again (a feed done within a second never
      // shows its progress bar)
      const button = [...document.querySelectorAll('button')].find(
        (b) => b.textContent.trim() === 'Sincronizar' && !b.disabled,
      );
      new MutationObserver(() => {
        if (button.disabled) window.__started = true;
        else if (window.__started) window.__t1 ??= performance.now();
      }).observe(button, { attributes: true, attributeFilter: ['disabled'] });
      window.__t0 = performance.now();
    });
    await sync.click();
    await page.waitForFunction(() => window.__t1 !== undefined, null, { timeout: 3_600_000, polling: 100 });
    const ms = await page.evaluate(() => window.__t1 - window.__t0);
    // a frame after the end, so the observer has reported the last tasks
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const tasks = await page.evaluate(() => window.__tasks);
    const stored = await inStore(
      page,
      async (store) =>
        (
          await store.query(
            "SELECT COUNT(*) AS n FROM bookings WHERE apartment_id = 'apt-big' AND external_ref IS NOT NULL",
          )
        )[0].n,
    );
    // then the page reads its lists again: the card leaves what it said while the sync ran
    // ("Pendiente" before, "Sincronización incompleta" meanwhile) for what the sync stored
    const last = await inStore(
      page,
      async (store) => (await store.getChannelConnections()).find((c) => c.id === 'c-big')?.last_status,
    );
    const cardTone = '[data-connection="c-big"] [data-status]';
    await page.waitForFunction(
      ([selector, incomplete]) => {
        const tone = document.querySelector(selector)?.getAttribute('data-status');
        return tone && tone !== 'pending' && (incomplete || tone !== 'incomplete');
      },
      [cardTone, last === 'INCOMPLETE'],
      { timeout: 600_000 },
    );
    const card = await page.locator(`${cardTone} > span`).first().textContent();
    line(
      `sync in Chromium, feed of ${SIZE.toLocaleString('en')} events (${shape}): ${(ms / 1000).toFixed(1)} s, ` +
        `longest task ${Math.max(0, ...tasks).toFixed(0)} ms (goal ≤ 200), tasks over 200 ms ${tasks.filter((d) => d > 200).length}; ` +
        `${String(stored)} feed bookings stored; the card says "${String(card).trim()}"`,
    );
    await page.close();
  }
} finally {
  await browser.close();
  await stub.close();
  await server.close();
}
