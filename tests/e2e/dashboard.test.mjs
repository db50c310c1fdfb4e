/* global window, document */
// The home page and the bookings page's intake tools in a real browser, on a new project at
// 10:00 on Friday 20 March 2026 in Madrid, nothing reachable outside 127.0.0.1.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SHOTS, go, inStore, launch, noToasts, openProject, servedForFile, toast, until } from './pages.mjs';

const server = servedForFile();
let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** Only the app's own origin answers; every other request is aborted and noted. */
async function closedNetwork() {
  const outside = [];
  await browser.context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => {
      outside.push(route.request().url());
      return route.abort();
    },
  );
  return outside;
}

/** Writes rows with bound values, saves, and raises the data-changed signal. */
const seed = (page, rows) =>
  inStore(
    page,
    async (store, list) => {
      for (const [table, row] of list) {
        const cols = Object.keys(row);
        await store.executeWithParams(
          `INSERT INTO ${table} (${cols.join(', ')}) VALUES (${cols.map(() => '?').join(', ')})`,
          cols.map((c) => row[c]),
        );
      }
      await window.projectManager.saveProject();
      window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'all' } }));
    },
    rows,
  );

const booking = (id, check_in, check_out, extra = {}) => [
  'bookings',
  {
    id,
    property_id: 'p_casa',
    apartment_id: 'a_atico',
    check_in,
    check_out,
    status: 'confirmed',
    total_price: 300,
    guests: 2,
    source: 'manual',
    guest_name: id,
    created_at: 1,
    ...extra,
  },
];

const BASE = [
  ['properties', { id: 'p_casa', name: 'Casa Azul' }],
  ['apartments', { id: 'a_atico', property_id: 'p_casa', name: 'Ático' }],
  ['apartments', { id: 'a_bajo', property_id: 'p_casa', name: 'Bajo' }],
];

const shot = async (page, name) => {
  await page.screenshot({ path: join(SHOTS, `${name}-1280.png`), fullPage: true });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.screenshot({ path: join(SHOTS, `${name}-390.png`), fullPage: true });
  await page.setViewportSize({ width: 1280, height: 800 });
};

/** Waits until the page has raised `n` dialogs. */
async function dialogCount(page, dialogs, n) {
  for (let i = 0; i < 100 && dialogs.length < n; i++) await page.waitForTimeout(50);
}

const figure = (page, label) => page.locator(`[data-figure="${label}"]`).innerText();

