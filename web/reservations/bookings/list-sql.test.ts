import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { day, openStore, seedLargeProject } from '../../store/test-helpers';
import { seedLedger } from '../test-ledger';
import {
  INITIAL_FILTERS,
  SORT_OPTIONS,
  filterBookings,
  listContext,
  mergeBookings,
  sortBookings,
  type ListContext,
  type ListFilters,
  type ListedBooking,
  type SortKey,
} from './list';
import {
  LIST_STEPS,
  ListClosedError,
  findListed,
  readListSummary,
  readListWindow,
  readVerdicts,
  type ListOrderContext,
} from './list-sql';

const DAYS = { local: day(9), madrid: day(10) };

/** Travellers, texts out of ASCII and odd values on the seeded rows: what SQLite cannot judge alone. */
async function seedTexts(store: SQLiteStore) {
  const names = ['Álvaro', 'ÁLVAREZ', 'İlkay', 'Kelvin', 'José', 'Zoë', 'ana', 'Bloqueado'];
  await store.transaction((tx) => {
    for (let t = 0; t < 400; t++)
      tx.executeWithParams(
        'INSERT INTO travelers (id, nombre, apellidos, documento, project_id) VALUES (?, ?, ?, ?, ?)',
        [
          `t${t}`,
          names[t % names.length],
          t % 3 ? `Pérez ${t}` : null,
          `${10000 + t}X`,
          t % 50 ? 'p1' : 'other',
        ],
      );
    tx.executeWithParams("UPDATE bookings SET traveler_id = 't' || (rowid % 450) WHERE rowid % 5 = 0");
    tx.executeWithParams("UPDATE bookings SET guest_name = 'MARÍA ' || rowid WHERE rowid % 7 = 1");
    tx.executeWithParams("UPDATE bookings SET guest_name = '  bloqueado\t' WHERE rowid % 211 = 3");
    // guests named like a block word, and the platforms' own block texts
    tx.executeWithParams(
      "UPDATE bookings SET guest_name = 'Familia Cerrado ' || rowid WHERE rowid % 223 = 10",
    );
    tx.executeWithParams(
      "UPDATE bookings SET guest_name = 'Juan Bloqueo', total_price = 0 WHERE rowid % 227 = 11",
    );
    tx.executeWithParams("UPDATE bookings SET guest_name = 'CLOSED - Not available' WHERE rowid % 229 = 12");
    tx.executeWithParams("UPDATE bookings SET total_price = ' 12 ' WHERE rowid % 307 = 4");
    tx.executeWithParams("UPDATE bookings SET total_price = 'abc', guest_name = '' WHERE rowid % 401 = 5");
    tx.executeWithParams(
      "UPDATE bookings SET summary = 'Llegada TARDÍA', payment_notes = 'Pagó ÉXITO' WHERE rowid % 13 = 2",
    );
    tx.executeWithParams('UPDATE bookings SET source = NULL WHERE rowid % 97 = 6');
    tx.executeWithParams("UPDATE bookings SET source = 'Ágora' WHERE rowid % 89 = 7");
    tx.executeWithParams('UPDATE bookings SET check_in = NULL WHERE rowid % 503 = 8');
    tx.executeWithParams('UPDATE bookings SET created_at = 0, updated_at = rowid * 10 WHERE rowid % 53 = 9');
    tx.executeWithParams("UPDATE apartments SET name = 'apto ' || rowid WHERE rowid % 4 = 0");
    tx.executeWithParams("UPDATE apartments SET name = 'Ático' WHERE rowid % 9 = 1");
    tx.executeWithParams('UPDATE apartments SET name = NULL WHERE rowid = 3');
    // a stay of the ledger whose text is the traveller's and whose amount is text
    tx.executeWithParams(
      `INSERT INTO accounting_movements (id, date, type, concept, reservation_id, amount_gross, traveler_id, project_id)
       VALUES ('m-odd', ?, 'income', 'Cliente raro', 'orphan-odd', '12,5', 't1', 'p1')`,
      [day(9)],
    );
  });
}

/** The list as the page built it before: the whole lists merged, sorted and filtered. */
async function oldList(store: SQLiteStore, sort: SortKey, filters: ListFilters, ctx: ListContext) {
  const merged = mergeBookings(await store.getBookings(), await store.getBookingsFromAccounting());
  return { merged, shown: filterBookings(sortBookings(merged.records, sort, ctx), filters, ctx, DAYS) };
}

