/* global window, document, indexedDB, requestAnimationFrame, HTMLInputElement */
// In Chromium, a project of 20,000 bookings in 50 apartments with 50,000 movements (half the
// bookings listed through theirs): the bookings page from the hash change to its first painted
// rows, and a search keystroke to the painted list (median and 95th percentile).
// Figures only; nothing is asserted.
import initSqlJs from 'sql.js';
import { launch, serve } from '../tests/e2e/browser.mjs';
import { timeToPaint } from './page-timing.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const fmt = (xs) =>
  `median ${pct(xs, 50).toFixed(0)} ms, p95 ${pct(xs, 95).toFixed(0)} ms (min ${sorted(xs)[0].toFixed(0)}, max ${sorted(xs).at(-1).toFixed(0)}, ${xs.length} samples)`;

const day = (n) => new Date(Date.UTC(2024, 0, 1 + n)).toISOString().slice(0, 10);

function fill(db) {
  db.run('BEGIN');
  db.run("INSERT INTO properties (id, name) VALUES ('bench-p', 'Complejo')");
  for (let a = 0; a < 50; a++)
    db.run("INSERT INTO apartments (id, property_id, name) VALUES (?, 'bench-p', ?)", [
      `a${a}`,
      `Apartamento ${a + 1}`,
    ]);
  const booking = db.prepare(
    "INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, total_price, guests, source, guest_name, payment_notes, created_at) VALUES (?, 'bench-p', ?, ?, ?, ?, ?, 2, ?, ?, ?, ?)",
  );
  const sources = ['manual', 'AIRBNB', 'BOOKING', 'VRBO'];
  for (let i = 0; i < 20_000; i++) {
    const start = (i * 7) % 1460;
    booking.run([
      `b${i}`,
      `a${i % 50}`,
      day(start),
      day(start + 2 + (i % 5)),
      i % 9 === 0 ? 'pending' : 'confirmed',
      100 + (i % 400),
      sources[i % 4],
      `Huésped ${i}`,
      i % 3 ? '' : `Nota ${i}`,
      i,
    ]);
  }
  booking.free();
  const movement = db.prepare(
    "INSERT INTO accounting_movements (id, date, type, category, concept, apartment_id, reservation_id, amount_gross, amount_net, payment_method, accounting_bucket, payment_id, platform, created_at, updated_at) VALUES (?, ?, 'income', 'Alquiler', ?, ?, ?, 50, 50, 'Tarjeta', 'A', ?, 'manual', ?, ?)",
  );
  for (let m = 0; m < 50_000; m++) {
    const b = m % 10_000;
    movement.run([`m${m}`, day((b * 7) % 1460), `Pago - Huésped ${b}`, `a${b % 50}`, `b${b}`, `p${m}`, m, m]);
  }
  movement.free();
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

  const loads = [];
  for (let i = 0; i < RUNS; i++) {
    await page.goto(`${server.url}#/`);
    await page.locator('main [data-page="Dashboard"]').waitFor({ timeout: 60_000 });
    loads.push(
      await timeToPaint(
        page,
        () => (window.location.hash = '/bookings'),
        () => document.querySelectorAll('[data-testid="booking-row"]').length > 0,
      ),
    );
  }
  const total = await page.getByRole('list', { name: 'Reservas' }).getAttribute('data-total');
  console.log(`bookings page, ${total} listed rows, hash change to painted first rows: ${fmt(loads)}`);

  const keys = [];
  const word = 'Huésped 1234';
  for (let run = 0; run < RUNS; run++) {
    for (let n = 1; n <= word.length * 2; n++) {
      const value = n <= word.length ? word.slice(0, n) : word.slice(0, word.length * 2 - n);
      keys.push(
        await page.evaluate(
          (text) =>
            new Promise((resolve) => {
              const input = document.querySelector('input[aria-label="Buscar"]');
              const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
              const t0 = performance.now();
              setter.call(input, text);
              input.dispatchEvent(new Event('input', { bubbles: true }));
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
            }),
          value,
        ),
      );
    }
  }
  console.log(`bookings search over ${total} rows, keystroke to painted list: ${fmt(keys)}`);
} finally {
  await browser.close();
  await server.close();
}
