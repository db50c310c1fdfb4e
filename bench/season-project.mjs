/* global window, indexedDB */
// Shared by the page benches: a project of a season's scale in 50 apartments, stored in the
// page's IndexedDB and opened. `bookings` sets the size; the ledger holds 2.5 movements per
// booking (a fifth of them stays) and there is one traveller per four bookings, so the
// 100-booking anchor has the same shape as the 20,000-booking project.
import initSqlJs from 'sql.js';
import { launch } from '../tests/e2e/browser.mjs';

const DAY = 86_400_000;
const day = (offset) => new Date(Date.now() + offset * DAY).toISOString().slice(0, 10);

/** The counts of a project of `bookings` bookings. */
export function seasonSize(bookings) {
  return { bookings, movements: Math.round(bookings * 2.5), travelers: Math.max(1, bookings / 4) };
}

/** Fills a fresh project database (sql.js) with the season of `bookings` bookings. */
export function fillSeason(db, bookings) {
  const size = seasonSize(bookings);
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
  for (let t = 0; t < size.travelers; t++)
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
  // the stays spread over four years around today, whatever the size
  const spread = Math.min(1460, bookings);
  const stayOf = (i) => {
    const start = (i % spread) - Math.floor(spread / 2);
    return { apartment: i % 50, start, end: start + 2 + (i % 5) };
  };
  // Every 500th booking is a double booking when another stay of its apartment overlaps it:
  // the app flags only stays that really overlap, so a pass finds nothing to correct.
  const overlapped = new Set();
  const byApartment = new Map();
  for (let i = 0; i < bookings; i++) {
    const s = stayOf(i);
    if (!byApartment.has(s.apartment)) byApartment.set(s.apartment, []);
    byApartment.get(s.apartment).push({ i, ...s });
  }
  for (const stays of byApartment.values()) {
    stays.sort((a, b) => a.start - b.start);
    let latest = null;
    for (const s of stays) {
      if (latest && s.start < latest.end) overlapped.add(s.i).add(latest.i);
      if (!latest || s.end > latest.end) latest = s;
    }
  }
  for (let i = 0; i < bookings; i++) {
    const { start, end } = stayOf(i);
    booking.run([
      `b${i}`,
      `a${i % 50}`,
      `t${i % size.travelers}`,
      day(start),
      day(end),
      i % 9 === 0 ? 'pending' : 'confirmed',
      100 + (i % 400),
      sources[i % 4],
      `Huésped ${i}`,
      i,
      i % 500 === 0 && overlapped.has(i) ? 1 : 0,
    ]);
  }
  booking.free();
  const movement = db.prepare(
    "INSERT INTO accounting_movements (id, date, type, category, concept, apartment_id, property_id, reservation_id, amount_gross, amount_net, payment_method, accounting_bucket, platform, check_in, check_out, source_event_type, event_state, created_at, updated_at) VALUES (?, ?, 'income', 'Alquiler', ?, ?, 'bench-p', ?, 200, 200, 'Tarjeta', 'A', 'manual', ?, ?, ?, ?, ?, ?)",
  );
  for (let m = 0; m < size.movements; m++) {
    const b = m % bookings;
    const start = (b % spread) - Math.floor(spread / 2);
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

/**
 * In the page: the library's record of project `key`, its database as Base64; `stored` says how
 * the build under test keeps it (a Blob, or inline bytes as builds before the Blob did).
 */
export const readStoredRecord = (key) =>
  new Promise((resolve, reject) => {
    const req = indexedDB.open('VarneloPersistence');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const get = req.result.transaction('projects').objectStore('projects').get(key);
      get.onsuccess = async () => {
        const { data, ...rest } = get.result;
        const blob = data instanceof Blob;
        const bytes = new Uint8Array(blob ? await data.arrayBuffer() : data);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
          text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        req.result.close();
        resolve({ ...rest, data: btoa(text), stored: blob ? 'blob' : 'bytes' });
      };
      get.onerror = () => reject(get.error);
    };
  });

/** In the page: writes a record read by `readStoredRecord` back, with a new database, as it was kept. */
export const writeStoredRecord = ({ stored, ...r }) =>
  new Promise((resolve, reject) => {
    const text = atob(r.data);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    const req = indexedDB.open('VarneloPersistence');
    req.onsuccess = () => {
      const tx = req.result.transaction('projects', 'readwrite');
      tx.objectStore('projects').put({
        ...r,
        data: stored === 'bytes' ? bytes : new Blob([bytes]),
        sizeBytes: bytes.length,
        lastModified: Date.now(),
      });
      tx.oncomplete = () => (req.result.close(), resolve());
      tx.onerror = () => reject(tx.error);
    };
  });

/** Makes a new project in the page at `url`, saves it and answers its library record. */
export async function newProjectRecord(page, url) {
  await page.goto(url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();
  await page.evaluate(() => window.projectManager.saveProject());
  const id = await page.evaluate(() => localStorage.getItem('active_project_id'));
  return page.evaluate(readStoredRecord, id);
}

/**
 * Makes a new project in the page, replaces its stored database by the filled one and opens
 * it again at `route`; `fill(db)` receives the sql.js database of the new project.
 */
export async function storeFilledProject(page, url, fill, route = '#/travelers') {
  const template = await newProjectRecord(page, url);
  const SQL = await initSqlJs();
  const db = new SQL.Database(Buffer.from(template.data, 'base64'));
  fill(db);
  const data = Buffer.from(db.export()).toString('base64');
  db.close();
  await page.goto(`${url}version.json`);
  await page.evaluate(writeStoredRecord, { ...template, data });
  await page.goto(`${url}${route}`);
  await page.locator('main [data-page]').waitFor({ timeout: 60_000 });
}

/** A season of `bookings` bookings stored and opened in the page, with its property active. */
export async function openSeasonProject(page, url, bookings, route) {
  await storeFilledProject(page, url, (db) => fillSeason(db, bookings), route);
  await page.evaluate(() => window.projectManager.setActivePropertyId('bench-p'));
}

/** "<figure> ms, anchor <anchor> ms, ratio <r>×" for a figure and its anchor of the same run. */
export function ratioLine(figure, anchor) {
  return `${figure.toFixed(0)} ms against ${anchor.toFixed(0)} ms with 100 bookings: ${(figure / anchor).toFixed(2)}×`;
}

/** `loads(page)` in a browser of its own, closed after it: an anchor that shares no state. */
export async function inOwnBrowser(loads) {
  const browser = await launch();
  try {
    const { page } = await browser.newPage();
    return await loads(page);
  } finally {
    await browser.close();
  }
}
