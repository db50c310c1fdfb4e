/* global window, getComputedStyle */
// The calendar in a real browser on a fixed clock (Friday 20 March 2026 in Madrid, unless a
// test says otherwise): lanes, hidden lanes, covered blocks, cancelled and unlisted stays, the
// next arrivals, month navigation from the 31st, the detail dialog and its delete, the event
// route, and a malformed imported date among good rows. Projects are seeded as the library
// holds them: database bytes written with sql.js in Node.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import initSqlJs from 'sql.js';
import { libraryRecord, putLibraryRecord, queryBytes } from '../e2e-persistence/helpers.mjs';
import { launch, serve } from './browser.mjs';

const SHOTS = process.env.RESULTS_DIR
  ? join(process.env.RESULTS_DIR, 'e2e-screens')
  : join(tmpdir(), 'varnelo-e2e-screens');
mkdirSync(SHOTS, { recursive: true });

const NOW = new Date('2026-03-20T10:00:00+01:00');

const APARTMENTS = [
  ['a_atico', 'p_casa', 'Ático', '#10b981'],
  ['a_bajo', 'p_casa', 'Bajo', '#f59e0b'],
  ['a_estudio', 'p_casa', 'Estudio', '#8b5cf6'],
];

/** [id, apartment, check_in, check_out, status, guest_name, price, extra columns] */
const BOOKINGS = [
  // back to back on the Ático: the shared 18th drawn in both lanes
  ['b_ana', 'a_atico', '2026-03-16', '2026-03-18', 'confirmed', 'Ana <b>Ruiz</b>', 300],
  ['b_luis', 'a_atico', '2026-03-18', '2026-03-20', 'confirmed', 'Luis Gil', 250, { guests: 3 }],
  // five at once on the Bajo
  ...[1, 2, 3, 4, 5].map((n) => [
    `b_five${n}`,
    'a_bajo',
    '2026-03-17',
    '2026-03-19',
    'confirmed',
    `Cinco ${n}`,
    100,
  ]),
  // a block on the Estudio while a guest stays in the Ático: covered
  ['blk_cov', 'a_estudio', '2026-03-10', '2026-03-12', 'blocked', '', 0],
  ['b_marta', 'a_atico', '2026-03-09', '2026-03-13', 'confirmed', 'Marta Sanz', 400],
  // a block nobody covers, shown grey
  ['blk_free', 'a_estudio', '2026-03-30', '2026-04-01', 'blocked', '', 0],
  // cancelled: loaded, never shown
  ['b_cancel', 'a_estudio', '2026-03-17', '2026-03-19', 'cancelled', 'Anulada Pérez', 200],
  // of an apartment no list holds
  ['b_ghost', 'a_ghost', '2026-03-23', '2026-03-24', 'confirmed', 'Fantasma', 90],
  // a conflict from the feeds (a feed's stay: its flag is the feed's to clear), striped; arrives later, with a linked event
  [
    'b_conf',
    'a_bajo',
    '2026-03-26',
    '2026-03-29',
    'confirmed',
    'Carla Conflicto',
    500,
    { conflict_detected: 1, linked_event_id: 'evt_feed_1', external_ref: 'uid_feed_1' },
  ],
  ['b_april', 'a_atico', '2026-04-02', '2026-04-05', 'confirmed', 'Abril Mora', 300],
];

const bars = (page, id) => page.locator(`[data-testid="calendar-bar"][data-booking-id="${id}"]`);
const lanesOf = async (page, id) =>
  (await bars(page, id).evaluateAll((els) => els.map((e) => Number(e.dataset.lane)))).sort();
const view = (page, name) => page.getByRole('group', { name: 'Vista' }).getByRole('button', { name });

let server;
before(async () => {
  server = await serve();
});
after(async () => {
  await server?.close();
});

/**
 * A new project whose library copy is replaced by one holding the fixture rows, opened again
 * at `hash` on the fixed clock.
 */
