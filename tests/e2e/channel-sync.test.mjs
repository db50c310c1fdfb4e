/* global window */
// The channel sync as the app wires it: the scheduler's hourly pass turns a feed's cached
// events into bookings.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launch, serve } from './browser.mjs';
import { go, inStore, openProject, until } from './pages.mjs';

const SHOTS = process.env.RESULTS_DIR
  ? join(process.env.RESULTS_DIR, 'e2e-screens')
  : join(tmpdir(), 'varnelo-e2e-screens');
mkdirSync(SHOTS, { recursive: true });

let server;
let browser;
before(async () => {
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe('channel sync in the app', () => {
  it('the hourly pass books a feed event, which the calendar shows', async () => {
    const { page, problems } = await openProject(browser, server);
    const feedEvent = (id, guest, start_date, end_date, description) =>
      inStore(
        page,
        async (store, e) =>
          store.saveCalendarEvent({
            id: `ev-${e.id}`,
            connection_id: 'c-e2e',
            external_uid: `${e.id}@airbnb.test`,
            ical_uid: `${e.id}@airbnb.test`,
            apartment_id: 'apt-e2e',
            start_date: e.start_date,
            end_date: e.end_date,
            status: 'confirmed',
            summary: `${e.guest} (Airbnb)`,
            description: e.description,
            event_kind: 'BOOKING',
            project_id: store.getProjectScopeId(),
          }),
        { id, guest, start_date, end_date, description },
      );
    const booked = (ref) =>
      inStore(
        page,
        async (store, r) =>
          (await store.getBookings())
            .filter((b) => b.external_ref === r)
            .map((b) => [b.guest_name, b.total_price, b.status, b.source]),
        ref,
      );
    // Hours pass until `ref` is booked: a pass asked for while one runs joins it.
    const hoursUntilBooked = (ref, what) =>
      until(async () => {
        if ((await booked(ref)).length > 0) return true;
        await page.clock.fastForward(3_600_000);
        return false;
      }, what);

    await inStore(page, async (store) => {
      await store.saveProperty({ id: 'prop-e2e', name: 'Casa Mar' });
      await store.saveApartment({ id: 'apt-e2e', property_id: 'prop-e2e', name: 'Ático Sol' });
      await store.saveChannelConnection({
        id: 'c-e2e',
        apartment_id: 'apt-e2e',
        channel_name: 'AIRBNB',
        ical_url: 'mock://e2e',
        enabled: true,
      });
    });
    // The scheduler starts once the first page has settled, and its first pass may come before
    // or after the feed: a first event is booked by whichever pass comes, so the scheduler runs.
    await feedEvent('e2e-0', 'Pablo Ruiz', '2026-03-10', '2026-03-12', 'Total: 300,00 EUR');
    await hoursUntilBooked('e2e-0@airbnb.test', 'a first pass');

    // The pass that booked it had read the feed already: only a later, hourly pass books this.
    await feedEvent('e2e-1', 'Lucía Ferrer', '2026-03-21', '2026-03-24', 'Total: 1.234,50 EUR');
    await hoursUntilBooked('e2e-1@airbnb.test', 'the hourly pass');
    assert.deepEqual(await booked('e2e-1@airbnb.test'), [['Lucía Ferrer', 1234.5, 'confirmed', 'AIRBNB']]);
    const connection = await inStore(
      page,
      async (store) => (await store.getChannelConnections())[0].last_status,
    );
    assert.equal(connection, 'OK');

    await go(page, '/calendar', 'Calendar');
    await page.getByText('Lucía Ferrer').first().waitFor();
    await page.screenshot({ path: join(SHOTS, 'channel-sync-calendar.png'), fullPage: true });
    assert.deepEqual(problems, []);
  });

  it("the open's pass books a feed event and saves it", async () => {
    const { page, problems } = await openProject(browser, server, { realClock: true });
    await inStore(page, async (store) => {
      await store.saveProperty({ id: 'prop-open', name: 'Casa Río' });
      await store.saveApartment({ id: 'apt-open', property_id: 'prop-open', name: 'Estudio' });
      await store.saveChannelConnection({
        id: 'c-open',
        apartment_id: 'apt-open',
        channel_name: 'AIRBNB',
        ical_url: 'mock://open',
        enabled: true,
      });
      await store.saveCalendarEvent({
        id: 'ev-open',
        connection_id: 'c-open',
        external_uid: 'open-1@airbnb.test',
        ical_uid: 'open-1@airbnb.test',
        apartment_id: 'apt-open',
        start_date: '2026-05-02',
        end_date: '2026-05-05',
        status: 'confirmed',
        summary: 'Marta Gil (Airbnb)',
        event_kind: 'BOOKING',
        project_id: store.getProjectScopeId(),
      });
    });
    await page.evaluate(() => window.projectManager.saveProject());
    const bookedAfterOpen = async () => {
      await page.locator('main [data-page]').waitFor();
      return inStore(page, async (store) =>
        (await store.getBookings())
          .filter((b) => b.external_ref === 'open-1@airbnb.test')
          .map((b) => b.guest_name),
      );
    };

    // the open runs the pass; the pass's end saves what it wrote
    await page.reload();
    // the library copy counts the booking once the save after the pass has written it
    await until(
      () =>
        page.evaluate(async () => {
          const pm = window.projectManager;
          if (!pm?.isProjectLoaded()) return false;
          return (await pm.libraryRecord(pm.getCurrentProjectId()))?.bookingsCount === 1;
        }),
      "the save after the open's pass",
    );

    // reopened with no pass: the booking is there because it was saved
    await page.evaluate(() => localStorage.setItem('varnelo_sync_interval', 'MANUAL'));
    await page.reload();
    assert.deepEqual(await bookedAfterOpen(), ['Marta Gil']);
    assert.deepEqual(problems, []);
  });
});
