/* global window, document */
// The bookings page in a real browser, at 00:30 on 15 March in Madrid: each case opens a
// project whose database is made here with sql.js and put in the browser library, then lists,
// filters, records, edits and deletes bookings through the page.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import initSqlJs from 'sql.js';
import { eventually, libraryRecord, putLibraryRecord } from '../e2e-persistence/helpers.mjs';
import { launch, serve } from './browser.mjs';

const SHOTS = process.env.RESULTS_DIR
  ? join(process.env.RESULTS_DIR, 'e2e-screens')
  : join(tmpdir(), 'varnelo-e2e-screens');
mkdirSync(SHOTS, { recursive: true });

// 00:30 on 15 March in Madrid: the UTC day is still the 14th.
const NOW = new Date('2026-03-14T23:30:00Z');

let server;
let SQL;
before(async () => {
  server = await serve();
  SQL = await initSqlJs();
});
after(async () => {
  await server?.close();
});

/** A project made by the app (its whole schema), to copy and fill per case. */
async function makeTemplate(browser) {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(() => window.projectManager.saveProject());
  const keys = await page.evaluate(() => ({
    id: localStorage.getItem('active_project_id'),
    mode: localStorage.getItem('active_project_mode'),
  }));
  const record = await libraryRecord(page, keys.id);
  await page.goto('about:blank');
  return { ...keys, record };
}

const insert = (db, table, row) => {
  const cols = Object.keys(row);
  db.run(
    `INSERT INTO "${table}" (${cols.join(', ')}) VALUES (${cols.map(() => '?').join(', ')})`,
    cols.map((c) => row[c]),
  );
};

/** The rows every case starts from: one property, two apartments, a traveller. */
function baseRows(db) {
  insert(db, 'properties', { id: 'p_casa', name: 'Casa Azul' });
  insert(db, 'apartments', { id: 'a_atico', property_id: 'p_casa', name: 'Ático' });
  insert(db, 'apartments', { id: 'a_bajo', property_id: 'p_casa', name: 'Bajo' });
  insert(db, 'travelers', { id: 't_lucia', nombre: 'Lucía', apellidos: 'Pérez', documento: 'X1234567L' });
}

const booking = (fields) => ({
  property_id: 'p_casa',
  apartment_id: 'a_atico',
  status: 'confirmed',
  guests: 2,
  source: 'manual',
  created_at: 1,
  ...fields,
});

/** Opens the bookings page on a project whose database `fill` writes into the template. */
async function openSeeded(browser, template, fill, hash = '#/bookings') {
  const db = new SQL.Database(Uint8Array.from(template.record.data));
  baseRows(db);
  fill(db);
  const data = db.export();
  db.close();
  const { page, problems } = await browser.newPage();
  const dialogs = [];
  page.on('dialog', (d) => dialogs.push([d.type(), d.message()]));
  await page.clock.setFixedTime(NOW);
  // any page of the origin reaches its storage; this one does not start the app
  await page.goto(`${server.url}version.json`);
  await putLibraryRecord(page, {
    ...template.record,
    data,
    sizeBytes: data.length,
    lastModified: NOW.getTime(),
  });
  await page.evaluate(
    ([id, mode]) => {
      localStorage.setItem('active_project_id', id);
      localStorage.setItem('active_project_mode', mode);
    },
    [template.id, template.mode],
  );
  await page.goto(`${server.url}${hash}`);
  await page.locator('main [data-page="Bookings"]').waitFor();
  return { page, problems, dialogs };
}

const rows = (page) => page.getByTestId('booking-row');
const row = (page, id) => page.locator(`[data-testid="booking-row"][data-id="${id}"]`);
const rowIds = (page) => rows(page).evaluateAll((els) => els.map((e) => e.dataset.id));
const inStore = (page, sql) => page.evaluate((q) => window.projectManager.getStore().query(q), sql);
const dialog = (page) => page.getByRole('dialog');