async function seeded(browser, { now = NOW, bookings = BOOKINGS, hash = '#/calendar' } = {}) {
  const { page, problems } = await browser.newPage();
  const dialogs = [];
  page.on('dialog', (d) => dialogs.push(d.message()));
  const warnings = [];
  page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
  await page.clock.install({ time: now });
  await page.goto(`${server.url}?reset=true`);
  await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  const id = await page.evaluate(() => localStorage.getItem('active_project_id'));
  let record = null;
  for (let i = 0; i < 50 && !record; i++) {
    record = await libraryRecord(page, id);
    if (!record) await page.waitForTimeout(100);
  }
  assert.ok(record, 'the new project is in the library');
  const SQL = await initSqlJs();
  const db = new SQL.Database(Uint8Array.from(record.data));
  db.run("INSERT INTO properties (id, name) VALUES ('p_casa', 'Casa Azul'), ('p_otra', 'Otra Casa')");
  for (const a of APARTMENTS)
    db.run('INSERT INTO apartments (id, property_id, name, color) VALUES (?, ?, ?, ?)', a);
  for (const [bid, apt, ci, co, status, name, price, extra = {}] of bookings) {
    const cols = [
      'id',
      'property_id',
      'apartment_id',
      'check_in',
      'check_out',
      'status',
      'guest_name',
      'total_price',
    ];
    const vals = [bid, 'p_casa', apt, ci, co, status, name, price];
    for (const [k, v] of Object.entries(extra)) {
      cols.push(k);
      vals.push(v);
    }
    db.run(`INSERT INTO bookings (${cols.join(', ')}) VALUES (${cols.map(() => '?').join(', ')})`, vals);
  }
  const bytes = db.export();
  db.close();
  await putLibraryRecord(page, { ...record, data: [...bytes], lastModified: Date.now() + 60_000 });
  await page.evaluate((h) => (window.location.hash = h), hash.slice(1));
  await page.reload();
  await page.locator('main [data-page="Calendar"]').waitFor();
  return { page, problems, dialogs, warnings, projectId: id };
}

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  describe(`calendar at ${width} px`, () => {
    let browser;
    before(async () => {
      browser = await launch({ width, height });
    });
    after(async () => {
      await browser?.close();
    });

    it('lays out lanes, hidden lanes, covered blocks, cancelled and unlisted stays in week, month and year', async () => {
      const { page, problems } = await seeded(browser);
      await bars(page, 'b_luis').first().waitFor();
      assert.match(await page.getByTestId('calendar-period').innerText(), /Marzo 2026/);

      // month view: one packing over all apartments, the shared 18th in two lanes
      const [ana] = await lanesOf(page, 'b_ana');
      const [luis] = await lanesOf(page, 'b_luis');
      assert.notEqual(ana, luis);
      assert.equal(await bars(page, 'b_cancel').count(), 0);
      assert.equal(await bars(page, 'blk_cov').count(), 0);
      assert.equal(await bars(page, 'b_ghost').count(), 1, 'an unlisted apartment still shows in the month');
      assert.equal(await bars(page, 'blk_free').innerText(), 'BLOQUEO');
      const grey = await bars(page, 'blk_free').evaluate((e) => getComputedStyle(e).backgroundColor);
      assert.equal(grey, 'rgb(148, 163, 184)');
      const conflict = bars(page, 'b_conf').first();
      assert.equal(await conflict.getAttribute('data-conflict'), 'true');
      assert.match(await conflict.evaluate((e) => e.style.backgroundImage), /repeating-linear-gradient/);
      // a feed name is text, not markup
      assert.equal(await bars(page, 'b_ana').innerText(), 'Ana <b>Ruiz</b>');
      assert.equal(
        await bars(page, 'b_ana').getAttribute('title'),
        'Ana <b>Ruiz</b> - Ático (2026-03-16 → 2026-03-18)',
      );
      assert.equal(await bars(page, 'b_ghost').getAttribute('title'), 'Fantasma (2026-03-23 → 2026-03-24)');
      await page.screenshot({ path: join(SHOTS, `calendar-month-${width}.png`), fullPage: true });

      // covered blocks come and go with the toggle
      await page.getByRole('button', { name: 'Ver Cubiertos' }).click();
      await bars(page, 'blk_cov').first().waitFor();
      await page.getByRole('button', { name: 'Ocultar Cubiertos' }).click();
      await bars(page, 'blk_cov').first().waitFor({ state: 'detached' });

      // week view: lanes per apartment, three drawn until expanded
      await view(page, 'Semana').click();
      await page.getByTestId('week-view').waitFor();
      assert.match(await page.getByTestId('calendar-period').innerText(), /16\/03\/2026 — 22\/03\/2026/);
      assert.deepEqual(await lanesOf(page, 'b_ana'), [0]);
      assert.deepEqual(await lanesOf(page, 'b_luis'), [1]);
      const bajo = page.locator('[data-testid="week-apartment"][data-apartment-id="a_bajo"]');
      assert.equal(await bajo.getByTestId('calendar-bar').count(), 3);
      assert.match(await bajo.innerText(), /5 lanes/);
      await bajo.getByRole('button', { name: '+2 más' }).click();
      assert.equal(await bajo.getByTestId('calendar-bar').count(), 5);
      await bajo.getByRole('button', { name: 'Ocultar' }).click();
      assert.equal(await bajo.getByTestId('calendar-bar').count(), 3);
      assert.equal(await bars(page, 'b_ghost').count(), 0, 'no row for an unlisted apartment in the week');
      assert.equal(await bars(page, 'b_cancel').count(), 0);
      assert.match(
        await page.locator('[data-testid="week-apartment"][data-apartment-id="a_estudio"]').innerText(),
        /Sin reservas/,
      );
      await page.screenshot({ path: join(SHOTS, `calendar-week-${width}.png`), fullPage: true });

      // year view: check-in through check-out coloured, conflicts red, the unlisted stay too
      await view(page, 'Año').click();
      await page.getByTestId('year-view').waitFor();
      const color = (day) =>
        page.locator(`[data-testid="year-day"][data-day="${day}"]`).getAttribute('data-color');
      assert.equal(await color('2026-03-18'), '#10b981');
      assert.equal(await color('2026-03-27'), '#f87171');
      assert.equal(await color('2026-03-24'), '#4f46e5', 'the unlisted stay takes the default colour');
      assert.equal(await color('2026-03-06'), null);
      assert.equal(await color('2026-04-05'), '#10b981', 'the check-out day is coloured');
      await page.screenshot({ path: join(SHOTS, `calendar-year-${width}.png`), fullPage: true });
      assert.deepEqual(problems, []);
    });
  });
}