const F = (patch: Partial<ListFilters>): ListFilters => ({ ...INITIAL_FILTERS, ...patch });
const CASES: [string, SortKey, ListFilters][] = [
  ...SORT_OPTIONS.map((o): [string, SortKey, ListFilters] => [`sorted by ${o.key}`, o.key, INITIAL_FILTERS]),
  ['with blocks, by creation', 'created_desc', F({ showBlocks: true })],
  [
    'a channel, a status and an apartment',
    'checkin_desc',
    F({ source: 'AIRBNB', status: 'confirmed', apartment: 'a7' }),
  ],
  ['a channel of no value', 'channel', F({ source: 'manual', showBlocks: true })],
  ['staying in Madrid', 'checkout_asc', F({ phase: 'staying' })],
  ['past, with blocks', 'status', F({ phase: 'past', showBlocks: true })],
  ['upcoming', 'apartment', F({ phase: 'upcoming' })],
  ['arrivals today', 'checkin_asc', F({ mode: 'TODAY', todayView: 'arrivals_today' })],
  ['active today', 'status', F({ mode: 'TODAY', todayView: 'active_today', source: 'BOOKING' })],
  ['departures today', 'created_desc', F({ mode: 'TODAY', todayView: 'departures_today' })],
  ['search of an ASCII name', 'checkin_asc', F({ search: 'ana', showBlocks: true })],
  ['search lowered out of ASCII', 'apartment', F({ search: ' ÁLVARO ' })],
  ['search of a dotted capital', 'checkin_asc', F({ search: 'i' })],
  ['search of the kelvin sign', 'channel', F({ search: 'k' })],
  ['search of a note', 'created_desc', F({ search: 'éxito', showBlocks: true })],
  ['search of a document', 'checkin_asc', F({ search: '1001' })],
  ['search of an apartment', 'checkout_desc', F({ search: 'ático', phase: 'past' })],
  [
    'search of a ledger guest',
    'checkin_asc',
    F({ search: 'cliente 12', mode: 'TODAY', todayView: 'active_today' }),
  ],
  ['search of no record', 'checkin_asc', F({ search: 'zzzz' })],
];