describe('home dashboard', () => {
  it('an empty project shows its card; a filled one its figures, cards and links', async () => {
    const { page, problems } = await openProject(browser, server);
    await page.locator('main [data-page="Dashboard"]').waitFor();
    await page.getByText('Proyecto sin datos').waitFor();
    await page.getByText('No hay llegadas previstas esta semana.').waitFor();
    assert.equal(await page.getByRole('link', { name: 'Importar' }).getAttribute('href'), '#/importers');

    await seed(page, [
      ...BASE,
      ['travelers', { id: 't_ana', nombre: 'Ana', apellidos: 'Ruiz', fecha_nacimiento: '1990-03-20' }],
      ['travelers', { id: 't_luis', nombre: 'Luis', fecha_nacimiento: '1990-03-21' }],
      booking('Llega Hoy', '2026-03-20', '2026-03-23', { traveler_id: 't_ana' }),
      booking('Sale Hoy', '2026-03-17', '2026-03-20', { apartment_id: 'a_bajo', conflict_detected: 1 }),
      booking('Se Queda', '2026-03-18', '2026-03-22', { apartment_id: 'a_bajo' }),
      booking('Viene Jueves', '2026-03-26', '2026-03-29'),
      booking('Pendiente', '2026-03-24', '2026-03-25', { status: 'pending' }),
      [
        'conversations',
        {
          id: 'conv1',
          traveler_id: 't_ana',
          subject: 'Llegada tarde',
          status: 'OPEN',
          unread_count: 2,
          last_message_at: Date.parse('2026-03-19T18:00:00Z'),
          last_message_preview: 'Llegamos a las 23h',
        },
      ],
      [
        'web_sites',
        {
          id: 'w1',
          name: 'Casa Azul Web',
          subdomain: 'casa-azul',
          slug: ' /casa azul',
          is_published: 1,
          updated_at: 5,
        },
      ],
      [
        'channel_connections',
        {
          id: 'c1',
          apartment_id: 'a_atico',
          channel_name: 'Airbnb',
          // a feed the sync at open refuses again, so the connection stays in error
          ical_url: 'ftp://feed.invalid/x.ics',
          enabled: 1,
          last_status: 'ERROR',
        },
      ],
    ]);
    await page.evaluate(() => window.projectManager.setActivePropertyId('p_casa'));
    await page.reload();
    await page.locator('main [data-page="Dashboard"]').waitFor();
    await page.getByText('Llegadas tarde').or(page.getByText('Llegada tarde')).first().waitFor();

    assert.deepEqual(
      {
        llegadas: await figure(page, 'Llegadas Hoy'),
        salidas: await figure(page, 'Salidas Hoy'),
        activas: await figure(page, 'Reservas Activas'),
        propiedades: await figure(page, 'Propiedades'),
        reservas: await figure(page, 'Reservas Totales'),
        limpiezas: await figure(page, 'Limpiezas'),
        viajeros: await figure(page, 'Viajeros'),
      },
      {
        llegadas: '1',
        salidas: '1',
        activas: '2',
        propiedades: '2',
        reservas: '5',
        limpiezas: '1',
        viajeros: '2',
      },
    );
    assert.equal(await page.getByText('Proyecto sin datos').count(), 0);
    await page.getByText('Conflictos (1)').waitFor();
    await page.getByText('Error Sync (1)').waitFor();

    const arrivals = page.getByRole('region', { name: 'Próximas Llegadas' });
    assert.deepEqual(await arrivals.locator('[data-day]').allInnerTexts(), ['20', '26', '24']);
    await arrivals.getByText('Ana Ruiz').waitFor();
    await arrivals.getByText('Pendiente (iCal)').waitFor();
    await arrivals.getByText('Ático • 2 pax').first().waitFor();
    const birthdays = page.getByRole('region', { name: 'Cumpleaños Hoy' });
    await birthdays.getByText('Ana', { exact: true }).waitFor();
    const site = page.getByRole('region', { name: 'Sitio Web' });
    await site.getByText('ONLINE').waitFor();
    await site.getByText('https://sitios.varnelo.app/casa azul').waitFor();
    await page.getByText('ACTIVA', { exact: true }).waitFor();
    const inbox = page.getByRole('region', { name: 'Buzón de Mensajes' });
    assert.equal(
      await inbox.getByRole('link', { name: /Llegada tarde/ }).getAttribute('href'),
      '#/buzon?search=conv1',
    );

    const links = await page
      .getByRole('link', { name: /Ver Detalle/ })
      .evaluateAll((els) => els.map((e) => e.getAttribute('href')));
    assert.deepEqual(links, [
      '#/bookings?filter=arrivals_today',
      '#/bookings?filter=departures_today',
      '#/bookings?filter=active_today',
    ]);
    await shot(page, 'dashboard');

    // the site opens in a new page of the context, its address fixed under the https: base
    const outside = await closedNetwork();
    const opened = browser.context.waitForEvent('page');
    await site.getByRole('button', { name: /Abrir Sitio/ }).click();
    const popup = await opened;
    await popup.waitForEvent('requestfailed').catch(() => undefined);
    assert.ok(outside.includes('https://sitios.varnelo.app/casa%20azul'), outside.join(' '));
    assert.equal(await popup.evaluate(() => window.opener), null);
    await popup.close();
    await browser.context.unrouteAll();

    await page
      .getByRole('link', { name: /Ver Detalle/ })
      .nth(1)
      .click();
    await page.locator('main [data-page="Bookings"]').waitFor();
    await page.getByText('Vista Operativa: Salidas (1)').waitFor();
    // the seeded failing feed is refused again by the sync at open, and says so
    assert.deepEqual(
      problems.filter((p) => !p.includes('URL iCal no admitida')),
      [],
    );
  });
});

