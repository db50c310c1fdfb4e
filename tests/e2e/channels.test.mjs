/* global window, document, getComputedStyle, MutationObserver */
// The channel pieces in a real browser: the standalone viewer and the test feeds served with
// the app, and the iCal debug console behind the menu's debug entry.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startChannelWorkerStub } from '../lib/channel-worker-stub.mjs';
import { browserForFile, go, inStore, launch, openProject, servedForFile, SHOTS, until } from './pages.mjs';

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

/** A calendar of all-day events, as a platform's export writes it. */
const icsOf = (events) =>
  [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//stub//EN',
    ...events.flatMap((e) => [
      'BEGIN:VEVENT',
      `UID:${e.uid}`,
      `DTSTART;VALUE=DATE:${e.start.replaceAll('-', '')}`,
      `DTEND;VALUE=DATE:${e.end.replaceAll('-', '')}`,
      `SUMMARY:${e.summary}`,
      'END:VEVENT',
    ]),
    'END:VCALENDAR',
    '',
  ].join('\r\n');

const ANA = {
  uid: 'ana@airbnb.test',
  start: '2026-04-10',
  end: '2026-04-13',
  summary: 'Ana García (Airbnb)',
};
const LUIS = {
  uid: 'luis@airbnb.test',
  start: '2026-05-02',
  end: '2026-05-06',
  summary: 'Luis Pardo (Airbnb)',
};

/** Marta Vidal's e-mail proposal as the intake leaves it, before its provider's own fields. */
const MARTA = {
  source: 'EMAIL_TRIGGER',
  status: 'PENDING_DETAILS',
  start_date: '2026-06-01',
  end_date: '2026-06-05',
  guest_name: 'Marta Vidal',
  pax_adults: 2,
  total_price: 480,
  currency: 'EUR',
};
/** Saves Marta's proposal with `fields` added, created now on the page's clock. */
const saveMartaProposal = (page, fields) =>
  inStore(page, (s, p) => s.saveProvisionalBooking({ ...p, created_at: Date.now() }), {
    ...MARTA,
    ...fields,
  });