describe('the bookings list read in SQL', () => {
  let store: SQLiteStore;
  let ctx: ListContext;
  let order: ListOrderContext;
  beforeAll(async () => {
    store = await openStore('p1');
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await seedLargeProject(store);
    await seedLedger(store, 30_000);
    await seedTexts(store);
    const apartments = await store.getAllApartments();
    ctx = listContext(await store.getTravelers(), apartments);
    order = { apartments, summary: await readListSummary(store), collator: new Intl.Collator('es') };
  }, 120_000);
  afterAll(() => vi.restoreAllMocks());

  it('counts the merged list and its channels as the merge does', async () => {
    const { merged } = await oldList(store, 'checkin_asc', INITIAL_FILTERS, ctx);
    const summary = await readListSummary(store);
    expect(summary).toMatchObject({
      records: merged.records.length,
      internalCount: merged.internalCount,
      accountingCount: merged.accountingCount,
    });
    expect([...new Set(merged.records.map((b) => b.source ?? ''))].sort()).toEqual(
      [...summary.sources].sort(),
    );
    // the ledger lists records of no row, and rows through it: the comparison says something
    expect(merged.fromAccounting.size).toBeGreaterThan(100);
    expect(merged.accountingCount - merged.fromAccounting.size).toBeGreaterThan(1000);
  });

  it.each(CASES)('lists the same records in the same order: %s', async (_, sort, filters) => {
    const { merged, shown } = await oldList(store, sort, filters, ctx);
    const verdicts = await readVerdicts(store, filters.search);
    const all = await readListWindow(store, { filters, sort, days: DAYS }, verdicts, order, 0, 1e9);
    expect(all.total).toBe(shown.length);
    const ids = (list: readonly ListedBooking[]) => list.map((b) => b.id);
    expect(ids(all.records)).toEqual(ids(shown));
    expect(shown.length).toBeGreaterThan(filters.search === 'zzzz' ? -1 : 0);
    // a window in the middle is that stretch of the list, its records as the lists give them
    const window = await readListWindow(store, { filters, sort, days: DAYS }, verdicts, order, 37, 25);
    expect(window.records).toEqual(shown.slice(37, 62));
    expect(window.fromAccounting).toEqual(
      new Set(
        shown
          .slice(37, 62)
          .filter((b) => merged.fromAccounting.has(b.id))
          .map((b) => b.id),
      ),
    );
    for (const b of window.records)
      if (b.traveler_id && ctx.travelers.has(b.traveler_id))
        expect(window.travelers.get(b.traveler_id)).toMatchObject({
          nombre: ctx.travelers.get(b.traveler_id)!.nombre,
        });
  });

  it('finds a listed record by id as the list holds it', async () => {
    const { merged } = await oldList(store, 'checkin_asc', INITIAL_FILTERS, ctx);
    const picks = [
      merged.records[0]!,
      merged.records[5_000]!,
      merged.records.at(-1)!,
      [...merged.fromAccounting][3],
    ];
    for (const pick of picks) {
      const id = typeof pick === 'string' ? pick : pick.id;
      expect(await findListed(store, id)).toEqual({
        record: merged.records.find((r) => r.id === id),
        rebuilt: merged.fromAccounting.has(id),
      });
    }
    expect(await findListed(store, 'no-such-booking')).toBeNull();
  });

  it('builds the list through indexes: no step scans bookings or movements', async () => {
    for (const t of ['bl_grp', 'bl_byref', 'bl_lst', 'bl_rebuilt', 'bl_list'])
      await store.query(`DROP TABLE IF EXISTS temp.${t}`);
    for (const sql of LIST_STEPS) {
      const params = ['p1', 1].slice(0, sql.includes('?2') ? 2 : sql.includes('?1') ? 1 : 0);
      const plan = (await store.query(`EXPLAIN QUERY PLAN ${sql}`, params)).map((r) => String(r.detail));
      expect(
        plan.filter((d) => /^SCAN (b|m|bookings|accounting_movements)$/.test(d)),
        `${sql}\n${plan.join('\n')}`,
      ).toEqual([]);
      await store.query(sql, params);
    }
  });

  it('is built again after a write, a save, and tables lost in a build', async () => {
    const q = { filters: F({ search: 'recién llegado' }), sort: 'checkin_asc' as const, days: DAYS };
    const read = async () =>
      readListWindow(store, q, await readVerdicts(store, q.filters.search), order, 0, 10);
    expect((await read()).total).toBe(0);
    await store.executeWithParams(
      `INSERT INTO bookings (id, check_in, check_out, status, total_price, guest_name, project_id)
       VALUES ('new-one', ?, ?, 'confirmed', 80, 'Recién Llegado', 'p1')`,
      [day(3), day(5)],
    );
    expect((await read()).records.map((b) => b.id)).toEqual(['new-one']);
    // a save exports the database (older engines reopened the connection to do so)
    await store.export();
    expect((await read()).records.map((b) => b.id)).toEqual(['new-one']);
    // the temporary tables lost in the middle of a build (a connection opened again)
    await store.executeWithParams(
      "UPDATE bookings SET guest_name = 'Recién Llegado Dos' WHERE id = 'new-one'",
    );
    const step = store.executeAsCache.bind(store);
    let saved = false;
    const spy = vi.spyOn(store, 'executeAsCache').mockImplementation(async (sql, params) => {
      await step(sql, params);
      if (sql.includes('CREATE TEMP TABLE bl_byref')) {
        spy.mockRestore();
        for (const t of ['bl_grp', 'bl_byref']) await store.executeAsCache(`DROP TABLE temp.${t}`);
        saved = true;
      }
    });
    expect((await read()).records.map((b) => b.guest_name)).toEqual(['Recién Llegado Dos']);
    expect(saved).toBe(true);
    await store.executeWithParams("DELETE FROM bookings WHERE id = 'new-one'");
    expect((await read()).total).toBe(0);
  });
});

describe('the bookings list beside a long read', () => {
  it('is built while a read of the queue holds its statement open between turns', async () => {
    const store = await openStore('p1');
    await seedLargeProject(store, { bookings: 2000 });
    const before = await readListSummary(store);
    // a write: the next read builds the list again, dropping the tables of this one
    await store.executeWithParams('UPDATE bookings SET guests = 3 WHERE rowid = 1');
    let paused = false;
    let rows = 0;
    // a read slow enough to hand the page its turn midway, as an apartment's bookings are read
    const reading = store.readRows('SELECT * FROM bookings', [], () => {
      const until = performance.now() + 0.5;
      while (performance.now() < until) rows++;
    });
    const build = (async () => {
      while (!paused) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        paused = rows > 0;
      }
      return readListSummary(store);
    })();
    const [, summary] = await Promise.all([reading, build]);
    expect(summary.records).toBe(before.records);
  });
});

describe('the bookings list read by two pages at once', () => {
  it('builds for newer tables only after the build that runs', async () => {
    const store = await openStore('p1');
    await seedLargeProject(store, { bookings: 500 });
    const first = readListSummary(store);
    // a write while the home page's build runs: the bookings page's read builds again
    await store.executeWithParams("UPDATE bookings SET status = 'cancelled' WHERE rowid = 1");
    const second = readListSummary(store);
    const [a, b] = await Promise.all([first, second]);
    expect(b.records).toBe(a.records);
    expect(b.records).toBeGreaterThan(0);
  });
});

