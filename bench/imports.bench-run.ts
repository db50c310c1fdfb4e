/* Prints figures; asserts nothing about speed. */
import { test, vi } from 'vitest';
import { SQLiteStore } from '../web/store';
import { runFinancialImport, runTravelerImport, type AccountingMovement } from '../web/accounting';
import { APARTMENTS, bookingRows, financialCsv, travelerCsv } from './import-files.mjs';

const line = (text: string) => process.stdout.write(`imports ${text}\n`);
const heapMb = () => (process.memoryUsage().heapUsed / 1048576).toFixed(0);

/** Peak heap while `work` runs, sampled every 20 ms. */
async function measured<T>(work: () => Promise<T>): Promise<{ ms: string; heap: string; result: T }> {
  let peak = process.memoryUsage().heapUsed;
  const timer = setInterval(() => (peak = Math.max(peak, process.memoryUsage().heapUsed)), 20);
  const t = performance.now();
  const result = await work();
  const ms = (performance.now() - t).toFixed(0);
  clearInterval(timer);
  peak = Math.max(peak, process.memoryUsage().heapUsed);
  return { ms, heap: (peak / 1048576).toFixed(0), result };
}

async function project(bookings: number, travelers = 0): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.transaction((tx) => {
    tx.executeWithParams("INSERT INTO properties (id, name, project_id) VALUES ('P', 'Casa', 'bench')", []);
    for (let a = 0; a < APARTMENTS; a++)
      tx.executeWithParams(
        "INSERT INTO apartments (id, property_id, name, project_id) VALUES (?, 'P', ?, 'bench')",
        [`a${a}`, `Apto ${a}`],
      );
    for (const b of bookingRows(bookings))
      tx.executeWithParams(
        `INSERT INTO bookings (id, project_id, property_id, apartment_id, check_in, check_out, status, guest_name, booking_key, source)
         VALUES (?, 'bench', 'P', ?, ?, ?, 'confirmed', ?, ?, 'Airbnb')`,
        [b.id, b.apartment_id, b.check_in, b.check_out, b.guest_name, b.booking_key],
      );
    for (let t = 0; t < travelers; t++)
      tx.executeWithParams(
        `INSERT INTO travelers (id, nombre, apellidos, documento, email, telefono, fecha_nacimiento, project_id, traveler_key)
         VALUES (?, ?, ?, ?, ?, ?, '1980-01-01', 'bench', ?)`,
        [
          `t${t}`,
          `Nombre${t}`,
          `Apellido${t}`,
          t % 3 ? `${String(t).padStart(8, '0')}X` : null,
          `p${t}@x.es`,
          `6${String(t).padStart(8, '0')}`,
          `k${t}`,
        ],
      );
  });
  return store;
}

const quiet = () => {};

test('import figures', async () => {
  vi.spyOn(console, 'log').mockImplementation(quiet);
  for (const [lines, bookings] of [
    [5_000, 2_000],
    [100_000, 20_000],
  ] as const) {
    const text = financialCsv(lines, bookings);
    const store = await project(bookings);
    const first = await measured(() =>
      runFinancialImport(store, text, quiet, quiet, { saveProject: async () => {} }),
    );
    const r = first.result;
    line(
      `financial ${lines} lines (70 % keyed) against ${bookings} bookings: ${first.ms} ms, peak heap ${first.heap} MB` +
        ` (imported ${r.imported}, created ${r.bookingsCreated}, found ${r.bookingsUpdated}, by score ${r.linked}, skipped ${r.skipped})`,
    );
    const again = await measured(() =>
      runFinancialImport(store, text, quiet, quiet, { saveProject: async () => {} }),
    );
    line(
      `  the same file again: ${again.ms} ms, peak heap ${again.heap} MB (imported ${again.result.imported}, duplicates ${again.result.duplicates}, created ${again.result.bookingsCreated})`,
    );
    await store.close();

    // the floor: one saveMovement per line, nothing looked up
    const bare = await project(bookings);
    const floor = await measured(async () => {
      const now = Date.now();
      for (let i = 0; i < lines; i++) {
        const m: AccountingMovement = {
          id: `m${i}`,
          date: '2024-05-01',
          type: 'income',
          amount_gross: 100,
          amount_net: 100,
          accounting_bucket: 'A',
          import_hash: `h${i}`,
          movement_key: `h${i}`,
          created_at: now,
          updated_at: now,
        };
        await bare.saveMovement(m);
      }
    });
    line(`  floor, a bare saveMovement loop over ${lines} rows: ${floor.ms} ms, peak heap ${floor.heap} MB`);
    await bare.close();
  }

  const store = await project(0, 10_000);
  const travellers = await measured(() =>
    runTravelerImport(store, travelerCsv(100_000), quiet, quiet, {
      mode: 'FLEXIBLE',
      saveProject: async () => {},
    }),
  );
  const t = travellers.result;
  line(
    `travellers 100000 rows into 10000 travellers: ${travellers.ms} ms, peak heap ${travellers.heap} MB` +
      ` (complete ${t.complete}, pending ${t.pending}, skipped ${t.skipped})`,
  );
  line(`heap after ${heapMb()} MB`);
  await store.close();
});
