/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { SQLiteStore } from '../web/store';

const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const line = (text: string) => process.stdout.write(`ledger ${text}\n`);

async function timed<T>(work: () => Promise<T>, runs = 5): Promise<{ ms: string; result: T }> {
  let result = await work();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    result = await work();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(runs / 2)]!.toFixed(1), result };
}

async function openWithApartments(count: number): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.transaction((tx) => {
    for (let p = 0; p < 5; p++)
      tx.executeWithParams('INSERT INTO properties (id, name) VALUES (?, ?)', [`P${p}`, `Casa ${p}`]);
    for (let a = 0; a < count; a++)
      tx.executeWithParams('INSERT INTO apartments (id, property_id, name, project_id) VALUES (?, ?, ?, ?)', [
        `a${a}`,
        `P${a % 5}`,
        `Apto ${a}`,
        'bench',
      ]);
  });
  return store;
}

const day = (i: number) => {
  const d = new Date(Date.UTC(2024, 0, 1 + (i % 366)));
  return d.toISOString().slice(0, 10);
};

test('ledger figures', async () => {
  // 50,000 movements over 50 apartments and 2024: per reservation a stay and four movements.
  const store = await openWithApartments(50);
  await store.transaction((tx) => {
    for (let i = 0; i < 50_000; i++) {
      const r = Math.floor(i / 5);
      const stay = i % 5 === 0;
      const expense = i % 5 === 4;
      tx.executeWithParams(
        `INSERT INTO accounting_movements (id, date, type, concept, apartment_id, reservation_id, amount_gross, amount_net,
           accounting_bucket, payment_method, payment_id, source_event_type, check_in, check_out, project_id, created_at, updated_at)
         VALUES (?, ?, ?, 'Reserva', ?, ?, ?, ?, ?, 'Tarjeta', ?, ?, ?, ?, 'bench', ?, ?)`,
        [
          `m${i}`,
          day(r),
          expense ? 'expense' : 'income',
          `a${r % 50}`,
          `r${r}`,
          stay ? 0 : 120,
          stay ? 0 : 100,
          i % 7 === 0 ? 'B' : 'A',
          stay || expense ? null : `p${i}`,
          stay ? 'STAY_RESERVATION' : null,
          stay ? day(r) : null,
          stay ? day(r + 3) : null,
          i,
          i,
        ],
      );
    }
  });
  const list = await timed(() => store.getMovements('ALL'));
  const rebuilt = await timed(() => store.getBookingsFromAccounting());
  const summary = await timed(() => store.getAccountingSummaryByApartment(2024, 'ALL'));
  const series = await timed(() => store.getAccountingTimeSeries(2024, 'A', 'P1'));
  line(`50000 movements, 50 apartments, one year (median of 5):`);
  line(`  getMovements("ALL"): ${list.ms} ms (${list.result.length} rows)`);
  line(`  getBookingsFromAccounting: ${rebuilt.ms} ms (${rebuilt.result.length} bookings)`);
  line(`  getAccountingSummaryByApartment: ${summary.ms} ms (${summary.result.length} rows)`);
  line(`  getAccountingTimeSeries: ${series.ms} ms (${series.result.length} months)`);
  line(`  peak rss ${peak()} MB`);
  await store.close();

  // 5,000 confirmed bookings beside 20,000 movements, a fifth of them already paid.
  const base = await openWithApartments(50);
  await base.transaction((tx) => {
    for (let b = 0; b < 5_000; b++)
      tx.executeWithParams(
        `INSERT INTO bookings (id, project_id, apartment_id, status, total_price, check_in, check_out, guest_name, source)
         VALUES (?, 'bench', ?, 'confirmed', 300, ?, ?, 'Ana', 'Airbnb')`,
        [`b${b}`, `a${b % 50}`, day(b), day(b + 3)],
      );
    for (let i = 0; i < 20_000; i++)
      tx.executeWithParams(
        `INSERT INTO accounting_movements (id, date, type, reservation_id, amount_gross, amount_net, accounting_bucket,
           payment_id, project_id, created_at) VALUES (?, ?, 'income', ?, 100, 100, 'A', ?, 'bench', ?)`,
        [`m${i}`, day(i), i % 5 === 0 ? `b${i % 5000}` : `other${i}`, i % 5 === 0 ? `p${i}` : null, i],
      );
  });
  let t = performance.now();
  const created = await base.generateBaseMovementsFromBookings();
  const first = performance.now() - t;
  t = performance.now();
  const again = await base.generateBaseMovementsFromBookings();
  const second = performance.now() - t;
  line(
    `generateBaseMovementsFromBookings, 5000 bookings beside 20000 movements: ${first.toFixed(0)} ms (${created} created); run again: ${second.toFixed(0)} ms (${again} created); peak rss ${peak()} MB`,
  );
});
