// A season's ledger for the tests that compare a read of the merged bookings list moved into
// SQL with the read it replaces (over `seedLargeProject`'s bookings).
import type { SQLiteStore } from '../store';
import { day } from '../store/test-helpers';

const BASE = Date.UTC(2026, 0, 1);

const MOVEMENT = `INSERT INTO accounting_movements (id, date, type, concept, reservation_id, amount_gross,
  check_in, check_out, source_event_type, event_state, import_hash, payment_id, project_id, created_at)
  VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`;

/**
 * Movements over the seeded bookings as a ledger collects them: payments of booking rows
 * (by id and by outside reference), stays of their own, loose stays, base income rows of
 * paid and unpaid reservations, provisional and nameless stays, expenses, rows of no project
 * and of another, stays that begin the same day.
 */
export async function seedLedger(store: SQLiteStore, movements: number) {
  const project = store.getProjectScopeId();
  await store.transaction((tx) => {
    for (let m = 0; m < movements; m++) {
      const b = (m * 7) % 20_000;
      const kind = m % 10;
      // reservations: a booking row's id, its outside reference, or one of no row
      const res =
        kind === 9
          ? ''
          : m % 6 === 0
            ? `uid-${b - (b % 3)}@feed`
            : m % 4 === 0
              ? `orphan-${m % 3_000}`
              : `b${b}`;
      // the records of no booking row crowd around the first day the figures are taken on
      const start = res.startsWith('orphan') || !res ? (m % 23) - 6 : Math.floor(b / 50) * 3 - 600;
      const stay = kind < 4 || kind === 9;
      const state = m % 13 === 0 ? 'provisional' : m % 17 === 0 ? '' : 'confirmed';
      tx.executeWithParams(MOVEMENT, [
        kind === 9 && m % 20 === 9 && m < 20_000 ? `b${m}` : `m${m}`,
        day(start + (m % 3)),
        kind === 7 ? 'expense' : 'income',
        m % 23 === 0 ? '' : m % 29 === 0 ? 'Bloqueado' : `Cliente ${m % 5_000}`,
        res || null,
        m % 19 === 0 ? 0 : m % 31 === 0 ? -40 : 50 + (m % 200),
        // base income rows carry the dates of the booking they stood for
        stay || kind === 5 || m % 11 === 0 ? day(start + (m % 2) + (kind === 5 ? 9 : 0)) : null,
        stay || kind === 5 ? day(start + 2 + (m % 4) + (kind === 5 ? 9 : 0)) : m % 11 === 0 ? '' : null,
        stay ? 'STAY_RESERVATION' : null,
        stay || m % 5 === 0 ? state : null,
        kind === 5 ? `base_booking_${res}` : null,
        kind === 6 || kind === 8 ? `pay-${m}` : null,
        m % 37 === 0 ? null : m % 43 === 0 ? 'other-project' : project,
        BASE + Math.floor(m / 9) * 1000,
      ]);
    }
  });
}
