/* global window, HTMLCanvasElement */
// The check-in desk in a real browser: the week's arrivals and their requests, a document
// scanned through the real reader, the traveller saved linked to a booking or with a new stay,
// the form's export, and the advice when a picture holds nothing readable.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SHOTS, go, inStore, launch, noToasts, servedForFile, toast } from './pages.mjs';
import { openSeeded, picture } from './guest-seed/open.mjs';
import { seededProject } from './guest-seed/seed.mjs';

const ZONE = [
  'IDESPBAA000589599999999R<<<<<<',
  '8001014F3106028ESP<<<<<<<<<<<9',
  'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
];
// The same card with a wrong control letter in its DNI number and a wrong birth-date check digit.
const DAMAGED = [
  'IDESPBAA000589599999999T<<<<<<',
  '8001017F3106028ESP<<<<<<<<<<<9',
  'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
];
const WHATSAPP = 'Hola! Por favor, completa el registro de viajeros para tu estancia usando este enlace: ';

const server = servedForFile();
let bytes;
let browser;
before(async () => {
  bytes = await seededProject();
  browser = await launch();
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
after(async () => {
  await browser?.close();
});

const requests = (page) =>
  inStore(page, (store) =>
    store.query('SELECT booking_id, status, token FROM checkin_requests ORDER BY booking_id'),
  );
const field = (page, label) => page.getByLabel(label, { exact: true });
const reviewNote = async (page, label) => {
  const id = await field(page, label).getAttribute('aria-describedby');
  return id ? page.locator(`[id="${id}"]`).innerText() : null;
};
const row = (page, name) => page.getByTestId('arrival-row').filter({ hasText: name });

async function download(page, click) {
  const [file] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: file.suggestedFilename(), text: readFileSync(await file.path(), 'utf8') };
}

describe('check-in desk in Chromium', () => {
  it('lists the week: counters, stored and ledger-only arrivals, WhatsApp text copied and sent, e-mail without SMTP kept pending', async () => {
    const { page, problems } = await openSeeded(browser, server, bytes);
    await go(page, '/checkin-scan', 'CheckInScan');
    await page.locator('[data-mode="LIST"]').waitFor();
    const counters = await page.locator('[data-counter]').allInnerTexts();
    assert.deepEqual(
      counters.map((t) => t.replace(/\s+/g, ' ')),
      ['PENDIENTES 3', 'ENVIADOS 0', 'COMPLETADOS 0'],
    );
    assert.equal(
      await page.getByTestId('arrival-row').count(),
      2,
      'the ledger-only arrival is counted, not listed',
    );
    const lucia = await row(page, 'Lucía Pérez').innerText();
    assert.match(lucia, /^22\b/);
    assert.match(lucia, /Ref: HM-LUCIA-202/);
    assert.match(lucia, /Pendiente/);
    assert.match(lucia, /\d\d\/\d\d\/\d{4} → \d\d\/\d\d\/\d{4}/);
    // at each size the guest, the stay and the reference read on a line each, clear of the actions
    for (const [width, height] of [
      [1280, 800],
      [1080, 720],
      [390, 844],
    ]) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: join(SHOTS, `checkin-list-${width}.png`), fullPage: true });
      const lines = await row(page, 'Lucía Pérez').evaluate((li) => {
        const buttons = [...li.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
        return ['div.truncate', '[data-stay]', '[data-stay] + div'].map((sel) => {
          const el = li.querySelector(sel);
          const box = el.getBoundingClientRect();
          const under = buttons.some(
            (b) => b.left < box.right && box.left < b.right && b.top < box.bottom && box.top < b.bottom,
          );
          return { text: el.textContent, height: Math.round(box.height), under };
        });
      });
      for (const line of lines) {
        assert.ok(line.height <= 24, `at ${width} px "${line.text}" takes ${line.height} px`);
        assert.equal(line.under, false, `at ${width} px "${line.text}" lies under an action`);
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    await row(page, 'Lucía Pérez').getByRole('button', { name: 'Copia para WhatsApp' }).click();
    await toast(page, 'Mensaje copiado al portapapeles para WhatsApp');
    const token = (await requests(page)).find((r) => r.booking_id === 'b_lucia').token;
    assert.equal(
      await page.evaluate(() => navigator.clipboard.readText()),
      `${WHATSAPP}${server.url.replace(/\/$/, '')}/#/checkin/${token}`,
    );
    await row(page, 'Lucía Pérez').getByText('Enviado').waitFor();
    await noToasts(page);

    await row(page, 'Marco Rossi').getByRole('button', { name: 'Enviar por Email' }).click();
    await toast(page, 'Configura el SMTP en Ajustes para enviar emails');
    assert.deepEqual(
      (await requests(page)).map((r) => [r.booking_id, r.status]),
      [
        ['b_lucia', 'SENT'],
        ['b_marco', 'PENDING'],
        ['ledger-only', 'PENDING'],
      ],
    );

    // with SMTP set: a guest without an address is told so; one with an address gets the link
    // queued in the booking's conversation, shown in the inbox, and only then is it sent
    await inStore(page, async (store) =>
      store.saveSettings({ ...(await store.getSettings()), smtp_host: 'smtp.example.es' }),
    );
    await noToasts(page);
    await row(page, 'Marco Rossi').getByRole('button', { name: 'Enviar por Email' }).click();
    await toast(
      page,
      'El huésped de esta reserva no tiene email: añádelo en su ficha o usa "Copia para WhatsApp"',
    );
    await inStore(page, (store) =>
      store.executeWithParams("UPDATE bookings SET traveler_id = 't_carmen' WHERE id = 'b_marco'"),
    );
    // the guest linked elsewhere, the desk opened again
    await go(page, '/travelers', 'Travelers');
    await go(page, '/checkin-scan', 'CheckInScan');
    await noToasts(page);
    await row(page, 'Marco Rossi').getByRole('button', { name: 'Enviar por Email' }).click();
    await toast(page, 'Solicitud enviada por email');
    await row(page, 'Marco Rossi').getByText('Enviado').waitFor();
    const marco = (await requests(page)).find((r) => r.booking_id === 'b_marco');
    assert.equal(marco.status, 'SENT');
    const queued = await inStore(page, (store) =>
      store.query(
        `SELECT m.channel, m.status, m.direction, m.body, c.traveler_id, c.booking_id
         FROM messages m JOIN conversations c ON c.id = m.conversation_id`,
      ),
    );
    assert.equal(queued.length, 1);
    assert.deepEqual(
      { ...queued[0], body: undefined },
      {
        channel: 'EMAIL',
        status: 'PENDING',
        direction: 'OUTBOUND',
        body: undefined,
        traveler_id: 't_carmen',
        booking_id: 'b_marco',
      },
    );
    assert.ok(queued[0].body.includes(`/#/checkin/${marco.token}`), queued[0].body);
    await go(page, '/comms', 'Communications');
    await page.getByTestId('conversation-row').filter({ hasText: 'Carmen' }).click();
    await page.getByTestId('bubble').filter({ hasText: marco.token }).waitFor();
    // no e-mail account is set up: the channel gives it up as it would any reply, and the
    // open thread shows that with the reason
    await page
      .locator('[data-testid="bubble"][data-status="FAILED"]')
      .filter({ hasText: marco.token })
      .waitFor();
    await page.getByTestId('thread').getByText('FATAL: Cuenta no encontrada').waitFor();
    assert.deepEqual(
      problems.filter((p) => !/^console: Email Send Error .*FATAL: Cuenta no encontrada/.test(p)),
      [],
    );
  });

  it('scans a card into the stored traveller (other case), exports it quietly, and links it to the booking', async () => {
    const { page, problems, logs } = await openSeeded(browser, server, bytes);
    await go(page, '/checkin-scan', 'CheckInScan');
    await row(page, 'Lucía Pérez').getByRole('button', { name: 'Escanear ahora' }).click();
    await page.locator('[data-mode="SCAN"]').waitFor();
    await page.getByText('Vinculando a: Lucía Pérez').waitFor();
    assert.equal(await field(page, 'Propiedad').inputValue(), 'p1');
    assert.equal(await field(page, 'Apartamento').inputValue(), 'a1');

    await field(page, 'Nombre').fill('Tecleado');
    await page.getByLabel('Foto del documento').setInputFiles({
      name: 'dni.png',
      mimeType: 'image/png',
      buffer: picture({ lines: ZONE }),
    });
    await page.getByText('Viajero ya registrado. Datos actualizados.').waitFor({ timeout: 120_000 });
    await page.getByText('Viajero Existente').waitFor();
    const form = {};
    for (const [key, label] of [
      ['nombre', 'Nombre'],
      ['apellidos', 'Apellidos'],
      ['documento', 'Documento'],
      ['tipo_documento', 'Tipo'],
      ['fecha_nacimiento', 'Nacimiento'],
      ['nacionalidad', 'Nacionalidad'],
      ['email', 'Email (Opcional)'],
    ])
      form[key] = await field(page, label).inputValue();
    assert.deepEqual(form, {
      nombre: 'Carmen',
      apellidos: 'Española Española',
      documento: '99999999R',
      tipo_documento: 'DNI',
      fecha_nacimiento: '1980-01-01',
      nacionalidad: 'ESP',
      email: 'carmen@example.es',
    });
    // every check digit of a clean card read as printed: nothing to review
    assert.equal(await page.locator('[data-review]').count(), 0);
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: width === 390 ? 844 : 800 });
      await page.screenshot({ path: join(SHOTS, `checkin-scan-${width}.png`), fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    const exported = await download(page, () =>
      page.getByRole('button', { name: 'Exportar JSON (Parte)' }).click(),
    );
    assert.equal(exported.name, 'checkin_99999999R.json');
    assert.equal(exported.text, JSON.stringify({ ...form, telefono: '600111222' }, null, 2));

    await page.getByRole('button', { name: 'Guardar Viajero & Check-in' }).click();
    await toast(page, 'Viajero vinculado a la reserva: Lucía Pérez');
    await page.locator('main [data-page="Travelers"]').waitFor();
    const [traveler] = await inStore(page, (store) =>
      store.query("SELECT * FROM travelers WHERE id = 't_carmen'"),
    );
    assert.deepEqual(
      [
        traveler.nombre,
        traveler.documento,
        traveler.direccion,
        traveler.localidad,
        traveler.traveler_key,
        traveler.needs_document,
      ],
      ['Carmen', '99999999R', 'Calle Luna 5', 'Málaga', 'key-carmen', 0],
    );
    assert.equal(traveler.created_at, Date.UTC(2025, 0, 5));
    const booking = await inStore(page, (store) => store.getBooking('b_lucia'));
    assert.equal(booking.traveler_id, 't_carmen');
    assert.equal(JSON.parse(booking.field_sources).traveler_id, 'CHECKIN_SCAN');
    assert.equal(
      (await inStore(page, (store) => store.query('SELECT COUNT(*) AS n FROM travelers')))[0].n,
      1,
      'no second traveller',
    );
    assert.deepEqual(
      logs.filter((l) => /99999999|Carmen|CARMEN|ESPANOLA/i.test(l)),
      [],
      'no document data on the console',
    );
    assert.deepEqual(problems, []);
  });

  it('marks beside its field what the scanned zone does not prove, until the host edits it', async () => {
    const { page, problems } = await openSeeded(browser, server, bytes);
    await go(page, '/checkin-scan', 'CheckInScan');
    await page.getByRole('button', { name: 'Escaneo Manual' }).click();
    await page.locator('[data-mode="SCAN"]').waitFor();
    await page.getByLabel('Foto del documento').setInputFiles({
      name: 'dni.png',
      mimeType: 'image/png',
      buffer: picture({ lines: DAMAGED }),
    });
    await page.locator('[data-review]').first().waitFor({ timeout: 120_000 });
    await page.locator('[data-scanning]').waitFor({ state: 'detached' });
    assert.equal(await field(page, 'Documento').inputValue(), 'BAA000589', 'the support number, not the DNI');
    assert.equal(await reviewNote(page, 'Documento'), 'Es el soporte: DNI/NIE erróneo.');
    assert.equal(await field(page, 'Nacimiento').inputValue(), '1980-01-01');
    assert.equal(await reviewNote(page, 'Nacimiento'), 'Dígito de control erróneo.');
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: width === 390 ? 844 : 800 });
      await page.screenshot({ path: join(SHOTS, `checkin-review-${width}.png`), fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    await field(page, 'Documento').fill('99999999R');
    await page.locator('[data-review]').nth(1).waitFor({ state: 'detached' });
    assert.equal(await reviewNote(page, 'Documento'), null);
    assert.equal(await reviewNote(page, 'Nacimiento'), 'Dígito de control erróneo.');
    assert.deepEqual(problems, []);
  });

  it('refuses an empty document, exports under safe names, saves an unlinked stay, and a blank 4,000 × 3,000 photo is reduced and gets the notice', async () => {
    const { page, problems } = await openSeeded(browser, server, bytes);
    await page.evaluate(() => {
      window.__pictures = [];
      const toDataURL = HTMLCanvasElement.prototype.toDataURL;
      HTMLCanvasElement.prototype.toDataURL = function (type, quality) {
        window.__pictures.push({ type, width: this.width, height: this.height });
        return toDataURL.call(this, type, quality);
      };
    });
    await go(page, '/checkin-scan', 'CheckInScan');
    await page.getByRole('button', { name: 'Escaneo Manual' }).click();
    await page.locator('[data-mode="SCAN"]').waitFor();

    const empty = await download(page, () =>
      page.getByRole('button', { name: 'Exportar JSON (Parte)' }).click(),
    );
    assert.equal(empty.name, 'checkin_scan.json');
    assert.deepEqual(JSON.parse(empty.text), {
      nombre: '',
      apellidos: '',
      documento: '',
      tipo_documento: 'DNI',
      fecha_nacimiento: '',
      nacionalidad: 'ESP',
      email: '',
      telefono: '',
    });

    const count = async () =>
      (
        await inStore(page, (store) =>
          store.query('SELECT (SELECT COUNT(*) FROM travelers) + (SELECT COUNT(*) FROM stays) AS n'),
        )
      )[0].n;
    await field(page, 'Nombre').fill('Pedro');
    await page.getByRole('button', { name: 'Guardar Viajero & Check-in' }).click();
    await toast(page, 'Nombre y Documento son obligatorios');
    assert.equal(await count(), 1, 'nothing written');

    await field(page, 'Documento').fill('X/../1 2ñ');
    const odd = await download(page, () =>
      page.getByRole('button', { name: 'Exportar JSON (Parte)' }).click(),
    );
    assert.equal(odd.name, 'checkin_X_.._1_2_.json');

    await page.getByLabel('Foto del documento').setInputFiles({
      name: 'blank.jpg',
      mimeType: 'image/jpeg',
      buffer: picture({ size: '4000x3000', format: 'jpg' }),
    });
    await page
      .getByText('No se pudo leer el documento. Intenta mejorar la iluminación o rellenar manualmente.')
      .waitFor({ timeout: 120_000 });
    // reduced, then made black and white, never through a lossy encoding
    assert.deepEqual(await page.evaluate(() => window.__pictures), [
      { type: 'image/png', width: 1600, height: 1200 },
      { type: 'image/png', width: 1600, height: 1200 },
    ]);
    assert.equal(await field(page, 'Nombre').inputValue(), 'Pedro', 'the typed name stays');

    await field(page, 'Apartamento').selectOption('');
    await noToasts(page);
    await page.getByRole('button', { name: 'Guardar Viajero & Check-in' }).click();
    await toast(page, 'Viajero guardado y Check-in registrado correctamente.');
    await page.locator('main [data-page="Travelers"]').waitFor();
    const stays = await inStore(page, (store) =>
      store.query(
        'SELECT s.apartment_id, s.check_in, s.check_out, s.source, t.nombre FROM stays s JOIN travelers t ON t.id = s.traveler_id',
      ),
    );
    assert.deepEqual(stays, [
      {
        apartment_id: null,
        check_in: '2026-03-20',
        check_out: '',
        source: 'CHECKIN_SCAN',
        nombre: 'Pedro',
      },
    ]);
    assert.deepEqual(problems, []);
  });
});
