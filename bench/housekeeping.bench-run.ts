/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { CleaningTaskService } from '../web/housekeeping';
import { addDaysIso, SQLiteStore } from '../web/store';

const line = (text: string) => process.stdout.write(`housekeeping ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);

const APARTMENTS = 300;
const BOOKINGS = 50_000;
const STAYS = 5_000;
const FIRST_DAY = '2024-01-01';
const DAYS = 730;

/** 50,000 bookings and 5,000 stays over two years in 300 apartments, 1 in 20 cancelled. */
async function filledStore(): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.transaction((tx) => {
    for (let i = 0; i < BOOKINGS; i++) {
      const checkIn = addDaysIso(FIRST_DAY, (i * 7) % DAYS);
      tx.executeWithParams(
        'INSERT INTO bookings (id, apartment_id, check_in, check_out, status, project_id) VALUES (?, ?, ?, ?, ?, ?)',
        [
          `b${i}`,
          `a${i % APARTMENTS}`,
          checkIn,
          addDaysIso(checkIn, 2 + (i % 6)),
          i % 20 ? 'confirmed' : 'cancelled',
          'bench',
        ],
      );
    }
    for (let i = 0; i < STAYS; i++) {
      const checkIn = addDaysIso(FIRST_DAY, (i * 11) % DAYS);
      tx.executeWithParams('INSERT INTO stays (id, apartment_id, check_in, check_out) VALUES (?, ?, ?, ?)', [
        `s${i}`,
        `a${(i * 13) % APARTMENTS}`,
        checkIn,
        addDaysIso(checkIn, 3),
      ]);
    }
  });
  return store;
}

async function perCall(store: SQLiteStore, label: string): Promise<void> {
  const service = new CleaningTaskService(store);
  const days = Array.from({ length: 30 }, (_, i) => addDaysIso('2024-06-01', i * 3));
  let created = 0;
  let t = performance.now();
  for (const day of days) created += await service.generateDailyTasks(day);
  const first = (performance.now() - t) / days.length;
  t = performance.now();
  for (const day of days) await service.generateDailyTasks(day);
  const again = (performance.now() - t) / days.length;
  line(
    `generateDailyTasks, ${label}: ${first.toFixed(2)} ms per call creating ${(created / days.length).toFixed(0)} tasks; ` +
      `${again.toFixed(2)} ms per call with nothing left to create (${days.length} days); peak rss ${peak()} MB`,
  );
}

test('housekeeping figures', async () => {
  const t = performance.now();
  const store = await filledStore();
  line(
    `fixture: ${BOOKINGS} bookings, ${STAYS} stays, ${APARTMENTS} apartments in ${(performance.now() - t).toFixed(0)} ms`,
  );
  await perCall(store, 'no index on bookings(check_out)');
  await store.execute('DELETE FROM cleaning_tasks');
  await store.execute('CREATE INDEX bench_bookings_check_out ON bookings (check_out)');
  await perCall(store, 'index on bookings(check_out)');
  await store.close();
});
