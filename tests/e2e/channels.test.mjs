/* global window, document, getComputedStyle, MutationObserver */
// The channel pieces in a real browser: the standalone viewer and the test feeds served with
// the app, and the iCal debug console behind the menu's debug entry.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserForFile, openProject, servedForFile, SHOTS } from './pages.mjs';

const server = servedForFile();
const browser = browserForFile();

const alertBorder = (page) =>
  page.evaluate(() => {
    const s = getComputedStyle(document.querySelector('.legacy-alert'));
    return `${s.borderTopWidth} ${s.borderTopStyle} ${s.borderTopColor}`;
  });

describe('the standalone viewer', () => {
  it('shows the legacy view, its links and its amber alert; "#legacy" turns the alert red', async () => {
    const { page, problems } = await browser.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.goto(`${server.url}apps/channel_manager.html`);
    assert.equal(await page.title(), 'Channel Manager Legacy View');
    await page.getByRole('heading', { name: 'Channel Manager (Legacy)' }).waitFor();
    assert.equal(await alertBorder(page), '1px solid rgb(252, 211, 77)');
    const links = await page
      .locator('a')
      .evaluateAll((as) => as.map((a) => [a.textContent.trim(), a.getAttribute('href'), a.target]));
    assert.deepEqual(links, [
      ['Ir al Channel Manager Nuevo', '/#/channel-manager', ''],
      ['Ver iCal Raw', '/mock_airbnb.ics', '_blank'],
      ['Ver iCal Raw', '/mock_booking.ics', '_blank'],
    ]);
    assert.ok(lines.includes('Legacy Channel Manager Loaded'));
    await page.screenshot({ path: join(SHOTS, 'channel-viewer.png'), fullPage: true });

    // a fragment change alone loads nothing: open the page afresh with it
    await page.goto('about:blank');
    await page.goto(`${server.url}apps/channel_manager.html#legacy`);
    await page.waitForFunction(() => document.querySelector('.legacy-alert').style.border !== '');
    assert.equal(await alertBorder(page), '2px solid rgb(239, 68, 68)');

    // the flash on a click, recorded as it happens (a loaded machine may pass its 200 ms)
    await page.evaluate(() => {
      const info = document.querySelector('.legacy-info');
      window.flashes = [];
      new MutationObserver(() => window.flashes.push(info.style.background)).observe(info, {
        attributes: true,
        attributeFilter: ['style'],
      });
    });
    await page.locator('.legacy-info').click();
    await page.waitForFunction(() => window.flashes.length >= 2);
    assert.deepEqual(await page.evaluate(() => window.flashes), ['rgb(238, 242, 255)', 'rgb(248, 250, 252)']);
    assert.deepEqual(problems, []);
  });

  it('serves the four test feeds as calendars and leads to the app', async () => {
    const { page } = await browser.newPage();
    await page.goto(`${server.url}apps/channel_manager.html`);
    const feeds = await page.evaluate(async () =>
      Promise.all(
        ['/mock_airbnb.ics', '/mock_booking.ics', '/fixtures/mock_verbo.ics', '/fixtures/mock_vrbo.ics'].map(
          async (p) => {
            const res = await fetch(p);
            const text = await res.text();
            return [res.status, res.headers.get('content-type'), text.startsWith('BEGIN:VCALENDAR')];
          },
        ),
      ),
    );
    for (const f of feeds) assert.deepEqual(f, [200, 'text/calendar; charset=utf-8', true]);
    await page.getByRole('link', { name: 'Ir al Channel Manager Nuevo' }).click();
    await page.waitForURL((u) => u.pathname === '/' && u.hash === '#/channel-manager');
  });
});

describe('the iCal debug console', () => {
  it('is in the menu only with ?debug=1 and opens from there', async () => {
    const { page, problems } = await openProject(browser, server);
    const entry = page.getByRole('button', { name: 'DEBUG ICAL' });
    assert.equal(await entry.count(), 0);
    await page.evaluate(() => {
      localStorage.setItem(
        'varnelo_ical_debug_logs',
        JSON.stringify([
          {
            timestamp: Date.now(),
            level: 'WARN',
            step: 'PARSE',
            message: 'Event skipped: missing dates. UID: x',
          },
        ]),
      );
    });
    await page.reload();
    await page.locator('main [data-page]').waitFor();
    await page.evaluate(() => (window.location.hash = '#/?debug=1'));
    await entry.first().click();
    const dialog = page.getByRole('dialog', { name: 'iCal Debug Console' });
    await dialog.waitFor();
    await dialog.getByText('Event skipped: missing dates. UID: x').waitFor();
    await dialog.getByText('1 entradas en buffer').waitFor();
    await page.screenshot({ path: join(SHOTS, 'ical-debug-console.png') });
    await dialog.getByRole('button', { name: 'Cerrar' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });
});
