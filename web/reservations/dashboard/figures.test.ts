import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { isBlockOrProvisional } from '../../store';
import { openStore, seedLargeProject } from '../../store/test-helpers';
import { registerBookingStore } from '../store';
import { readRealArrivals } from '../bookings/list-sql';
import { seedLedger } from '../test-ledger';
import {
  figuresFromLists,
  ledgerBlocksThisWeek,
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

  /** The ledger's blocks and provisional records arriving in the week, as the lists give them. */
  const listedBlocks = (l: MergedLists, { today, weekEnd }: FigureDays) =>
    l.accounting
      .filter((b) => isBlockOrProvisional(b) && !!b.check_in && b.check_in >= today && b.check_in <= weekEnd)
      .map((b) => b.id)
      .sort();

  it.each(DAYS)('equal the counts over the merged lists on %o', async (days) => {
    const counted = await mergedBookingFigures(store, days);
    // counted straight from the tables: the bookings page's list is not built for them
    expect(
      await store.query("SELECT name FROM temp.sqlite_master WHERE name LIKE 'bl\\_%' ESCAPE '\\'"),
    ).toEqual([]);
    lists ??= await readMergedLists(store);
    expect(counted).toEqual(figuresFromLists(lists, days));
    // the figures are not all zero: the comparison says something
    expect(counted.staysToday).toBeGreaterThan(0);
    const blocks = await ledgerBlocksThisWeek(store, days);
    expect(blocks).toEqual(listedBlocks(lists, days));
  });

  it.each(DAYS)(
    "read the week's real arrivals off the merged list as the lists give them on %o",
    async (days) => {
      lists ??= await readMergedLists(store);
      const inWeek = (b: { check_in?: string | null }) =>
        !!b.check_in && b.check_in >= days.today && b.check_in <= days.weekEnd;
      const byCheckIn = (a: { check_in?: string | null }, b: { check_in?: string | null }) =>
        String(a.check_in).localeCompare(String(b.check_in));
      for (const t of ['bl_grp', 'bl_byref', 'bl_lst', 'bl_rebuilt', 'bl_list'])
        await store.query(`DROP TABLE IF EXISTS temp.${t}`);
      const read = (await readRealArrivals(store, days.today, days.weekEnd)).sort(byCheckIn);
      // read straight from the tables too
      expect(
        await store.query("SELECT name FROM temp.sqlite_master WHERE name LIKE 'bl\\_%' ESCAPE '\\'"),
      ).toEqual([]);
      const expected = lists.real.filter(inWeek).sort(byCheckIn);
      expect(read.map((b) => b.id)).toEqual(expected.map((b) => b.id));
      expect(read.length).toBeGreaterThan(0);
    },
  );

  it('count and find the blocks as the lists do when an amount is stored as text', async () => {
    // a nameless stay of the week whose only amount is text: the ledger reads it as a number
    await store.executeWithParams(
      `INSERT INTO accounting_movements (id, date, type, reservation_id, amount_gross, check_in, check_out,
         source_event_type, event_state, concept, project_id)
       VALUES ('m-text', ?1, 'income', 'orphan-text', '0,0', ?1, ?2, 'STAY_RESERVATION', 'confirmed', '', 'p1')`,
      [DAYS[0]!.today, DAYS[0]!.weekEnd],
    );
    try {
      const textLists = await readMergedLists(store);
      expect(await mergedBookingFigures(store, DAYS[0]!)).toEqual(figuresFromLists(textLists, DAYS[0]!));
      const blocks = await ledgerBlocksThisWeek(store, DAYS[0]!);
      expect(blocks).toEqual(listedBlocks(textLists, DAYS[0]!));
      expect(blocks).toContain('orphan-text');
    } finally {
      await store.executeWithParams("DELETE FROM accounting_movements WHERE id = 'm-text'");
    }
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

// The ledgers most projects have: each reservation the id of a booking row. The figures then
// count the rows alone; a ledger record of no row, a loose stay or a reservation named by a
// row's outside reference make them count the ledger's records too.
describe('the home page figures over a ledger of the rows own ids', () => {
  const days: FigureDays = { today: day(0), tomorrow: day(1), weekEnd: day(7) };
  const MOVEMENT = `INSERT INTO accounting_movements (id, date, type, concept, reservation_id, amount_gross,
    check_in, check_out, source_event_type, event_state, project_id) VALUES (?, ?, 'income', ?, ?, ?, ?, ?, ?, ?, 'p1')`;

  async function seasonStore() {
    const store = await openStore('p1');
    await store.transaction((tx) => {
      for (let i = 0; i < 300; i++) {
        const start = day((i % 40) - 10);
        tx.executeWithParams(
          `INSERT INTO bookings (id, apartment_id, check_in, check_out, status, total_price, guest_name,
             event_kind, external_ref, project_id) VALUES (?, 'a1', ?, ?, 'confirmed', ?, ?, ?, ?, 'p1')`,
          [
            `b${i}`,
            start,
            day((i % 40) - 7),
            i % 7 === 0 ? 0 : 90,
            i % 11 === 0 ? '' : i % 5 === 0 ? 'Zoë Núñez' : `Guest ${i}`,
            i % 13 === 0 ? 'BLOCK' : 'BOOKING',
            `ref-${i}`,
          ],
        );
        // two movements a reservation: its stay and a payment
        tx.executeWithParams(MOVEMENT, [
          `s${i}`,
          start,
          `Guest ${i}`,
          `b${i}`,
          90,
          start,
          day((i % 40) - 7),
          'STAY_RESERVATION',
          'confirmed',
        ]);
        tx.executeWithParams(MOVEMENT, [`p${i}`, start, `Guest ${i}`, `b${i}`, 10, null, null, null, null]);
      }
    });
    return store;
  }

  const stay = (id: string, reservation: string | null, state = 'confirmed') => [
    id,
    days.today,
    'Ana',
    reservation,
    120,
    days.today,
    day(3),
    'STAY_RESERVATION',
    state,
  ];
  it.each([
    ['each reservation a row of its id', []],
    ['a reservation of no row', [stay('o1', 'orphan-1')]],
    ['a provisional reservation of no row', [stay('o2', 'orphan-2', 'provisional')]],
    ['a loose stay', [stay('o3', null)]],
    ["a reservation named by a row's outside reference", [stay('o4', 'ref-4')]],
  ])('equal the counts over the merged lists: %s', async (_case, movements) => {
    const store = await seasonStore();
    for (const m of movements) await store.executeWithParams(MOVEMENT, m);
    const lists = await readMergedLists(store);
    const counted = await mergedBookingFigures(store, days);
    expect(counted).toEqual(figuresFromLists(lists, days));
    expect(counted.arrivalsToday).toBeGreaterThan(0);
    // the week's arrivals in the list's order: records of one check-in day as the merge lists them
    const inWeek = (b: { check_in?: string | null }) =>
      !!b.check_in && b.check_in >= days.today && b.check_in <= days.weekEnd;
    const arriving = await readRealArrivals(store, days.today, days.weekEnd);
    expect(arriving.map((b) => b.id)).toEqual(lists.real.filter(inWeek).map((b) => b.id));
  });
});
