import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore, seedLargeProject } from '../../store/test-helpers';
import { registerBookingStore } from '../store';
import {
  figuresFromLists,
  mergedBookingFigures,
  readMergedLists,
  type FigureDays,
  type MergedLists,
} from './figures';

registerBookingStore();

const DAY = 86_400_000;
const BASE = Date.UTC(2026, 0, 1);
const day = (offset: number) => new Date(BASE + offset * DAY).toISOString().slice(0, 10);
const DAYS: FigureDays[] = [
  { today: day(9), tomorrow: day(10), weekEnd: day(16) },
  { today: day(-300), tomorrow: day(-299), weekEnd: day(-293) },
  { today: day(400), tomorrow: day(401), weekEnd: day(407) },
];

const MOVEMENT = `INSERT INTO accounting_movements (id, date, type, concept, reservation_id, amount_gross,
  check_in, check_out, source_event_type, event_state, import_hash, payment_id, project_id, created_at)
  VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`;

/**
 * Movements over the seeded bookings as a ledger collects them: payments of booking rows
 * (by id and by outside reference), stays of their own, loose stays, base income rows of
 * paid and unpaid reservations, provisional and nameless stays, expenses, rows of no project
 * and of another, stays that begin the same day.
 */
async function seedLedger(store: SQLiteStore, movements: number) {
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

describe('the home page figures counted in SQL', () => {
  let store: SQLiteStore;
  let lists: MergedLists | undefined;
  beforeAll(async () => {
    store = await openStore('p1');
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await seedLargeProject(store);
    await seedLedger(store, 30_000);
  }, 120_000);
  afterAll(() => vi.restoreAllMocks());

  it.each(DAYS)('equal the counts over the merged lists on %o', async (days) => {
    lists ??= await readMergedLists(store);
    const counted = await mergedBookingFigures(store, days);
    expect(counted).toEqual(figuresFromLists(lists, days));
    // the figures are not all zero: the comparison says something
    expect(counted?.staysToday).toBeGreaterThan(0);
  });

  it('give way to the lists when an amount is stored as text', async () => {
    await store.executeWithParams(
      `INSERT INTO accounting_movements (id, date, type, reservation_id, amount_gross, project_id)
       VALUES ('m-text', '2026-01-10', 'income', 'orphan-text', '12,5', 'p1')`,
    );
    expect(await mergedBookingFigures(store, DAYS[0]!)).toBeNull();
    await store.executeWithParams("DELETE FROM accounting_movements WHERE id = 'm-text'");
  });

  it.each([
    [
      "SELECT 1 FROM bookings b WHERE b.external_ref = ? AND b.external_ref != ''",
      'idx_bookings_external_ref',
    ],
    // the calendar's range and the day's departures
    ['SELECT * FROM bookings WHERE check_in < ? AND check_out > ?', 'idx_bookings_stay_dates'],
    [
      "SELECT apartment_id FROM bookings WHERE status = 'confirmed' AND (check_out = ? OR check_out = ?)",
      'idx_bookings_stay_dates',
    ],
  ])('%s searches %s', async (sql, index) => {
    const plan = await store.query(
      `EXPLAIN QUERY PLAN ${sql}`,
      ['2026-01-01', '2026-02-01'].slice(0, sql.split('?').length - 1),
    );
    expect(plan.map((r) => String(r.detail)).join('\n')).toMatch(
      new RegExp(`SEARCH \\w+ USING (COVERING )?INDEX ${index}`),
    );
  });
});