describe('the channel manager page', () => {
  let stub;
  before(async () => {
    stub = await startChannelWorkerStub();
  });
  after(async () => {
    await stub?.close();
  });

  /** A new project whose page reaches the stub as its channel-manager worker. */
  async function openWithWorker() {
    const opened = await openProject(browser, server);
    await opened.page.evaluate((url) => localStorage.setItem('varnelo_channel_worker_url', url), stub.url);
    return opened;
  }
  const seedApartment = (page) =>
    inStore(page, async (s) => {
      await s.saveProperty({ id: 'prop-cm', name: 'Casa Mar' });
      await s.saveApartment({ id: 'apt-cm', property_id: 'prop-cm', name: 'Ático Sol' });
    });
  const bookingsOf = (page) =>
    inStore(page, async (s) =>
      (await s.getBookings())
        .filter((b) => b.apartment_id === 'apt-cm')
        .map((b) => [b.external_ref, b.guest_name, b.status])
        .sort((a, b) => String(a[0]).localeCompare(String(b[0]))),
    );
  async function addSource(page, url, { alias = '', direct = false } = {}) {
    await page.getByRole('button', { name: 'Añadir Fuente' }).click();
    const form = page.getByRole('dialog', { name: 'Configurar Fuente' });
    await form.getByLabel('Nombre / Alias').fill(alias);
    await form.getByLabel('URL del Calendario (iCal)').fill(url);
    if (direct) await form.getByLabel('Forzar conexión directa (Bypass Proxy)').check();
    await form.getByRole('button', { name: 'Guardar' }).click();
    await form.waitFor({ state: 'detached' });
  }
  const syncApartment = async (page) => {
    const button = page.getByRole('button', { name: 'Sincronizar', exact: true });
    await button.click();
    await page.getByText('• Sincronizando...').waitFor({ state: 'detached' });
    await button.and(page.locator(':enabled')).waitFor();
  };

  it('connects a feed made on the Properties page, syncs it twice and follows a dropped event', async () => {
    stub.setFeed('one', icsOf([ANA, LUIS]));
    const { page, problems } = await openWithWorker();
    await go(page, '/properties', 'Properties');
    await page.getByRole('button', { name: 'Crear Propiedad' }).click();
    await page.getByLabel('Nombre del Complejo').fill('Casa Mar');
    await page.getByRole('button', { name: 'Guardar Propiedad' }).click();
    const property = (await inStore(page, (s) => s.getProperties())).find((p) => p.name === 'Casa Mar');
    await page.locator(`[data-property="${property.id}"]`).click();
    await page.getByRole('button', { name: 'Nuevo Apartamento' }).click();
    await page.getByLabel('Nombre / Número').fill('Ático Sol');
    await page.getByRole('button', { name: 'Guardar Apartamento' }).click();
    await page.locator('[data-apartment]').filter({ hasText: 'Ático Sol' }).waitFor();
    const [apartment] = await inStore(page, (s, id) => s.getApartments(id), property.id);

    await go(page, '/channel-manager', 'ChannelManager');
    await page
      .getByRole('navigation', { name: 'Propiedades' })
      .getByRole('button', { name: /Ático Sol/ })
      .click();
    await page.getByText('No hay fuentes iCal conectadas.').waitFor();
    await page.getByRole('button', { name: 'Añadir Fuente' }).click();
    const form = page.getByRole('dialog', { name: 'Configurar Fuente' });
    await form.getByLabel('URL del Calendario (iCal)').fill(stub.feedUrl('one'));
    await form.getByText('Aviso: con http:// el calendario viaja sin cifrar.', { exact: false }).waitFor();
    await form.getByRole('button', { name: 'Guardar' }).click();
    const card = page.locator('[data-connection]');
    await card.getByText('Pendiente').waitFor();
    await page.getByText('1 Canales Conectados').waitFor();

    await syncApartment(page);
    await card.getByText('Sincronizado').waitFor();
    const guests = async () =>
      (await inStore(page, (s) => s.getBookings()))
        .filter((b) => b.apartment_id === apartment.id)
        .map((b) => [b.guest_name, b.status, b.check_in])
        .sort((a, b) => a[2].localeCompare(b[2]));
    assert.deepEqual(await guests(), [
      ['Ana García', 'confirmed', '2026-04-10'],
      ['Luis Pardo', 'confirmed', '2026-05-02'],
    ]);
    await card.getByRole('button', { name: /^Ver detalle/ }).click();
    const detail = page.getByRole('dialog', { name: 'Detalle de conexión' });
    await detail
      .getByText('Total Eventos2', { exact: false })
      .or(detail.locator('[data-stats]'))
      .first()
      .waitFor();
    assert.equal(await detail.locator('[data-stats] > div').first().textContent(), 'Total Eventos2');
    await detail.getByRole('button', { name: 'Cerrar' }).click();

    // the second pull sends the feed's validator, which the stub lets through a preflight
    const before = stub.requests.length;
    await syncApartment(page);
    const proxied = stub.requests.slice(before).filter((r) => r.path === '/cm-proxy');
    assert.deepEqual(
      proxied.map((r) => [r.method, r.preflight, r.origin]),
      [
        ['OPTIONS', true, new URL(server.url).origin],
        ['GET', false, new URL(server.url).origin],
      ],
    );
    const log = () => inStore(page, async (s) => (await s.getChannelConnections())[0].sync_log);
    assert.match(await log(), /^Sin cambios \(304 Not Modified/);
    await page.getByRole('button', { name: 'Log de Sincronización' }).click();
    await card.locator('[data-card-log]').getByText('Sin cambios', { exact: false }).waitFor();

    // the platform drops Luis's stay: its booking is cancelled
    stub.setFeed('one', icsOf([ANA]));
    await syncApartment(page);
    assert.deepEqual(await guests(), [
      ['Ana García', 'confirmed', '2026-04-10'],
      ['Luis Pardo', 'cancelled', '2026-05-02'],
    ]);
    assert.deepEqual(problems, []);
  });

  it('a sync stopped with "Detener" leaves its card incomplete until the next sync has ended', async () => {
    stub.setFeed('slow', icsOf([ANA]));
    const { page, problems } = await openWithWorker();
    await seedApartment(page);
    await go(page, '/channel-manager', 'ChannelManager');
    await page.locator('[data-apartment="apt-cm"]').click();
    await addSource(page, stub.feedUrl('slow'));
    const card = page.locator('[data-connection]');
    await syncApartment(page);
    await card.getByText('Sincronizado').waitFor();

    // the platform answers no more: after a second the sync shows its progress and its stop
    stub.setFeed('slow', icsOf([ANA, LUIS]));
    stub.script('slow', { hang: true });
    await page.getByRole('button', { name: 'Sincronizar', exact: true }).click();
    const stop = page.locator('[data-sync-progress]').getByRole('button', { name: 'Detener' });
    await until(async () => {
      await page.clock.fastForward(500);
      return stop.isVisible();
    }, 'the stop button');
    await stop.click();
    await page.getByText('• Sincronizando...').waitFor({ state: 'detached' });
    await card.getByText('Sincronización incompleta').waitFor();
    await page.screenshot({ path: join(SHOTS, 'channel-sync-stopped.png') });
    assert.equal(
      await inStore(page, async (s) => (await s.getChannelConnections())[0].sync_log),
      'Sincronización detenida.',
    );

    stub.script('slow', null);
    await syncApartment(page);
    await card.getByText('Sincronizado').waitFor();
    assert.deepEqual(await bookingsOf(page), [
      ['ana@airbnb.test', 'Ana García', 'confirmed'],
      ['luis@airbnb.test', 'Luis Pardo', 'confirmed'],
    ]);
    assert.deepEqual(problems, []);
  });

  it('resolves two feeds selling the same nights, and the next sync keeps it resolved', async () => {
    stub.setFeed('air', icsOf([ANA]));
    stub.setFeed(
      'bk',
      icsOf([{ uid: 'john@booking.test', start: '2026-04-11', end: '2026-04-14', summary: 'John Smith' }]),
    );
    const { page, problems } = await openWithWorker();
    await seedApartment(page);
    await go(page, '/channel-manager', 'ChannelManager');
    await page.locator('button[data-apartment="apt-cm"]').click();
    await addSource(page, stub.feedUrl('air'), { alias: 'Airbnb Principal' });
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await addSource(page, stub.feedUrl('bk'));
    await syncApartment(page);
    await page.getByRole('button', { name: 'Dashboard General' }).click();
    const cardOf = page.locator('[data-conflict-card="apt-cm"]');
    await cardOf.waitFor();
    await page.getByText('Acción requerida: 1 par de reservas solapadas.').waitFor();
    await page.screenshot({ path: join(SHOTS, 'channel-manager-conflict-1280.png'), fullPage: true });
    await cardOf.getByRole('button', { name: /Tap para ver detalles/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Resolver Conflicto' });
    await dialog.getByText('Ático Sol').waitFor();
    await dialog.getByRole('button', { name: 'Mantener Esta' }).first().click();
    await page.getByText('Todo Sincronizado').waitFor();
    const kept = await bookingsOf(page);
    assert.equal(kept.filter((b) => b[2] === 'cancelled').length, 1);

    await page.locator('button[data-apartment="apt-cm"]').click();
    await syncApartment(page);
    assert.deepEqual(await bookingsOf(page), kept);
    await page.getByRole('button', { name: 'Dashboard General' }).click();
    await page.getByText('Todo Sincronizado').waitFor();
    assert.equal(await page.locator('[data-conflict-card]').count(), 0);
    assert.deepEqual(problems, []);
  });

  it('pairs only bookings that overlap each other, and asks before one cancels the other', async () => {
    const { page, problems } = await openWithWorker();
    await seedApartment(page);
    await inStore(page, async (s) => {
      const stay = (id, guest, check_in, check_out, extra) =>
        s.saveBooking({
          id,
          property_id: 'prop-cm',
          apartment_id: 'apt-cm',
          traveler_id: 'placeholder',
          check_in,
          check_out,
          status: 'confirmed',
          guest_name: guest,
          guests: 2,
          ...extra,
        });
      const feed = (source, price) => ({ source, external_ref: `${source}-ref`, total_price: price });
      await stay('elodie', 'Élodie Martin', '2026-04-20', '2026-04-25', {
        ...feed('AIRBNB', 380),
        conflict_detected: true,
      });
      await stay('marco', 'Marco Rossi', '2026-04-23', '2026-04-27', {
        ...feed('BOOKING', 420),
        conflict_detected: true,
      });
      // flagged once, its counterpart gone since: no card
      await stay('lucia', 'Lucía Pérez', '2026-05-10', '2026-05-12', {
        source: 'MANUAL',
        total_price: 200,
        conflict_detected: true,
      });
      await stay('pablo', 'Pablo Ruiz', '2026-04-26', '2026-04-29', { source: 'MANUAL', total_price: 300 });
    });
    await go(page, '/channel-manager', 'ChannelManager');
    await page.getByText('Acción requerida: 2 pares de reservas solapadas.').waitFor();
    const cards = page.locator('[data-conflict-card="apt-cm"]');
    assert.deepEqual(await cards.evaluateAll((cs) => cs.map((c) => c.getAttribute('data-pair'))), [
      'pablo|marco',
      'marco|elodie',
    ]);
    const card = page.locator('[data-pair="marco|elodie"]');
    assert.deepEqual(await card.locator('[data-guest]').allTextContents(), ['Marco Rossi', 'Élodie Martin']);
    assert.match(await card.textContent(), /420€.*380€/s);
    await page.screenshot({ path: join(SHOTS, 'channel-manager-conflict-pairs-1280.png'), fullPage: true });

    const asked = [];
    let answer = false;
    page.removeAllListeners('dialog');
    page.on('dialog', (d) => {
      asked.push(d.message());
      void (answer ? d.accept() : d.dismiss());
    });
    const status = (id) => inStore(page, async (s, bid) => (await s.getBooking(bid)).status, id);
    await card.locator('[data-keep="elodie"]').click();
    await until(() => asked.length === 1, 'the question');
    assert.match(asked[0], /^¿Cancelar la reserva de Marco Rossi del \S*23\S* al \S*27\S*\?$/);
    assert.equal(await status('marco'), 'confirmed');
    answer = true;
    await card.locator('[data-keep="elodie"]').click();
    await page.getByText('Todo Sincronizado').waitFor();
    assert.deepEqual(
      [await status('marco'), await status('elodie'), await status('pablo')],
      ['cancelled', 'confirmed', 'confirmed'],
    );
    assert.deepEqual(problems, []);
  });

  it('opened offline: the offline line, no global sync, and an apartment sync only alerts', async () => {
    const { page, problems, dialogs } = await openWithWorker();
    await seedApartment(page);
    await page.context().setOffline(true);
    try {
      await go(page, '/channel-manager', 'ChannelManager');
      await page.getByText('Sistema Offline • Cambios en cola local').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Sincronizar Todo' }).isDisabled(), true);
      await page.locator('button[data-apartment="apt-cm"]').click();
      await page.getByRole('button', { name: 'Sincronizar', exact: true }).click();
      await page.waitForFunction(() => true);
      await page.waitForTimeout(200);
      assert.deepEqual(dialogs, ['Modo Offline activado.']);
    } finally {
      await page.context().setOffline(false);
    }
    assert.deepEqual(problems, []);
  });

  it('a direct connection to a feed without CORS fails, and the detail view says why', async () => {
    stub.setFeed('closed', icsOf([ANA]));
    stub.setCors('feeds', false);
    try {
      const { page } = await openWithWorker();
      await seedApartment(page);
      await go(page, '/channel-manager', 'ChannelManager');
      await page.locator('button[data-apartment="apt-cm"]').click();
      await addSource(page, stub.feedUrl('closed'), { alias: 'Directo', direct: true });
      await syncApartment(page);
      const card = page.locator('[data-connection]');
      await card.getByText('Error', { exact: true }).waitFor();
      await card.getByRole('button', { name: 'Ver detalle de Directo' }).click();
      const detail = page.getByRole('dialog', { name: 'Detalle de conexión' });
      await detail.getByRole('alert').getByText('DIRECT ERROR', { exact: false }).waitFor();
      await detail.getByText('Proxy Usado: No (Directo)').waitFor();
      await page.screenshot({ path: join(SHOTS, 'channel-manager-error-detail-1280.png') });
      assert.match(await detail.locator('[data-sync-log]').textContent(), /DIRECT ERROR/);
    } finally {
      stub.setCors('feeds', true);
    }
  });

  it('converts a seeded e-mail proposal in the modal into a booking of the apartment', async () => {
    const { page, problems } = await openWithWorker();
    await seedApartment(page);
    await saveMartaProposal(page, {
      id: 'prov-mail',
      provider: 'BOOKING',
      provider_reservation_id: 'BK-4411',
      apartment_hint: 'Ático',
      confidence: 0.9,
      confidence_reason: 'Código y fechas en el asunto',
    });
    await go(page, '/channel-manager', 'ChannelManager');
    const row = page.locator('[data-proposal="prov-mail"]');
    await row.getByText('ID: BK-4411 | Confidence: 90%').waitFor();
    await row.click();
    const modal = page.getByRole('dialog', { name: 'Revisión de Reserva' });
    await modal.getByLabel('Apartamento').selectOption('apt-cm');
    await modal.getByLabel('Importe').fill('500');
    await modal.getByRole('button', { name: 'Convertir a Reserva' }).and(page.locator(':enabled')).waitFor();
    await modal.getByRole('button', { name: 'Convertir a Reserva' }).click();
    await modal.waitFor({ state: 'detached' });
    const booking = await inStore(page, (s) => s.getBooking('prov-mail'));
    assert.deepEqual(
      [
        booking.apartment_id,
        booking.status,
        booking.check_in,
        booking.check_out,
        booking.total_price,
        booking.guest_name,
      ],
      ['apt-cm', 'confirmed', '2026-06-01', '2026-06-05', 500, 'Marta Vidal'],
    );
    assert.deepEqual(problems, []);
  });
});

describe('the channel manager page laid out', () => {
  for (const width of [1280, 390]) {
    it(`shows every view at ${String(width)} px`, async () => {
      const narrow = await launch({ width, height: width > 500 ? 800 : 844 });
      try {
        const { page } = await openProject(narrow, server);
        await inStore(page, async (s) => {
          await s.saveProperty({ id: 'prop-cm', name: 'Casa Mar' });
          await s.saveApartment({
            id: 'apt-cm',
            property_id: 'prop-cm',
            name: 'Ático Sol',
            color: '#0EA5E9',
          });
          await s.saveApartment({
            id: 'apt-2',
            property_id: 'prop-cm',
            name: 'Bajo Jardín',
            color: '#F97316',
          });
          const now = Date.now();
          await s.saveChannelConnection({
            id: 'c-air',
            apartment_id: 'apt-cm',
            channel_name: 'AIRBNB',
            alias: 'Airbnb Principal',
            ical_url: 'https://www.airbnb.es/calendar/ical/123.ics?s=abc',
            enabled: true,
            priority: 50,
            last_status: 'OK',
            last_sync: now,
            sync_log: 'Descarga OK (2 eventos) - Worker',
          });
          await s.saveChannelConnection({
            id: 'c-bk',
            apartment_id: 'apt-cm',
            channel_name: 'BOOKING',
            ical_url: 'https://admin.booking.com/hotel/ical/1.ics',
            enabled: true,
            last_status: 'ERROR',
            last_sync: now,
            sync_log: 'ERROR: HTTP 500: Internal Server Error.',
          });
          const b = (id, extra) => ({
            id,
            property_id: 'prop-cm',
            apartment_id: 'apt-cm',
            check_in: '2026-04-10',
            check_out: '2026-04-13',
            status: 'confirmed',
            total_price: 0,
            traveler_id: 'placeholder',
            ...extra,
          });
          await s.saveBooking(
            b('b1', {
              guest_name: 'Ana García',
              source: 'AIRBNB',
              external_ref: 'ana@x',
              conflict_detected: true,
              summary: 'Ana García (Airbnb)',
            }),
          );
          await s.saveBooking(
            b('b2', {
              guest_name: 'John Smith',
              source: 'BOOKING',
              external_ref: 'john@x',
              conflict_detected: true,
              check_in: '2026-04-11',
              check_out: '2026-04-14',
              summary: 'John Smith',
            }),
          );
          await s.saveBooking(
            b('b3', {
              apartment_id: 'apt-2',
              status: 'blocked',
              source: 'CALENDARIO',
              check_in: '2026-05-01',
              check_out: '2026-05-04',
              external_ref: 'blk@x',
            }),
          );
        });
        await saveMartaProposal(page, {
          id: 'prov-1',
          provider: 'AIRBNB',
          provider_reservation_id: 'HM-77',
          missing_fields: ['phone'],
        });
        await go(page, '/channel-manager', 'ChannelManager');
        await page.locator('[data-conflict-card="apt-cm"]').waitFor();
        await page.screenshot({
          path: join(SHOTS, `channel-manager-general-${String(width)}.png`),
          fullPage: true,
        });
        await page.locator('button[data-apartment="apt-cm"]').click();
        await page.locator('[data-connection="c-air"]').waitFor();
        await page.screenshot({
          path: join(SHOTS, `channel-manager-apartment-${String(width)}.png`),
          fullPage: true,
        });
        await page.getByRole('button', { name: 'Editar fuente' }).first().click();
        await page.getByRole('dialog', { name: 'Configurar Fuente' }).waitFor();
        await page.screenshot({ path: join(SHOTS, `channel-manager-source-form-${String(width)}.png`) });
        await page.getByRole('button', { name: 'Cancelar' }).click();
        await page.getByRole('button', { name: /^Ver detalle de BOOKING/ }).click();
        await page.getByRole('dialog', { name: 'Detalle de conexión' }).waitFor();
        await page.screenshot({ path: join(SHOTS, `channel-manager-detail-${String(width)}.png`) });
      } finally {
        await narrow.close();
      }
    });
  }
});
