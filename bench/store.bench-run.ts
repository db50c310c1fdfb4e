/* Prints figures; asserts nothing about speed. */
import initSqlJs from 'sql.js';
import { test } from 'vitest';
import { SQLiteStore } from '../web/store';

const mb = (n: number) => (n / 1048576).toFixed(1);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const line = (text: string) => process.stdout.write(`store ${text}\n`);

async function databaseOf(sizeMb: number): Promise<Uint8Array> {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.exec('CREATE TABLE media_assets (id TEXT PRIMARY KEY, data_base64 TEXT)');
  const chunk = 'x'.repeat(64 * 1024);
  const stmt = db.prepare('INSERT INTO media_assets VALUES (?, ?)');
  for (let i = 0; i < sizeMb * 16; i++) stmt.run([`m${i}`, chunk]);
  stmt.free();
  const bytes = db.export();
  db.close();
  return bytes;
}

test('store figures', async () => {
  for (const size of [1, 10, 50, 100]) {
    const bytes = await databaseOf(size);
    const store = new SQLiteStore();
    let t = performance.now();
    await store.load(bytes, { projectId: 'bench' });
    const open = performance.now() - t;
    t = performance.now();
    const out = await store.export();
    const exp = performance.now() - t;
    line(
      `load+open ${size} MB: ${open.toFixed(0)} ms; export ${mb(out.length)} MB: ${exp.toFixed(0)} ms; peak rss ${peak()} MB`,
    );
    await store.close();
  }

  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  let t = performance.now();
  await Promise.all(
    Array.from({ length: 10_000 }, (_, i) =>
      store.executeWithParams('INSERT INTO travelers (id, nombre, project_id) VALUES (?, ?, ?)', [
        `t${i}`,
        'Ana',
        'bench',
      ]),
    ),
  );
  line(`10000 queued single-row writes: ${(performance.now() - t).toFixed(0)} ms`);

  t = performance.now();
  await Promise.all(
    Array.from({ length: 2_000 }, (_, i) =>
      store.upsertRow('apartments', { id: `a${i % 100}`, name: `Apt ${i}`, project_id: 'bench' }),
    ),
  );
  line(`2000 upserts of 100 rows: ${(performance.now() - t).toFixed(0)} ms`);

  // A ledger of 5,000 bookings: each a dated stay (1 in 100 provisional) and nine movements.
  await store.transaction((tx) => {
    for (let b = 0; b < 5_000; b++) {
      tx.executeWithParams(
        "INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, date, concept, source_event_type, event_state, check_in, check_out, created_at) VALUES (?, 'bench', ?, 'income', 0, '2024-01-01', 'Ana', 'STAY_RESERVATION', ?, '2024-01-01', '2024-01-04', ?)",
        [`s${b}`, `r${b}`, b % 100 === 0 ? 'provisional' : 'confirmed', b * 10],
      );
      for (let i = 1; i < 10; i++) {
        tx.executeWithParams(
          "INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, date, payment_id, created_at) VALUES (?, 'bench', ?, 'income', 10, '2024-01-01', ?, ?)",
          [`m${b}_${i}`, `r${b}`, i % 3 ? null : `p${b}_${i}`, b * 10 + i],
        );
      }
    }
  });
  const runs: number[] = [];
  let counts = await store.getCounts();
  for (let i = 0; i < 5; i++) {
    t = performance.now();
    counts = await store.getCounts();
    runs.push(performance.now() - t);
  }
  runs.sort((a, b) => a - b);
  t = performance.now();
  const rebuilt = await store.getBookingsFromAccounting();
  const rebuild = performance.now() - t;
  line(
    `getCounts on ${counts.accounting} movements: ${runs[2]!.toFixed(1)} ms median of 5 (${counts.active_bookings} bookings, ${counts.provisional_bookings} provisional); rebuilding the ${rebuilt.length} bookings instead: ${rebuild.toFixed(0)} ms; peak rss ${peak()} MB`,
  );
});
