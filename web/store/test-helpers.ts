import initSqlJs from 'sql.js';
import { SQLiteStore } from './store';
import './settings';

/** A store opened on a fresh empty database. */
export async function openStore(projectId: string | null = 'p1'): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId });
  return store;
}

/** Bytes of a database built from SQL text, as an older version of the program left it. */
export async function bytesFromSql(sql: string): Promise<Uint8Array> {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.exec(sql);
  const bytes = db.export();
  db.close();
  return bytes;
}

export async function layoutOf(store: SQLiteStore): Promise<string> {
  return (await store.query('SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name'))
    .map((r) => `${r.type} ${r.name} ${r.tbl_name}\n${r.sql ?? ''}`)
    .join('\n');
}

// A season's project for the tests that compare a read moved into SQL with the read it
// replaces: 50 apartments and 20,000 bookings, with what real data has — stays that start the
// same day, rows of no project and of another, blocks, cancellations, e-mail proposals.

const DAY = 86_400_000;
const BASE = Date.UTC(2026, 0, 1);
export const day = (offset: number): string => new Date(BASE + offset * DAY).toISOString().slice(0, 10);

export interface LargeProjectSize {
  apartments?: number;
  bookings?: number;
}

/** Fills the open store's project (its scope id) with apartments and bookings. */
export async function seedLargeProject(store: SQLiteStore, size: LargeProjectSize = {}): Promise<void> {
  const apartments = size.apartments ?? 50;
  const bookings = size.bookings ?? 20_000;
  const project = store.getProjectScopeId();
  await store.transaction((tx) => {
    tx.executeWithParams("INSERT INTO properties (id, name) VALUES ('seed-p', 'Complejo')");
    for (let a = 0; a < apartments; a++)
      tx.executeWithParams("INSERT INTO apartments (id, property_id, name) VALUES (?, 'seed-p', ?)", [
        `a${a}`,
        `Apto ${a + 1}`,
      ]);
    for (let i = 0; i < bookings; i++) {
      const apartment = `a${(i * 7) % apartments}`;
      // Every 13th booking starts the same day as the one before it in its apartment.
      const start = Math.floor(i / apartments) * 3 - 600 - (i % 13 === 0 ? 3 : 0);
      const kind = i % 17 === 0 ? 'BLOCK' : 'BOOKING';
      const proposal = i % 101 === 0;
      const snapshot = proposal
        ? JSON.stringify({
            id: `b${i}`,
            provider: i % 2 ? 'AIRBNB' : 'OTHER',
            status: ['HOLD', 'CONFIRMED', 'PENDING_CONFIRMATION', 'INQUIRY'][i % 4],
            apartment_hint: i % 3 ? `Apto ${((i * 7) % apartments) + 1}` : '',
            provider_reservation_id: `HM${i}`,
            linked_calendar_event_id: i % 5 === 0 ? `ev${i}` : undefined,
          })
        : null;
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status,
           total_price, guests, source, guest_name, created_at, project_id, event_kind, event_state,
           provisional_id, policy_snapshot, external_ref, payments_json)
         VALUES (?, 'seed-p', ?, 'placeholder', ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        [
          `b${i}`,
          apartment,
          day(start),
          day(start + 2 + (i % 5)),
          kind === 'BLOCK' ? 'blocked' : i % 9 === 0 ? 'cancelled' : i % 11 === 0 ? 'pending' : 'confirmed',
          i % 23 === 0 ? 0 : 100 + (i % 400),
          ['manual', 'AIRBNB', 'BOOKING', 'DIRECT_WEB'][i % 4],
          kind === 'BLOCK' ? 'Blocked' : i % 29 === 0 ? '' : `Huésped ${i}`,
          // Created in bursts: many rows share a creation time.
          BASE + Math.floor(i / 7) * 1000,
          i % 41 === 0 ? null : i % 97 === 0 ? 'other-project' : project,
          kind,
          proposal || i % 31 === 0 ? 'provisional' : 'confirmed',
          proposal ? `b${i}` : null,
          snapshot,
          i % 3 === 0 ? `uid-${i}@feed` : null,
          i % 19 === 0 ? JSON.stringify([{ id: `p${i}`, amount: 50, type: 'deposit' }]) : null,
        ],
      );
    }
  });
}
