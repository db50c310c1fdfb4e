/* global window, document, indexedDB */
// In Chromium, a project of 20,000 bookings in 50 apartments, 50,000 movements (a fifth of them
// stays) and 5,000 travellers: the home page from the hash change to every card filled, each
// arrival query on the open store, and one Pulse screenshot read through the bookings page
// (time and the browser's peak memory). Figures only; nothing is asserted.
import initSqlJs from 'sql.js';
import { launch, serve } from '../tests/e2e/browser.mjs';
import { browserPss } from './browser-memory.mjs';
import { median, timeToPaint } from './page-timing.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const DAY = 86_400_000;
const day = (offset) => new Date(Date.now() + offset * DAY).toISOString().slice(0, 10);

function fill(db) {
  db.run('BEGIN');
  db.run("INSERT INTO properties (id, name) VALUES ('bench-p', 'Complejo')");
  for (let a = 0; a < 50; a++)
    db.run("INSERT INTO apartments (id, property_id, name) VALUES (?, 'bench-p', ?)", [
      `a${a}`,
      `Apto ${a + 1}`,
    ]);
  const traveler = db.prepare(
    'INSERT INTO travelers (id, nombre, apellidos, email, fecha_nacimiento) VALUES (?, ?, ?, ?, ?)',
  );
  for (let t = 0; t < 5_000; t++)
    traveler.run([
      `t${t}`,
      `Nombre${t}`,
      `Apellido${t}`,
      `g${t % 4_000}@mail.test`,
      `19${50 + (t % 50)}-${day(t % 365).slice(5)}`,
    ]);
  traveler.free();
  const booking = db.prepare(
    "INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, created_at, conflict_detected) VALUES (?, 'bench-p', ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?)",
  );
  const sources = ['manual', 'AIRBNB', 'BOOKING', 'DIRECT_WEB'];
  for (let i = 0; i < 20_000; i++) {
    const start = (i % 1460) - 730;
    booking.run([
      `b${i}`,
      `a${i % 50}`,
      `t${i % 5_000}`,
      day(start),
      day(start + 2 + (i % 5)),
      i % 9 === 0 ? 'pending' : 'confirmed',
      100 + (i % 400),
      sources[i % 4],
      `Huésped ${i}`,
      i,
      i % 500 === 0 ? 1 : 0,
    ]);
  }
  booking.free();
  const movement = db.prepare(
    "INSERT INTO accounting_movements (id, date, type, category, concept, apartment_id, property_id, reservation_id, amount_gross, amount_net, payment_method, accounting_bucket, platform, check_in, check_out, source_event_type, event_state, created_at, updated_at) VALUES (?, ?, 'income', 'Alquiler', ?, ?, 'bench-p', ?, 200, 200, 'Tarjeta', 'A', 'manual', ?, ?, ?, ?, ?, ?)",
  );
  for (let m = 0; m < 50_000; m++) {
    const b = m % 20_000;
    const start = (b % 1460) - 730;
    const stay = m % 5 === 0;
    movement.run([
      `m${m}`,
      day(start),
      `Huésped ${b}`,
      `a${b % 50}`,
      `b${b}`,
      stay ? day(start) : null,
      stay ? day(start + 3) : null,
      stay ? 'STAY_RESERVATION' : null,
      stay ? (m % 3 ? 'confirmed' : 'provisional') : null,
      m,
      m,
    ]);
  }
  movement.free();
  db.run(
    "INSERT INTO channel_connections (id, apartment_id, channel_name, ical_url, enabled, last_status) VALUES ('c1', 'a0', 'Airbnb', 'mock://x', 1, 'OK')",
  );
  db.run(
    "INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, source, guest_name, needs_details, created_at) VALUES ('pulse', 'bench-p', 'a0', ?, ?, 'pending', 'BOOKING', '', 1, 1)",
    [day(30), day(33)],
  );
  db.run('COMMIT');
}