describe('home dashboard and the pages it links to', () => {
  it('counts the pairs the channel manager shows; a pair one side leaves on the bookings page leaves both at once', async () => {
    const { page, problems } = await openProject(browser, server);
    await page.locator('main [data-page="Dashboard"]').waitFor();
    await page.getByText('Proyecto sin datos').waitFor();

    // The first data arrives while the home page is open, with one signal and no project save
    // before it, as an import or a download brings it. Three flagged bookings make two pairs
    // (Ana–Bruno and Bruno–Carla); Dario's flag overlaps nothing; the owner's block is none.
    await inStore(
      page,
      async (store, rows) => {
        for (const [table, row] of rows) {
          const cols = Object.keys(row);
          await store.executeWithParams(
            `INSERT INTO ${table} (${cols.join(', ')}) VALUES (${cols.map(() => '?').join(', ')})`,
            cols.map((c) => row[c]),
          );
        }
        window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'all' } }));
      },
      [
        ...BASE,
        booking('Ana', '2026-03-24', '2026-03-28', { conflict_detected: 1 }),
        booking('Bruno', '2026-03-26', '2026-03-30', {
          conflict_detected: 1,
          source: 'AIRBNB',
          external_ref: 'uid-bruno',
        }),
        booking('Carla', '2026-03-29', '2026-04-02'),
        booking('Dario', '2026-04-10', '2026-04-12', { apartment_id: 'a_bajo', conflict_detected: 1 }),
        // an owner's block over Ana and Bruno: no booking, no side of a pair
        booking('Bloqueo propietario', '2026-03-25', '2026-03-27', { total_price: 0, conflict_detected: 1 }),
        // read in the load's last step, with the conflicts: "ACTIVA" shows that step is done
        [
          'channel_connections',
          {
            id: 'c1',
            apartment_id: 'a_bajo',
            channel_name: 'Airbnb',
            ical_url: 'ftp://feed.invalid/x.ics',
            enabled: 1,
            last_status: 'OK',
          },
        ],
      ],
    );
    await until(async () => (await figure(page, 'Reservas Totales')) === '4', 'the new bookings counted');
    assert.equal(await page.getByText('Proyecto sin datos').count(), 0);
    await page.getByText('Conflictos (2)').waitFor();
    await shot(page, 'dashboard-conflicts');

    await page.getByRole('link', { name: /Conflictos \(2\)/ }).click();
    await page.locator('main [data-page="ChannelManager"]').waitFor();
    await page.getByText('Acción requerida: 2 pares de reservas solapadas.').waitFor();

    // Bruno moved by hand on the bookings page to nights no one holds, no sync run after it
    await go(page, '/bookings/Bruno', 'Bookings');
    const form = page.getByRole('dialog', { name: 'Editar Reserva' });
    await form.getByLabel('Entrada').fill('2026-04-20');
    await form.getByLabel('Salida').fill('2026-04-23');
    await form.getByRole('button', { name: 'GUARDAR RESERVA' }).click();
    await form.waitFor({ state: 'detached' });
    // Ana's pair is gone with the move; Bruno's own flag is left for the calendar to show
    assert.deepEqual(
      await inStore(page, (store) =>
        store.query(
          "SELECT id, conflict_detected AS f FROM bookings WHERE id IN ('Ana', 'Bruno') ORDER BY id",
        ),
      ),
      [
        { id: 'Ana', f: 0 },
        { id: 'Bruno', f: 1 },
      ],
    );

    await go(page, '/', 'Dashboard');
    await page.getByText('ACTIVA', { exact: true }).waitFor();
    assert.equal(await page.getByText(/Conflictos \(/).count(), 0);
    await go(page, '/channel-manager', 'ChannelManager');
    await page.getByText('Todo Sincronizado').waitFor();
    await shot(page, 'dashboard-conflicts-resolved');
    assert.deepEqual(
      problems.filter((p) => !p.includes('URL iCal no admitida')),
      [],
    );
  });
});