describe('the bookings list when its project closes', () => {
  it('stops its build quietly at the next step', async () => {
    const store = await openStore('p1');
    await seedLargeProject(store, { bookings: 200 });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const step = store.executeAsCache.bind(store);
    const spy = vi.spyOn(store, 'executeAsCache').mockImplementation(async (sql, params) => {
      await step(sql, params);
      if (sql.includes('CREATE TEMP TABLE bl_grp')) await store.close();
    });
    await expect(readListSummary(store)).rejects.toBeInstanceOf(ListClosedError);
    expect(spy.mock.calls.some(([sql]) => sql.includes('CREATE TEMP TABLE bl_byref'))).toBe(false);
    expect(errors).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });
});

// The page's first rows and counts are read before the list is built, straight from the
// tables: over a ledger of records of no row (each record's place found through the ledger),
// and over a ledger whose every reservation is the id of a row (most projects': the rows alone).
describe('the start of the bookings list read without building it', () => {
  // a third of the project's rows with movements of their own id (the rows of another project
  // have none)
  async function ownLedger(store: SQLiteStore) {
    await store.transaction((tx) => {
      for (let i = 0; i < 20_000; i += 3)
        if (i % 97 !== 0)
          tx.executeWithParams(
            `INSERT INTO accounting_movements (id, date, type, reservation_id, amount_gross, check_in, check_out,
               source_event_type, event_state, created_at, project_id)
             VALUES (?, ?, 'income', ?, 80, ?, ?, ?, 'confirmed', ?, 'p1')`,
            [
              `m${i}`,
              day(i % 400),
              `b${i}`,
              day(i % 400),
              day((i % 400) + 3),
              i % 2 ? 'STAY_RESERVATION' : null,
              i,
            ],
          );
    });
  }
  // the orders of dates, without a search
  const DATE_SORTS = new Set([
    'checkin_asc',
    'checkin_desc',
    'checkout_asc',
    'checkout_desc',
    'created_desc',
  ]);
  const START = CASES.filter(([, sort, f]) => !f.search && DATE_SORTS.has(sort));

  it.each([
    ['a ledger of records of no row', (s: SQLiteStore) => seedLedger(s, 30_000)],
    ["a ledger of the rows' own ids", ownLedger],
  ])(
    'lists and counts as the merge does over %s',
    async (_ledger, seed) => {
      const store = await openStore('p1');
      vi.spyOn(console, 'log').mockImplementation(() => {});
      await seedLargeProject(store);
      await seed(store);
      await seedTexts(store);
      const apartments = await store.getAllApartments();
      const ctx = listContext(await store.getTravelers(), apartments);
      const { merged } = await oldList(store, 'checkin_asc', INITIAL_FILTERS, ctx);
      const summary = await readListSummary(store, true);
      expect(summary).toMatchObject({
        records: merged.records.length,
        internalCount: merged.internalCount,
        accountingCount: merged.accountingCount,
      });
      expect([...summary.sources].sort()).toEqual(
        [...new Set(merged.records.map((b) => b.source ?? ''))].sort(),
      );
      const order = { apartments, summary, collator: new Intl.Collator('es') };
      const ids = (list: readonly ListedBooking[]) => list.map((b) => b.id);
      expect(START.length).toBeGreaterThan(8);
      for (const [name, sort, filters] of START) {
        const { shown } = await oldList(store, sort, filters, ctx);
        const verdicts = await readVerdicts(store, '');
        for (const limit of [50, 400]) {
          const start = await readListWindow(store, { filters, sort, days: DAYS }, verdicts, order, 0, limit);
          expect(start.total, name).toBe(shown.length);
          expect(ids(start.records), name).toEqual(ids(shown.slice(0, limit)));
        }
      }
      expect(
        await store.query("SELECT name FROM temp.sqlite_master WHERE name LIKE 'bl\\_%' ESCAPE '\\'"),
      ).toEqual([]);
      // a later window builds the list, and reads as the start did
      const later = await readListWindow(
        store,
        { filters: INITIAL_FILTERS, sort: 'checkin_asc', days: DAYS },
        await readVerdicts(store, ''),
        order,
        0,
        60,
      );
      const { shown } = await oldList(store, 'checkin_asc', INITIAL_FILTERS, ctx);
      expect(ids(later.records)).toEqual(ids(shown.slice(0, 60)));
      vi.restoreAllMocks();
    },
    120_000,
  );
});