const server = await serve();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(() => window.projectManager.saveProject());
  const id = await page.evaluate(() => localStorage.getItem('active_project_id'));
  const template = await page.evaluate(
    (key) =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open('VarneloPersistence');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const get = req.result.transaction('projects').objectStore('projects').get(key);
          get.onsuccess = () => {
            const { data, ...rest } = get.result;
            const bytes = new Uint8Array(data);
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000)
              text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            req.result.close();
            resolve({ ...rest, data: btoa(text) });
          };
          get.onerror = () => reject(get.error);
        };
      }),
    id,
  );
  const SQL = await initSqlJs();
  const db = new SQL.Database(Buffer.from(template.data, 'base64'));
  fill(db);
  const data = Buffer.from(db.export()).toString('base64');
  db.close();
  await page.goto(`${server.url}version.json`);
  await page.evaluate(
    (r) =>
      new Promise((resolve, reject) => {
        const text = atob(r.data);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
        const req = indexedDB.open('VarneloPersistence');
        req.onsuccess = () => {
          const tx = req.result.transaction('projects', 'readwrite');
          tx.objectStore('projects').put({
            ...r,
            data: bytes,
            sizeBytes: bytes.length,
            lastModified: Date.now(),
          });
          tx.oncomplete = () => (req.result.close(), resolve());
          tx.onerror = () => reject(tx.error);
        };
      }),
    { ...template, data },
  );
  await page.goto(`${server.url}#/travelers`);
  await page.locator('main [data-page]').waitFor({ timeout: 60_000 });
  await page.evaluate(() => window.projectManager.setActivePropertyId('bench-p'));

  const loads = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => (window.location.hash = '/travelers'));
    await page.locator('main [data-page="Travelers"]').waitFor();
    loads.push(
      await timeToPaint(
        page,
        () => (window.location.hash = '/'),
        () =>
          document.querySelector('[data-figure="Viajeros"]')?.textContent === '5000' &&
          [...document.querySelectorAll('b')].some((b) => b.textContent === 'ACTIVA'),
      ),
    );
  }
  console.log(
    `dashboard, 20,000 bookings / 50,000 movements / 5,000 travellers, hash change to every card filled: median ${median(loads).toFixed(0)} ms (${loads.map((x) => x.toFixed(0)).join(', ')})`,
  );

  const queries = await page.evaluate(async (runs) => {
    const store = window.projectManager.getStore();
    const calls = {
      'getUpcomingArrivals(7)': () => store.getUpcomingArrivals(7, 'bench-p'),
      'getProvisionalArrivals(7)': () => store.getProvisionalArrivals(7, 'bench-p'),
      'getPendingCheckins(1)': () => store.getPendingCheckins(1, 'bench-p'),
      'getBirthdaysToday()': () => store.getBirthdaysToday('bench-p'),
    };
    const out = {};
    for (const [name, call] of Object.entries(calls)) {
      const times = [];
      let rows = 0;
      for (let i = 0; i < runs; i++) {
        const t = performance.now();
        rows = (await call()).length;
        times.push(performance.now() - t);
      }
      times.sort((a, b) => a - b);
      out[name] = { median: times[Math.floor(times.length / 2)], rows };
    }
    return out;
  }, RUNS);
  for (const [name, { median: ms, rows }] of Object.entries(queries))
    console.log(`dashboard query ${name}: median ${ms.toFixed(1)} ms, ${rows} rows`);

  // one screenshot read, cold, through the bookings page's completion dialog
  const png = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1170;
    canvas.height = 2532;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = '#111';
    ctx.font = '56px sans-serif';
    ['Reserva de Maria Lopez', 'Localizador 1234 567 890', 'Total: EUR 456,78', '2 adultos 1 niño'].forEach(
      (line, i) => ctx.fillText(line, 60, 200 + i * 160),
    );
    return canvas.toDataURL('image/png').split(',')[1];
  });
  await page.evaluate(() => (window.location.hash = '/bookings/pulse'));
  await page.getByRole('button', { name: /Completar desde Pulse/ }).click({ timeout: 60_000 });
  const idle = browserPss();
  let peak = idle;
  const sampler = setInterval(() => (peak = Math.max(peak, browserPss())), 100);
  const t = performance.now();
  await page.getByTestId('pulse-file').setInputFiles({
    name: 'pulse.png',
    mimeType: 'image/png',
    buffer: Buffer.from(png, 'base64'),
  });
  await page
    .locator('[data-sonner-toast]')
    .filter({ hasText: /OCR: Datos detectados|Error al procesar/ })
    .first()
    .waitFor({ timeout: 120_000 });
  const ms = performance.now() - t;
  clearInterval(sampler);
  const locator = await page.getByLabel('Localizador').inputValue();
  console.log(
    `pulse screenshot read 1,170 × 2,532 (cold: worker, core and "spa" data loaded): ${ms.toFixed(0)} ms, peak memory of the browser's processes (PSS) ${(peak / 1024).toFixed(0)} MB (${(idle / 1024).toFixed(0)} MB before), locator ${locator === '1234567890' ? 'read' : 'NOT read'}`,
  );
} finally {
  await browser.close();
  await server.close();
}
