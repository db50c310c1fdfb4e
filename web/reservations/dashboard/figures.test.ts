import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore, seedLargeProject } from '../../store/test-helpers';
import { registerBookingStore } from '../store';
import { readRealArrivals } from '../bookings/list-sql';
import { seedLedger } from '../test-ledger';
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

  it.each(DAYS)(
    "read the week's real arrivals off the merged list as the lists give them on %o",
    async (days) => {
      lists ??= await readMergedLists(store);
      const inWeek = (b: { check_in?: string | null }) =>
        !!b.check_in && b.check_in >= days.today && b.check_in <= days.weekEnd;
      const byCheckIn = (a: { check_in?: string | null }, b: { check_in?: string | null }) =>
        String(a.check_in).localeCompare(String(b.check_in));
      const read = (await readRealArrivals(store, days.today, days.weekEnd)).sort(byCheckIn);
      const expected = lists.real.filter(inWeek).sort(byCheckIn);
      expect(read.map((b) => b.id)).toEqual(expected.map((b) => b.id));
      expect(read.length).toBeGreaterThan(0);
    },
  );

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
