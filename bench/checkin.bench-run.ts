/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { connectGuestsStore, loadCheckinService } from '../web/guests';
import { SQLiteStore } from '../web/store';
import { counted } from './statement-count';

const line = (text: string) => process.stdout.write(`checkin ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);

const dayFrom = (base: Date, offset: number) =>
  new Date(Date.UTC(base.getUTCFullYear(), base.getUTCMonth(), base.getUTCDate() + offset))
    .toISOString()
    .slice(0, 10);

test('check-in request figures', async () => {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.getSettings();
  const today = new Date();
  // 20,000 bookings spread over a year around today; 10,000 reservations in the ledger with
  // five movements each, half of them for stored bookings, a tenth as feed stays.
  await store.transaction((tx) => {
    for (let i = 0; i < 20_000; i++) {
      const checkIn = dayFrom(today, (i % 365) - 180);
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, external_ref, project_id)
         VALUES (?, 'P', ?, ?, ?, ?, ?, 'bench')`,
        [
          `b${i}`,
          `a${i % 40}`,
          checkIn,
          dayFrom(today, (i % 365) - 177),
          i % 7 === 0 ? 'cancelled' : 'confirmed',
          i % 3 === 0 ? `HM${String(i).padStart(8, '0')}` : i % 10 === 1 ? `uid-${i}@feed` : null,
        ],
      );
    }
    for (let i = 0; i < 50_000; i++) {
      const r = Math.floor(i / 5);
      const reservation = r % 10 === 1 ? `uid-${r * 2 + 1}@feed` : r % 2 === 0 ? `b${r}` : `ledger-${r}`;
      const checkIn = dayFrom(today, (r % 365) - 180);
      tx.executeWithParams(
        `INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, date, check_in, check_out, source_event_type)
         VALUES (?, 'bench', ?, ?, 50, ?, ?, ?, ?)`,
        [
          `m${i}`,
          reservation,
          i % 5 === 4 ? 'expense' : 'income',
          checkIn,
          i % 5 === 0 ? checkIn : null,
          i % 5 === 0 ? dayFrom(today, (r % 365) - 177) : null,
          i % 5 === 0 ? 'STAY_RESERVATION' : null,
        ],
      );
    }
  });
  connectGuestsStore(() => store);
  const service = await loadCheckinService();
  const reads = await counted(store, () =>
    Promise.all([store.getBookings(), store.getBookingsFromAccounting()]),
  );
  line(`reading the bookings and the ledger alone: ${reads.ms} ms`);
  const first = await counted(store, () => service.regenerateRequests());
  line(
    `first run (20,000 bookings, 50,000 movements): ${first.ms} ms, ${first.statements} statements, ${first.result.length} requests`,
  );
  const second = await counted(store, () => service.regenerateRequests());
  line(`second run (nothing new): ${second.ms} ms, ${second.statements} statements`);
  line(`peak RSS: ${peak()} MB`);
});
