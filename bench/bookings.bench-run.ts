/* Prints figures; asserts nothing about speed. */
import { test, vi } from 'vitest';
import type { Booking } from '../web/reservations';
import { SQLiteStore } from '../web/store';

const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const line = (text: string) => process.stdout.write(`bookings ${text}\n`);
const day = (n: number) => new Date(Date.UTC(2024, 0, 1 + n)).toISOString().slice(0, 10);

function booking(i: number): Booking {
  const start = (i * 3) % 1460;
  const paid = (n: number, method: string) => ({
    id: `pay${i}_${n}`,
    type: n === 0 ? 'confirmacion' : n === 1 ? 'final' : 'extra',
    amount: 100 + n,
    date: day(start),
    method,
    status: n < 2 ? 'pagado' : 'pendiente',
  });
  return {
    id: `b${i}`,
    property_id: 'prop_default',
    apartment_id: `a${i % 40}`,
    check_in: day(start),
    check_out: day(start + 3),
    status: 'confirmed',
    total_price: 303,
    guests: 2,
    source: 'manual',
    guest_name: `Huésped ${i}`,
    created_at: i,
    payments: [paid(0, 'Tarjeta'), paid(1, 'Efectivo'), paid(2, 'Bizum')],
  };
}

test('booking figures', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.transaction((tx) => {
    for (let i = 0; i < 50_000; i++) {
      tx.executeWithParams(
        "INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, amount_net, date, payment_id, created_at) VALUES (?, 'bench', ?, 'income', 10, 10, ?, ?, ?)",
        [`m${i}`, `old${i % 10_000}`, day(i % 1460), i % 2 ? `op${i}` : null, i],
      );
    }
  });

  let t = performance.now();
  for (let i = 0; i < 5_000; i++) await store.saveBooking(booking(i));
  const saves = performance.now() - t;
  const movements = (await store.query('SELECT COUNT(*) AS n FROM accounting_movements'))[0]!.n;
  line(
    `saveBooking of 5000 (3 payment lines, 2 paid) over 50000 movements: ${saves.toFixed(0)} ms, ${(saves / 5000).toFixed(2)} ms per save; ${movements} movements after; peak rss ${peak()} MB`,
  );

  t = performance.now();
  for (let i = 0; i < 5_000; i++) await store.saveBooking(booking(i));
  const again = performance.now() - t;
  line(
    `saveBooking of the same 5000 again: ${again.toFixed(0)} ms, ${(again / 5000).toFixed(2)} ms per save`,
  );

  const rows = await store.query('SELECT * FROM bookings');
  t = performance.now();
  for (const row of rows) {
    const { deleted_at: _deleted, ...record } = row;
    await store.upsertRow('bookings', record);
  }
  const floor = performance.now() - t;
  line(
    `upsertRow of the same 5000 rows (the floor): ${floor.toFixed(0)} ms, ${(floor / 5000).toFixed(2)} ms per row`,
  );

  await store.transaction((tx) => {
    for (let i = 5_000; i < 20_000; i++) {
      const b = booking(i);
      tx.executeWithParams(
        "INSERT INTO bookings (id, project_id, apartment_id, check_in, check_out, status, total_price, guest_name, payments_json) VALUES (?, 'bench', ?, ?, ?, 'confirmed', 303, ?, ?)",
        [b.id, b.apartment_id, b.check_in, b.check_out, b.guest_name, JSON.stringify(b.payments)],
      );
    }
  });
  t = performance.now();
  const all = await store.getBookings();
  const first = performance.now() - t;
  const runs: number[] = [];
  for (let i = 0; i < 5; i++) {
    t = performance.now();
    await store.getBookings();
    runs.push(performance.now() - t);
  }
  runs.sort((a, b) => a - b);
  line(
    `getBookings of ${all.length}: first ${first.toFixed(0)} ms, then ${runs[2]!.toFixed(0)} ms median of 5; peak rss ${peak()} MB`,
  );

  for (const [label, from, to] of [
    ['a month', '2025-06-01', '2025-07-01'],
    ['a year', '2025-01-01', '2026-01-01'],
  ] as const) {
    const runs: number[] = [];
    let found = 0;
    for (let i = 0; i < 5; i++) {
      t = performance.now();
      found = (await store.queryReservationsByRange(null, from, to)).length;
      runs.push(performance.now() - t);
    }
    runs.sort((a, b) => a - b);
    line(
      `queryReservationsByRange over 20000 for ${label}: ${runs[2]!.toFixed(1)} ms median of 5 (${found} bookings)`,
    );
  }
  await store.close();
});