describe('calendar behaviour', () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  it('lists the next arrivals of the loaded range only', async () => {
    const { page, problems } = await seeded(browser);
    const arrivals = page.getByTestId('next-arrival');
    await arrivals.first().waitFor();
    const texts = await arrivals.allInnerTexts();
    // from today on, by check-in, five at most (b_luis arrived on the 18th)
    assert.deepEqual(
      texts.map((t) => t.split('\n')[0]),
      ['Fantasma', 'Carla Conflicto', 'Abril Mora'],
    );
    assert.match(texts[1], /26\/03\/2026 → 29\/03\/2026 · 1 PAX/);
    // a past month loads no later rows: nothing to list, though later arrivals exist
    await page.getByRole('button', { name: 'Anterior' }).click();
    await page.getByText('No hay llegadas previstas próximamente.').waitFor();
    // a linked event goes to its route and opens there
    await page.getByRole('button', { name: 'Siguiente' }).click();
    await arrivals.filter({ hasText: 'Carla Conflicto' }).click();
    await page.waitForURL(/#\/calendar\/event\/evt_feed_1$/);
    await page.getByRole('dialog').getByText('Conflicto Detectado').waitFor();
    // one without goes to its booking
    await page.getByRole('button', { name: 'Cerrar', exact: true }).click();
    await arrivals.filter({ hasText: 'Abril Mora' }).click();
    await page.waitForURL(/#\/bookings\/b_april$/);
    assert.deepEqual(problems, []);
  });

  it('from 31 January the next month is February, then March', async () => {
    const { page } = await seeded(browser, { now: new Date('2026-01-31T12:00:00+01:00') });
    const period = page.getByTestId('calendar-period');
    await period.filter({ hasText: 'Enero 2026' }).waitFor();
    await page.getByRole('button', { name: 'Siguiente' }).click();
    await period.filter({ hasText: 'Febrero 2026' }).waitFor();
    assert.equal(
      await page.locator('[data-testid="month-day"]').first().getAttribute('data-day'),
      '2026-01-26',
    );
    await page.getByRole('button', { name: 'Siguiente' }).click();
    await period.filter({ hasText: 'Marzo 2026' }).waitFor();
    await bars(page, 'b_ana').first().waitFor();
  });

  it('opens a booking by its id and by its linked event on the event route', async () => {
    const byId = await seeded(browser, { hash: '#/calendar/event/b_marta' });
    await byId.page.getByRole('dialog').getByText('Marta Sanz').waitFor();
    assert.equal(await byId.page.getByRole('dialog').getAttribute('data-booking-id'), 'b_marta');

    const { page } = await seeded(browser, { hash: '#/calendar/event/evt_feed_1' });
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Carla Conflicto').waitFor();
    assert.match(await dialog.innerText(), /Bajo[\s\S]*26\/03\/2026[\s\S]*29\/03\/2026/);
  });

  it('deletes a booking from its dialog after "¿Estás seguro?"', async () => {
    const { page, dialogs, projectId, problems } = await seeded(browser);
    await bars(page, 'b_ana').first().click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Detalle de Reserva').waitFor();
    assert.match(
      await dialog.innerText(),
      /Ático[\s\S]*Ana <b>Ruiz<\/b>[\s\S]*1 PAX[\s\S]*16\/03\/2026[\s\S]*18\/03\/2026/,
    );
    await page.screenshot({ path: join(SHOTS, 'calendar-detail-1280.png') });
    await dialog.getByRole('button', { name: 'Eliminar Reserva' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(dialogs, ['¿Estás seguro?']);
    await bars(page, 'b_ana').first().waitFor({ state: 'detached' });
    assert.equal(await bars(page, 'b_luis').count(), 1);
    // gone from the saved project too
    const saved = async () => {
      const rec = await libraryRecord(page, projectId);
      return queryBytes(page, rec.data, "SELECT count(*) FROM bookings WHERE id = 'b_ana'");
    };
    for (let i = 0; i < 50 && (await saved())[0][0] !== 0; i++) await page.waitForTimeout(100);
    assert.deepEqual(await saved(), [[0]]);
    assert.deepEqual(problems, []);
  });

  it('a booking with an outside reference is read-only in its dialog', async () => {
    const { page } = await seeded(browser, {
      bookings: [
        [
          'b_ota',
          'a_atico',
          '2026-03-19',
          '2026-03-21',
          'confirmed',
          'Olga OTA',
          200,
          { external_ref: 'HM123' },
        ],
      ],
    });
    await bars(page, 'b_ota').first().click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Sincronizado con OTA (Solo Lectura)').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Eliminar Reserva' }).count(), 0);
  });

  it('leaves out a row with a malformed date, logs it once and draws the rest', async () => {
    const { page, warnings, problems } = await seeded(browser, {
      bookings: [
        ...BOOKINGS,
        ['b_bad', 'a_bajo', '2026-03-32', '2026-04-02', 'confirmed', 'Fecha Rota', 100],
        ['b_bad2', 'a_atico', '2026-03-21', '21/03/2026', 'confirmed', 'Otra Rota', 100],
      ],
    });
    await bars(page, 'b_luis').first().waitFor();
    for (const v of ['Semana', 'Año', 'Mes']) {
      await view(page, v).click();
      await page
        .getByTestId(v === 'Semana' ? 'week-view' : v === 'Año' ? 'year-view' : 'month-view')
        .waitFor();
    }
    assert.equal(await page.getByText('Calendario no disponible').count(), 0);
    assert.equal(await bars(page, 'b_bad').count(), 0);
    assert.equal(await bars(page, 'b_ana').count(), 1);
    assert.deepEqual(warnings.filter((w) => w.startsWith('[Calendar]')).sort(), [
      '[Calendar] skipped booking b_bad2: Invalid day format: 21/03/2026',
      '[Calendar] skipped booking b_bad: Invalid day in date: 2026-03-32',
    ]);
    assert.deepEqual(problems, []);
  });

  it('draws every bar of a month taller than the window: each in its lane, the last reached by scroll and keyboard', async () => {
    // 150 stays on one week: 150 lanes, several windows tall
    const busy = Array.from({ length: 150 }, (_, i) => [
      `b_busy${i}`,
      APARTMENTS[i % 3][0],
      '2026-03-16',
      `2026-03-${String(17 + (i % 3)).padStart(2, '0')}`,
      'confirmed',
      `Huésped ${i}`,
      100 + i,
    ]);
    const { page, problems } = await seeded(browser, { bookings: [...BOOKINGS, ...busy] });
    // the rows loaded, then every lane drawn
    await bars(page, 'b_busy0').waitFor();
    await page.locator('[data-testid="month-view"][data-drawn="all"]').waitFor();
    const week = page.locator('[data-testid="month-week"]').filter({ has: bars(page, 'b_busy0') });
    const drawn = await week
      .getByTestId('calendar-bar')
      .evaluateAll((els) => els.map((e) => [e.dataset.bookingId, Number(e.dataset.lane)]));
    // every stay of that week once, one lane each from the top down
    const ids = new Set(drawn.map(([id]) => id));
    for (const [id] of busy) assert.ok(ids.has(id), `${id} drawn`);
    assert.equal(ids.size, drawn.length);
    const lanes = drawn.map(([, lane]) => lane).sort((a, b) => a - b);
    assert.equal(lanes[lanes.length - 1] + 1, new Set(lanes).size, 'no lane left empty');
    assert.ok(lanes.length > 150);
    // the lowest lane's bar: scrolled to, it shows; focused, Enter opens its booking
    const lowest = drawn.find(([, lane]) => lane === lanes[lanes.length - 1])[0];
    const bar = bars(page, lowest);
    await bar.scrollIntoViewIfNeeded();
    assert.ok(await bar.isVisible());
    await bar.focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.getByRole('dialog').getAttribute('data-booking-id'), lowest);
    assert.deepEqual(problems, []);
  });
});