/** Fills the new-booking form's stay. */
async function fillStay(page, { apartment = 'a_atico', guest, checkIn, checkOut, price, status }) {
  const form = dialog(page);
  await form.getByLabel('Propiedad').selectOption('p_casa');
  await form.getByLabel('Apartamento').locator('option[value="a_atico"]').waitFor({ state: 'attached' });
  await form.getByLabel('Apartamento').selectOption(apartment);
  if (guest !== undefined) await form.getByLabel('Nombre del Huésped (Manual/iCal)').fill(guest);
  await form.getByLabel('Entrada').fill(checkIn);
  await form.getByLabel('Salida').fill(checkOut);
  if (price !== undefined) await form.getByLabel('Precio Total (0 = Bloqueo)').fill(String(price));
  if (status) await form.getByLabel('Estado', { exact: true }).selectOption(status);
}

describe('bookings page', () => {
  let browser;
  let template;
  before(async () => {
    browser = await launch();
    template = await makeTemplate(browser);
  });
  after(async () => {
    await browser?.close();
  });

  it('?filter=departures_today opens the day view on the departures; an unknown preset is ignored', async () => {
    const fill = (db) => {
      insert(
        db,
        'bookings',
        booking({
          id: 'leaves',
          guest_name: 'Sale Hoy',
          check_in: '2026-03-12',
          check_out: '2026-03-15',
          total_price: 300,
        }),
      );
      insert(
        db,
        'bookings',
        booking({
          id: 'arrives',
          guest_name: 'Llega Hoy',
          check_in: '2026-03-15',
          check_out: '2026-03-18',
          total_price: 300,
        }),
      );
      insert(
        db,
        'bookings',
        booking({
          id: 'later',
          guest_name: 'Más Tarde',
          check_in: '2026-04-01',
          check_out: '2026-04-03',
          total_price: 300,
        }),
      );
    };
    const { page, problems } = await openSeeded(
      browser,
      template,
      fill,
      '#/bookings?filter=departures_today',
    );
    await page.getByText('Vista Operativa: Salidas (1)').waitFor();
    assert.equal(
      await page.getByRole('button', { name: 'Salidas Hoy' }).getAttribute('aria-pressed'),
      'true',
    );
    assert.deepEqual(await rowIds(page), ['leaves']);
    // the arrival day: "Por Venir" in the list, yet counted among today's stays
    await page.getByRole('button', { name: 'Activas' }).click();
    await page.getByText('Vista Operativa: Activas (1)').waitFor();
    assert.deepEqual(await rowIds(page), ['arrives']);
    assert.match(await row(page, 'arrives').innerText(), /Por Venir/);

    await page.goto(`${server.url}#/bookings?filter=tomorrow`);
    await page.reload();
    await rows(page).first().waitFor();
    assert.equal(
      await page.getByRole('button', { name: 'Todas las Reservas' }).getAttribute('aria-pressed'),
      'true',
    );
    assert.deepEqual(await rowIds(page), ['leaves', 'arrives', 'later']);
    assert.deepEqual(problems, []);
  });

  it('records a booking with payment lines, listed once at its booked price', async () => {
    const { page, problems, dialogs } = await openSeeded(browser, template, () => {});
    await page.getByText('No hay reservas registradas.').waitFor();
    await page.getByRole('button', { name: 'Añadir Reserva' }).click();
    const form = dialog(page);
    await fillStay(page, {
      guest: 'Ana Gómez',
      checkIn: '2026-03-20',
      checkOut: '2026-03-23',
      price: 450,
      status: 'confirmed',
    });
    const lines = form.getByTestId('payment-line');
    assert.equal(await lines.count(), 2);
    await lines.nth(0).getByLabel('Importe').fill('150');
    await lines.nth(0).getByLabel('Fecha').fill('2026-03-10');
    await lines.nth(0).getByLabel('Método').selectOption('Bizum');
    await lines.nth(0).getByRole('button', { name: 'Estado del pago 1' }).click();
    await lines.nth(1).getByLabel('Importe').fill('250');
    await form.getByRole('button', { name: 'Añadir Extra' }).click();
    await lines.nth(2).getByLabel('Importe').fill('50');
    assert.equal(await lines.nth(2).getByLabel('Fecha').inputValue(), '2026-03-20');
    assert.equal(await form.getByTestId('payments-total').innerText(), '450€ / 450€');
    await form.getByText('✓ RESERVA REAL').waitFor();
    await page.screenshot({ path: join(SHOTS, 'bookings-form-new-1280.png') });
    await form.getByRole('button', { name: 'GUARDAR RESERVA' }).click();
    await dialog(page).waitFor({ state: 'detached' });

    const [stored] = await inStore(
      page,
      'SELECT id, guest_name, total_price, status, payments_json FROM bookings',
    );
    const payments = JSON.parse(stored.payments_json);
    assert.deepEqual(
      payments.map((p) => [p.type, p.amount, p.method, p.status]),
      [
        ['confirmacion', 150, 'Bizum', 'pagado'],
        ['final', 250, 'Transferencia', 'pendiente'],
        ['extra', 50, 'Transferencia', 'pendiente'],
      ],
    );
    const movements = await inStore(
      page,
      'SELECT reservation_id, payment_id, amount_gross FROM accounting_movements',
    );
    assert.deepEqual(movements, [
      { reservation_id: stored.id, payment_id: payments[0].id, amount_gross: 150 },
    ]);
    await eventually(async () => assert.deepEqual(await rowIds(page), [stored.id]));
    assert.match(await row(page, stored.id).innerText(), /450€/);
    assert.deepEqual(dialogs, []);
    assert.deepEqual(problems, []);
  });

  it('editing only the notes of a booking listed through its movements keeps the rest as stored', async () => {
    const pay1 = {
      id: 'pay1',
      type: 'confirmacion',
      amount: 200,
      date: '2026-03-01',
      method: 'Tarjeta',
      status: 'pagado',
    };
    const pay2 = {
      id: 'pay2',
      type: 'final',
      amount: 400,
      date: '',
      method: 'Transferencia',
      status: 'pendiente',
    };
    const fill = (db) => {
      insert(
        db,
        'bookings',
        booking({
          id: 'bk_feed',
          source: 'AIRBNB',
          external_ref: 'HM77',
          locator: 'LOC77',
          guest_name: 'Marta Feed',
          check_in: '2026-03-20',
          check_out: '2026-03-24',
          total_price: 600,
          payment_notes: 'Llega en tren',
          payments_json: JSON.stringify([pay1, pay2]),
          enrichment_status: 'COMPLETE',
          needs_details: 0,
        }),
      );
      insert(db, 'accounting_movements', {
        id: 'm1',
        date: '2026-03-01',
        type: 'income',
        category: 'Alquiler',
        concept: 'Pago confirmacion - Marta Feed (2026-03-01)',
        apartment_id: 'a_atico',
        reservation_id: 'bk_feed',
        payment_id: 'pay1',
        amount_gross: 200,
        amount_net: 200,
        payment_method: 'Tarjeta',
        accounting_bucket: 'A',
        platform: 'AIRBNB',
        created_at: 1,
        updated_at: 1,
      });
    };
    const { page, problems } = await openSeeded(browser, template, fill);
    // listed once, as it was booked: its movement records a payment, not the stay
    await eventually(async () => assert.deepEqual(await rowIds(page), ['bk_feed']));
    assert.match(await row(page, 'bk_feed').innerText(), /600€/);
    await row(page, 'bk_feed').getByRole('button', { name: 'Editar' }).click();
    const form = dialog(page);
    await form.getByRole('heading', { name: 'Editar Reserva' }).waitFor();
    assert.equal(await form.getByLabel('Nombre del Huésped (Manual/iCal)').inputValue(), 'Marta Feed');
    assert.equal(await form.getByLabel('Precio Total (0 = Bloqueo)').inputValue(), '600');
    assert.equal(await form.getByTestId('payment-line').count(), 2);
    await form.getByLabel('Notas / Observaciones').fill('Llega en tren; cuna');
    await form.getByRole('button', { name: 'GUARDAR RESERVA' }).click();
    await dialog(page).waitFor({ state: 'detached' });

    const [stored] = await inStore(
      page,
      "SELECT guest_name, total_price, check_in, check_out, status, external_ref, locator, payment_notes, payments_json, field_sources FROM bookings WHERE id = 'bk_feed'",
    );
    assert.deepEqual(
      [
        stored.guest_name,
        stored.total_price,
        stored.check_in,
        stored.check_out,
        stored.status,
        stored.external_ref,
        stored.locator,
      ],
      ['Marta Feed', 600, '2026-03-20', '2026-03-24', 'confirmed', 'HM77', 'LOC77'],
    );
    assert.equal(stored.payment_notes, 'Llega en tren; cuna');
    assert.deepEqual(JSON.parse(stored.payments_json), [pay1, pay2]);
    const sources = JSON.parse(stored.field_sources);
    assert.equal(sources.payment_notes, 'MANUAL');
    for (const kept of ['check_in', 'check_out', 'total_price', 'status', 'payments', 'guest_name'])
      assert.ok(!(kept in sources), `${kept} marked as set by hand: ${stored.field_sources}`);
    const movements = await inStore(page, 'SELECT id, payment_id, amount_gross FROM accounting_movements');
    assert.deepEqual(movements, [{ id: 'm1', payment_id: 'pay1', amount_gross: 200 }]);
    assert.deepEqual(problems, []);
  });

  it('asks to make a zero-night stay one night, and to save a nameless confirmed entry as a block', async () => {
    const { page, problems, dialogs } = await openSeeded(browser, template, () => {});
    await page.getByRole('button', { name: 'Añadir Reserva' }).click();
    await fillStay(page, { guest: 'Pablo Ruiz', checkIn: '2026-03-25', checkOut: '2026-03-25', price: 90 });
    await dialog(page).getByRole('button', { name: 'GUARDAR RESERVA' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(dialogs, [
      [
        'confirm',
        'La fecha de salida debe ser posterior a la de entrada. ¿Deseas que el sistema la ajuste automáticamente a 1 noche?',
      ],
    ]);
    assert.deepEqual(await inStore(page, 'SELECT check_in, check_out FROM bookings'), [
      { check_in: '2026-03-25', check_out: '2026-03-26' },
    ]);

    dialogs.length = 0;
    await page.getByRole('button', { name: 'Añadir Reserva' }).click();
    await fillStay(page, {
      apartment: 'a_bajo',
      checkIn: '2026-03-27',
      checkOut: '2026-03-29',
      price: 0,
      status: 'confirmed',
    });
    const form = dialog(page);
    await form.getByText('● MODO BLOQUEO (Sin nombre ni importe)').waitFor();
    await form.getByText('Modo Bloqueo Activado').waitFor();
    await form.getByRole('button', { name: 'GUARDAR COMO BLOQUEO' }).click();
    await form.waitFor({ state: 'detached' });
    assert.deepEqual(dialogs, [
      ['confirm', 'Esta entrada no tiene Huésped o Importe. Se guardará como BLOQUEO manual. ¿Continuar?'],
    ]);
    const [block] = await inStore(page, "SELECT id, status FROM bookings WHERE apartment_id = 'a_bajo'");
    assert.equal(block.status, 'confirmed');
    // blocks stay out of the list until shown
    await eventually(async () => assert.equal(await row(page, block.id).count(), 0));
    await page.getByRole('button', { name: 'Mostrar Bloqueos' }).click();
    await row(page, block.id).waitFor();
    assert.match(await row(page, block.id).innerText(), /Bloqueo/);
    assert.deepEqual(problems, []);
  });

  it('a double submit saves once; a failing save keeps the form with what was typed', async () => {
    const fill = (db) =>
      insert(db, 'accounting_movements', {
        id: 'm_ghost',
        date: '2026-03-02',
        type: 'income',
        concept: 'Transferencia Juan',
        apartment_id: 'a_bajo',
        reservation_id: 'ghost',
        property_id: 'p_casa',
        amount_gross: 120,
        amount_net: 120,
        accounting_bucket: 'A',
        created_at: 1,
        updated_at: 1,
        check_in: '2026-03-16',
        check_out: '2026-03-18',
      });
    const { page, problems, dialogs } = await openSeeded(browser, template, fill);
    await page.getByRole('button', { name: 'Añadir Reserva' }).click();
    await fillStay(page, { guest: 'Doble Clic', checkIn: '2026-04-02', checkOut: '2026-04-05', price: 200 });
    await dialog(page).evaluate((form) => {
      form.requestSubmit();
      form.requestSubmit();
    });
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(
      await inStore(page, "SELECT COUNT(*) AS n FROM bookings WHERE guest_name = 'Doble Clic'"),
      [{ n: 1 }],
    );

    // a record rebuilt from movements alone has no booking row to update
    await row(page, 'ghost').getByRole('button', { name: 'Editar' }).click();
    const form = dialog(page);
    await form.getByLabel('Notas / Observaciones').fill('Sin fila propia');
    await form.getByRole('button', { name: 'GUARDAR RESERVA' }).click();
    await eventually(() =>
      assert.deepEqual(dialogs, [['alert', 'Error al guardar: Booking ghost not found']]),
    );
    assert.ok(await form.isVisible(), 'the form stays open');
    assert.equal(await form.getByLabel('Notas / Observaciones').inputValue(), 'Sin fila propia');
    assert.equal(await form.getByRole('button', { name: 'GUARDAR RESERVA' }).isEnabled(), true);
    assert.deepEqual(
      problems.filter((p) => !p.includes('save failed')),
      [],
    );
  });

  it('deletes after the question; a booking with movements stays listed through them', async () => {
    const fill = (db) => {
      insert(
        db,
        'bookings',
        booking({
          id: 'plain',
          guest_name: 'Sin Pagos',
          check_in: '2026-03-20',
          check_out: '2026-03-22',
          total_price: 100,
        }),
      );
      insert(
        db,
        'bookings',
        booking({
          id: 'paid',
          guest_name: 'Con Pagos',
          check_in: '2026-03-21',
          check_out: '2026-03-23',
          total_price: 100,
        }),
      );
      insert(db, 'accounting_movements', {
        id: 'm_paid',
        date: '2026-03-05',
        type: 'income',
        concept: 'Pago final - Con Pagos',
        apartment_id: 'a_atico',
        reservation_id: 'paid',
        payment_id: 'px',
        amount_gross: 100,
        amount_net: 100,
        accounting_bucket: 'A',
        created_at: 1,
        updated_at: 1,
      });
    };
    const { page, problems, dialogs } = await openSeeded(browser, template, fill);
    await row(page, 'plain').waitFor();
    await row(page, 'plain').getByRole('button', { name: 'Eliminar' }).click();
    await row(page, 'plain').waitFor({ state: 'detached' });
    const question =
      '¿Eliminar reserva permanentemente? Esto no borra el apunte contable asociado si existe.';
    assert.deepEqual(dialogs, [['confirm', question]]);
    await row(page, 'paid').getByRole('button', { name: 'Eliminar' }).click();
    await eventually(async () => assert.deepEqual(await inStore(page, 'SELECT id FROM bookings'), []));
    await row(page, 'paid').waitFor();
    assert.deepEqual(await rowIds(page), ['paid']);
    assert.deepEqual(problems, []);
  });

  it('the diagnostic panel counts a table named to delete the bookings, and deletes nothing', async () => {
    const fill = (db) => {
      insert(
        db,
        'bookings',
        booking({
          id: 'keep',
          guest_name: 'Se Queda',
          check_in: '2026-03-20',
          check_out: '2026-03-22',
          total_price: 100,
        }),
      );
      db.run('CREATE TABLE "bookings; DELETE FROM bookings" (x)');
      db.run('INSERT INTO "bookings; DELETE FROM bookings" VALUES (1), (2)');
    };
    const { page, problems } = await openSeeded(browser, template, fill);
    await row(page, 'keep').waitFor();
    await page.getByRole('button', { name: 'DEBUG' }).click();
    const panel = page.getByRole('region', { name: 'Panel de Diagnóstico de Origen de Datos' });
    await panel.getByText('bookings; DELETE FROM bookings: 2').waitFor();
    await panel.getByText('Estado coherente: 1 reservas detectadas.').waitFor();
    await panel.getByRole('button', { name: 'Refresh counts' }).click();
    assert.deepEqual(await inStore(page, 'SELECT id FROM bookings'), [{ id: 'keep' }]);
    assert.match(await panel.getByTestId('table-counts').innerText(), /^bookings: 1$/m);
    assert.deepEqual(problems, []);
  });

  it('20,000 bookings: the window shows the same rows in the same order as the whole list', async () => {
    const fill = (db) => {
      db.run('BEGIN');
      const stmt = db.prepare(
        "INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, total_price, guest_name, source, created_at) VALUES (?, 'p_casa', ?, ?, ?, 'confirmed', 100, ?, 'manual', ?)",
      );
      for (let i = 0; i < 20_000; i++) {
        const d = new Date(Date.UTC(2024, 0, 1 + ((i * 7) % 1500)));
        const out = new Date(d.getTime() + 2 * 86400000);
        stmt.run([
          `b${i}`,
          i % 2 ? 'a_atico' : 'a_bajo',
          d.toISOString().slice(0, 10),
          out.toISOString().slice(0, 10),
          `Huésped ${i}`,
          i,
        ]);
      }
      stmt.free();
      db.run('COMMIT');
    };
    const { page, problems } = await openSeeded(browser, template, fill);
    const list = page.getByRole('list', { name: 'Reservas' });
    await eventually(async () => assert.equal(await list.getAttribute('data-total'), '20000'), 30_000);
    assert.ok((await rows(page).count()) < 100, 'only the rows in sight are in the page');
    const expected = await page.evaluate(async () => {
      const all = await window.projectManager.getStore().getBookings();
      return all
        .map((b) => [b.check_in, b.id])
        .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
        .map((p) => p[1]);
    });
    const seen = [];
    const height = await list.evaluate((el) => el.clientHeight);
    for (const top of [0, 5_000, 600_000, 10e6]) {
      await list.evaluate((el, t) => (el.scrollTop = t), top);
      await eventually(async () => {
        const ids = await rowIds(page);
        const scrolled = await list.evaluate((el) => el.scrollTop);
        const first = expected.indexOf(ids[0]);
        assert.deepEqual(ids, expected.slice(first, first + ids.length), 'a run of the whole list');
        const rowHeight = await rows(page)
          .first()
          .evaluate((el) => el.offsetHeight);
        const visible = Math.floor(scrolled / rowHeight);
        assert.ok(
          first <= visible && visible + Math.floor(height / rowHeight) <= first + ids.length,
          'the rows in sight',
        );
        seen.push(ids.at(-1));
      });
    }
    assert.equal(seen.at(-1), expected.at(-1), 'the end of the list is the last row');
    // a search narrows the whole list, not the window
    await page.getByRole('searchbox', { name: 'Buscar' }).fill('Huésped 19999');
    await eventually(async () => assert.deepEqual(await rowIds(page), ['b19999']));
    assert.deepEqual(problems, []);
  });

  it('list and form from 1280 to 390 px: every header and the start of each name in sight', async () => {
    const fill = (db) => {
      insert(
        db,
        'bookings',
        booking({
          id: 's1',
          guest_name: 'Lucía Martín Sánchez de la Fuente',
          check_in: '2026-03-12',
          check_out: '2026-03-16',
          total_price: 520,
          source: 'AIRBNB',
          external_ref: 'HMX1',
        }),
      );
      insert(
        db,
        'bookings',
        booking({
          id: 's2',
          traveler_id: 't_lucia',
          check_in: '2026-03-15',
          check_out: '2026-03-19',
          total_price: 410,
          status: 'pending',
          apartment_id: 'a_bajo',
        }),
      );
      insert(
        db,
        'bookings',
        booking({
          id: 's3',
          guest_name: 'Web <b>Directa</b>',
          check_in: '2026-04-02',
          check_out: '2026-04-06',
          total_price: 380,
          source: 'WEBSITE_IMPORT',
          conflict_detected: 1,
        }),
      );
      insert(
        db,
        'bookings',
        booking({
          id: 's4',
          guest_name: 'Jon Ander',
          check_in: '2026-02-01',
          check_out: '2026-02-04',
          total_price: 250,
          status: 'cancelled',
          apartment_id: 'a_bajo',
        }),
      );
    };
    const { page, problems } = await openSeeded(browser, template, fill);
    await row(page, 's4').waitFor();
    // names from feeds render as text
    assert.match(await row(page, 's3').innerText(), /Web <b>Directa<\/b>/);
    // The window opens at 1080 px; 768 px is the narrowest that still has the sidebar.
    for (const [width, height] of [
      [1280, 800],
      [1080, 720],
      [1024, 720],
      [768, 720],
      [390, 844],
    ]) {
      await page.setViewportSize({ width, height });
      if (width < 768) await page.getByRole('button', { name: 'Menú' }).waitFor();
      await page.screenshot({ path: join(SHOTS, `bookings-list-${width}.png`), fullPage: true });
      const layout = await page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect();
        const header = document.querySelector('[data-testid="booking-list-header"]');
        const heads = header && header.offsetParent ? [...header.children] : [];
        const clipped = heads.filter((h) => h.scrollWidth > h.clientWidth + 1).map((h) => h.textContent);
        const overlapping = heads
          .slice(1)
          .filter((h, i) => box(h).left < box(heads[i]).right - 1)
          .map((h) => h.textContent);
        // the room the row gives the guest's name
        const names = [...document.querySelectorAll('[data-testid="booking-guest"]')].map(
          (el) => el.parentElement,
        );
        return {
          clipped,
          overlapping,
          nameWidths: names.map((cell) => Math.round(box(cell).width)),
        };
      });
      // every row shows its actions (a card's last line)
      const cut = await page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="booking-row"]')]
          .filter((row) => {
            const edit = row.querySelector('button[title="Editar"]').getBoundingClientRect();
            return edit.bottom > row.getBoundingClientRect().bottom + 1;
          })
          .map((row) => row.dataset.id),
      );
      assert.deepEqual(cut, [], `at ${width} px rows cut off their actions`);
      assert.deepEqual(layout.clipped, [], `at ${width} px headers cut: ${layout.clipped}`);
      assert.deepEqual(layout.overlapping, [], `at ${width} px headers overlap: ${layout.overlapping}`);
      // a name such as "Lucía Martín": its first letters need some 70 px
      assert.ok(
        layout.nameWidths.length > 0 && layout.nameWidths.every((w) => w >= 70),
        `at ${width} px the guest cells are ${layout.nameWidths} px wide`,
      );
      await row(page, 's2').getByRole('button', { name: 'Editar' }).click();
      await dialog(page).getByRole('heading', { name: 'Editar Reserva' }).waitFor();
      await page.screenshot({ path: join(SHOTS, `bookings-form-${width}.png`) });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `at ${width} px the page is ${overflow} px wider than the window`);
      await dialog(page).getByRole('button', { name: 'Cerrar' }).click();
      await dialog(page).waitFor({ state: 'detached' });
    }
    assert.deepEqual(problems, []);
  });
});
