/* Prints figures; asserts nothing about speed. */
import { test, vi } from 'vitest';
import { reconcileBookings } from '../web/channels';
import { SQLiteStore } from '../web/store';
import { quiet } from './channel-bench';
import { counted } from './statement-count';

const line = (text: string) => process.stdout.write(`reconcile ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const day = (n: number) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString().slice(0, 10);

/** A project of `apartments` apartments, `bookings` local bookings spread over them, and one
 * apartment with `events` cached feed events on two connections. */
async function project(apartments: number, bookings: number, events: number): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.getSettings();
  await store.saveProperty({ id: 'prop', name: 'Bench' });
  for (let a = 0; a < apartments; a++)
    await store.saveApartment({ id: `apt${a}`, property_id: 'prop', name: `Apto ${a}` });
  await store.saveChannelConnection({
    id: 'c-bk',
    apartment_id: 'apt0',
    channel_name: 'BOOKING',
    ical_url: 'mock://bk',
    enabled: true,
  });
  await store.saveChannelConnection({
    id: 'c-air',
    apartment_id: 'apt0',
    channel_name: 'AIRBNB',
    ical_url: 'mock://air',
    enabled: true,
  });
  await store.transaction((tx) => {
    for (let i = 0; i < bookings; i++) {
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, project_id, created_at)
         VALUES (?, 'prop', ?, 'placeholder', ?, ?, 'confirmed', 100, 2, 'DIRECT_WEB', ?, 'bench', 0)`,
        [
          `b${i}`,
          `apt${1 + (i % Math.max(1, apartments - 1))}`,
          day(i % 700),
          day((i % 700) + 3),
          `Huésped ${i}`,
        ],
      );
    }
    for (let i = 0; i < events; i++) {
      const uid = `uid-${i}@bench`;
      tx.executeWithParams(
        `INSERT INTO calendar_events (id, connection_id, external_uid, ical_uid, property_id, apartment_id, start_date, end_date, status, summary, description, event_kind, project_id, created_at, updated_at)
         VALUES (?, ?, ?, ?, 'prop', 'apt0', ?, ?, ?, ?, ?, ?, 'bench', 0, 0)`,
        [
          `ev${i}`,
          i % 2 ? 'c-air' : 'c-bk',
          uid,
          uid,
          day(i * 2),
          day(i * 2 + 2 + (i % 3)),
          i % 23 === 0 ? 'cancelled' : 'confirmed',
          i % 5 === 0 ? 'Not available' : `Guest ${i} (Airbnb)`,
          `Total: ${100 + i},50 EUR`,
          i % 5 === 0 ? 'BLOCK' : 'BOOKING',
        ],
      );
    }
  });
  return store;
}

test('reconciliation figures', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  for (const [label, apartments, bookings, events] of [
    ['500 events, one apartment', 1, 0, 500],
    ['2,000 events, 5,000 bookings in the project', 21, 5000, 2000],
  ] as const) {
    const store = await project(apartments, bookings, events);
    const first = await counted(store, () => reconcileBookings(store, 'apt0', quiet));
    line(`${label}, first run: ${first.ms} ms, ${first.statements} statements, ${first.result} conflicts`);
    const again = await counted(store, () => reconcileBookings(store, 'apt0', quiet));
    line(`${label}, second run: ${again.ms} ms, ${again.statements} statements, peak RSS ${peak()} MB`);
    await store.close();
  }
});