describe('bookings intake', () => {
  it('imports a request from a chosen file as text', async () => {
    const { page, dialogs } = await openProject(browser, server);
    await go(page, '/bookings', 'Bookings');
    await page.getByTestId('request-file').setInputFiles({
      name: 'booking_request.json',
      mimeType: 'application/json',
      buffer: Buffer.from(
        JSON.stringify({
          body: 'Nombre: Marta <img src=x onerror=alert(1)>\nLlegada 12/03/2026, salida 15/03/2026, 2 adultos y 1 niño, 1.200,50 €',
        }),
      ),
    });
    await page.getByText('Marta').first().waitFor();
    await dialogCount(page, dialogs, 1);
    assert.deepEqual(dialogs, ['Solicitud importada correctamente para "Marta".']);
    const [row] = await inStore(page, (store) =>
      store.query(
        "SELECT guest_name, check_in, check_out, guests, total_price, status FROM bookings WHERE id LIKE 'req-%'",
      ),
    );
    assert.deepEqual(row, {
      guest_name: 'Marta',
      check_in: '2026-03-12',
      check_out: '2026-03-15',
      guests: 3,
      total_price: 1200.5,
      status: 'pending',
    });
    // the same chooser takes the next file too
    await page.getByTestId('request-file').setInputFiles({
      name: 'vacio.json',
      mimeType: 'application/json',
      buffer: Buffer.from('   '),
    });
    await dialogCount(page, dialogs, 2);
    assert.equal(dialogs[1], 'Error: El texto está vacío.');
  });

  it('completes a Booking.com booking from a screenshot read on the machine', async () => {
    const outside = await closedNetwork();
    const { page, problems } = await openProject(browser, server);
    await seed(page, [
      ...BASE,
      booking('needs', '2026-03-25', '2026-03-28', {
        source: 'BOOKING',
        status: 'pending',
        needs_details: 1,
        guest_name: '',
        total_price: 0,
      }),
    ]);
    await go(page, '/bookings/needs', 'Bookings');
    const form = page.getByRole('dialog', { name: 'Editar Reserva' });
    await form.getByRole('button', { name: /Completar desde Pulse/ }).click();
    const pulse = page.getByRole('dialog', { name: 'Completar desde Pulse' });
    await pulse.getByRole('button', { name: /Confirmar y Completar/ }).click();
    await toast(page, 'El nombre y el localizador son obligatorios');
    await noToasts(page);
    await pulse.getByLabel('Huésped').fill('Ana Previa');

    // a screenshot drawn here: locator, amount and party, no guest line
    const png = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 1000;
      canvas.height = 420;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.fillStyle = '#000';
      ctx.font = '44px sans-serif';
      ['Localizador 1234 567 890', 'Total: EUR 123,45', '2 adultos'].forEach((line, i) =>
        ctx.fillText(line, 40, 90 + i * 110),
      );
      return canvas.toDataURL('image/png').split(',')[1];
    });
    await pulse.getByTestId('pulse-file').setInputFiles({
      name: 'pulse.png',
      mimeType: 'image/png',
      buffer: Buffer.from(png, 'base64'),
    });
    await pulse.getByText('Vista Previa').waitFor();
    await toast(page, 'OCR: Datos detectados');
    assert.deepEqual(
      {
        guest: await pulse.getByLabel('Huésped').inputValue(),
        locator: await pulse.getByLabel('Localizador').inputValue(),
        price: await pulse.getByLabel('Precio Total').inputValue(),
        adults: await pulse.getByLabel('Adultos').inputValue(),
      },
      { guest: 'Ana Previa', locator: '1234567890', price: '123.45', adults: '2' },
    );
    await shot(page, 'pulse-dialog');
    await pulse.getByRole('button', { name: /Confirmar y Completar/ }).click();
    await toast(page, 'Datos de Pulse aplicados al formulario');
    assert.equal(await pulse.count(), 0);
    assert.equal(await form.getByLabel('Nombre del Huésped (Manual/iCal)').inputValue(), 'Ana Previa');
    assert.equal(await form.getByLabel('Precio Total (0 = Bloqueo)').inputValue(), '123.45');
    assert.equal(await form.getByLabel('Nº Personas').inputValue(), '2');
    assert.equal(await form.getByLabel('Estado', { exact: true }).inputValue(), 'confirmed');
    const files = outside.filter((u) => !u.startsWith('data:') && !u.startsWith('blob:'));
    assert.deepEqual(files, [], 'nothing requested outside 127.0.0.1');
    assert.deepEqual(problems, []);
    await browser.context.unrouteAll();
  });

  it('marks deposits and remainders of direct bookings in "Cobros Directos"', async () => {
    const { page, dialogs } = await openProject(browser, server);
    await seed(page, [
      ...BASE,
      booking('Web Directa', '2026-04-01', '2026-04-03', { source: 'DIRECT_WEB', total_price: 200 }),
      booking('Céntimos', '2026-04-05', '2026-04-06', { source: 'manual', total_price: 19.99 }),
      booking('Airbnb', '2026-04-02', '2026-04-04', { source: 'AIRBNB' }),
    ]);
    await go(page, '/bookings', 'Bookings');
    await page.getByRole('tab', { name: 'Cobros Directos' }).click();
    const cards = page.getByRole('list', { name: 'Cobros Directos' }).getByRole('listitem');
    await cards.first().waitFor();
    assert.equal(await cards.count(), 2);
    const first = cards.nth(0);
    const second = cards.nth(1);
    await first.getByRole('button', { name: 'Depósito 60 €' }).waitFor();
    await first.getByRole('button', { name: 'Restante 140 €' }).waitFor();
    await second.getByRole('button', { name: 'Depósito 6 €' }).waitFor();
    await second.getByRole('button', { name: 'Restante 13.99 €' }).waitFor();

    await first.getByRole('button', { name: /^Depósito/ }).click();
    await first.getByText('Pagado: 20/03/2026').waitFor();
    await first.getByRole('button', { name: /^Restante/ }).click();
    await first.getByText('Pagado', { exact: true }).waitFor();
    const state = () =>
      inStore(page, (store) =>
        store.query(
          "SELECT deposit_paid_at IS NOT NULL AS dep, remaining_paid_at IS NOT NULL AS rem, payment_status FROM bookings WHERE id = 'Web Directa'",
        ),
      );
    assert.deepEqual(await state(), [{ dep: 1, rem: 1, payment_status: 'PAID' }]);
    await shot(page, 'direct-payments');

    await first.getByRole('button', { name: /^Restante/ }).click();
    await first.getByText('A la llegada').waitFor();
    await dialogCount(page, dialogs, 1);
    assert.equal(dialogs.at(-1), '¿Marcar resto como NO pagado?');
    assert.deepEqual(await state(), [{ dep: 1, rem: 0, payment_status: 'PARTIAL' }]);

    await second.getByRole('button', { name: 'Añadir nota...' }).click();
    await second.getByLabel('Nota de pago').fill('Bizum recibido');
    await second.getByRole('button', { name: 'Guardar' }).click();
    await second.getByRole('button', { name: 'Bizum recibido' }).waitFor();
  });
});
