import { describe, expect, test, vi } from 'vitest';
import { SQLiteStore, onDataChanged } from '../store';
import type { AccountingMovement } from './store';
import { bytesFromSql, openStore } from '../store/test-helpers';

test('bookings rebuilt from movements: one per reservation, base income left out once paid', async () => {
  const store = await openStore('p1');
  await store.execute(`
    INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, date, concept, import_hash, payment_id, source_event_type, check_in, check_out, created_at, payment_method) VALUES
      ('stay', 'p1', 'r1', 'income', 0, '2024-05-01', 'Ana López', NULL, NULL, 'STAY_RESERVATION', '2024-05-01', '2024-05-04', 1, NULL),
      ('base', 'p1', 'r1', 'income', 300, '2024-05-01', 'Base', 'base_booking_r1', NULL, NULL, NULL, NULL, 2, NULL),
      ('pay', 'p1', 'r1', 'income', 120, '2024-05-02', 'Señal', NULL, 'pay-1', NULL, NULL, NULL, 3, 'Tarjeta'),
      ('other', 'p2', 'r2', 'income', 50, '2024-05-02', 'Otro', NULL, NULL, NULL, NULL, NULL, 4, NULL);`);
  const rebuilt = await store.getBookingsFromAccounting();
  expect(rebuilt).toHaveLength(1);
  expect(rebuilt[0]).toMatchObject({
    id: 'r1',
    property_id: 'prop_default',
    check_in: '2024-05-01',
    check_out: '2024-05-04',
    status: 'confirmed',
    total_price: 120,
    guest_name: 'Ana López',
    source: 'manual',
  });
  expect(rebuilt[0]!.payments.map((p) => [p.id, p.method])).toEqual([
    ['stay', 'Unknown'],
    ['pay', 'Tarjeta'],
  ]);
});

describe('getCounts of the rebuilt bookings', () => {
  const rebuiltCounts = async (store: SQLiteStore) => {
    const rebuilt = await store.getBookingsFromAccounting();
    return {
      active_bookings: rebuilt.filter((b) => b.status === 'confirmed').length,
      provisional_bookings: rebuilt.filter((b) => b.event_state === 'provisional').length,
    };
  };
  const bookingCounts = async (store: SQLiteStore) => {
    const { active_bookings, provisional_bookings } = await store.getCounts();
    return { active_bookings, provisional_bookings };
  };
  const columns =
    'id, project_id, reservation_id, source_event_type, event_state, check_in, check_out, import_hash, payment_id, created_at, deleted_at, type';
  const insert = (store: SQLiteStore, rows: readonly (readonly unknown[])[]) =>
    store.transaction((tx) => {
      for (const row of rows)
        tx.executeWithParams(
          `INSERT INTO accounting_movements (${columns}) VALUES (${row.map(() => '?').join(', ')})`,
          row,
        );
    });

  test('count what the rebuild gives on a ledger with tricky rows', async () => {
    const store = await openStore('p1');
    const S = 'STAY_RESERVATION';
    const d = '2024-05-01';
    // prettier-ignore
    await insert(store, [
      // id, project, reservation, source, state, check_in, check_out, import_hash, payment, created, deleted
      ['a1', 'p1', 'r1', S, 'provisional', d, d, null, null, 1, null],
      ['a2', 'p1', 'r1', null, null, null, null, null, 'pay-1', 2, null],
      // A paid reservation's base row is left out, but as its first row it still sets the start state.
      ['b1', 'p1', 'r2', S, 'provisional', d, d, 'base_booking_r2', null, 1, null],
      ['b2', 'p1', 'r2', null, null, null, null, null, 'pay-2', 2, null],
      ['c1', 'p1', 'r3', S, 'provisional', d, d, 'base_booking_r3', null, 1, null],
      ['c2', 'p1', 'r3', null, null, null, null, null, 'pay-3', 2, null],
      ['c3', 'p1', 'r3', S, 'confirmed', d, d, null, null, 3, null],
      // Without both dates a stay sets no state; an empty state sets none either.
      ['d1', 'p1', 'r4', S, 'provisional', d, '', null, null, 1, null],
      ['e1', 'p1', 'r5', S, 'provisional', d, d, null, null, 1, null],
      ['e2', 'p1', 'r5', S, '', d, d, null, null, 2, null],
      // The latest dated stay wins; another project's row takes no part.
      ['f1', 'p1', 'r6', S, 'provisional', d, d, null, null, 1, null],
      ['f2', 'p1', 'r6', S, 'confirmed', d, d, null, null, 2, null],
      ['f3', 'p2', 'r6', S, 'provisional', d, d, null, null, 3, null],
      ['g1', 'p1', 'r7', S, 'confirmed', d, d, null, null, 1, null],
      ['g2', null, 'r7', S, 'provisional', d, d, null, null, 2, null],
      ['h1', 'p2', 'r8', S, 'provisional', d, d, null, null, 1, null],
      // Stays without a reservation stand on their own id, and join a reservation of that id.
      ['L1', 'p1', null, S, 'provisional', d, d, null, null, 1, null],
      ['r10', 'p1', '', S, 'provisional', d, d, null, null, 1, null],
      ['k1', 'p1', 'r10', null, null, null, null, null, 'pay-10', 2, null],
      ['', 'p1', null, S, 'provisional', d, d, null, null, 1, null],
      [null, null, null, S, 'provisional', d, d, null, null, 1, null],
      // Not part of any booking: no reservation and no stay.
      ['n1', 'p1', null, null, 'provisional', d, d, null, null, 1, null],
      ['n2', 'p1', '', 'OTHER', 'provisional', d, d, null, null, 1, null],
      // Deleted and cancelled rows count as the rebuild sees them.
      ['m1', 'p1', 'r11', S, 'provisional', d, d, null, null, 1, 99],
      ['m2', 'p1', 'r12', S, 'cancelled', d, d, null, null, 1, null],
    ].map((row) => [...row, 'income']));
    const expected = { active_bookings: 13, provisional_bookings: 10 };
    expect(await rebuiltCounts(store)).toEqual(expected);
    expect(await bookingCounts(store)).toEqual(expected);
  });

  test('match the rebuild on random ledgers', async () => {
    const store = await openStore('p1');
    let seed = 7;
    const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
    const pick = <T>(values: readonly T[]): T => values[Math.floor(random() * values.length)]!;
    for (let round = 0; round < 25; round++) {
      await store.execute('DELETE FROM accounting_movements');
      const keys = ['a', 'b', 'c', 'x1', 'x2', 'x3'];
      const rows = Array.from({ length: 120 }, (_, i) => {
        const id = i < 3 ? `x${i + 1}` : `m${i}`;
        const reservation = pick([null, '', ...keys]);
        return [
          id,
          pick(['p1', 'p1', 'p2', null]),
          reservation,
          pick(['STAY_RESERVATION', 'STAY_RESERVATION', null, 'OTHER']),
          pick([null, '', 'provisional', 'provisional', 'confirmed', 'cancelled']),
          pick([null, '', '2024-05-01']),
          pick([null, '2024-05-04']),
          pick([null, null, `base_booking_${reservation || id}`]),
          pick([null, null, '', 'pay']),
          pick([null, 1, 2, 2, 3]),
          null,
          pick(['income', 'expense']),
        ];
      });
      await insert(store, rows);
      expect(await bookingCounts(store), `round ${round}`).toEqual(await rebuiltCounts(store));
    }
  });
});

test('an older ledger without project, stay or state columns opens and is counted', async () => {
  const store = new SQLiteStore();
  await store.load(
    await bytesFromSql(`
      CREATE TABLE accounting_movements (id TEXT PRIMARY KEY, reservation_id TEXT, type TEXT, amount_gross REAL,
        import_hash TEXT, created_at INTEGER);
      INSERT INTO accounting_movements VALUES ('a', 'r1', 'income', 10, NULL, 1), ('b', 'r1', 'income', 5, NULL, 2),
        ('c', 'r2', 'expense', 1, NULL, 3);`),
    { projectId: 'p1' },
  );
  expect(await store.getCounts()).toMatchObject({
    accounting: 3,
    active_bookings: 2,
    provisional_bookings: 0,
  });
});

// A movement with the fields every writer gives; the rest as the case needs.
const mv = (id: string, more: Partial<AccountingMovement> = {}): AccountingMovement => ({
  id,
  date: '2024-05-10',
  type: 'income',
  concept: id,
  amount_gross: 100,
  amount_net: 100,
  accounting_bucket: 'A',
  created_at: 1,
  updated_at: 1,
  ...more,
});

const ids = async (store: SQLiteStore, where = '1') =>
  (await store.query(`SELECT id FROM accounting_movements WHERE ${where} ORDER BY id`)).map((r) => r.id);

describe('saving movements', () => {
  test.each([
    [
      'the same key twice in one project keeps the later',
      [mv('a', { movement_key: 'k' }), mv('b', { movement_key: 'k' })],
      ['b'],
    ],
    [
      'the same key in two projects keeps both',
      [mv('a', { movement_key: 'k', project_id: 'p2' }), mv('b', { movement_key: 'k' })],
      ['a', 'b'],
    ],
    [
      'empty keys never meet',
      [mv('a', { movement_key: '' }), mv('b', { movement_key: '' }), mv('c')],
      ['a', 'b', 'c'],
    ],
    ['the same id replaces the row', [mv('a', { concept: 'old' }), mv('a', { concept: 'new' })], ['a']],
  ])('%s', async (_, movements, expected) => {
    const store = await openStore('p1');
    for (const m of movements) await store.saveMovement(m);
    expect(await ids(store)).toEqual(expected);
  });

  test.each([
    ['a one-day stay ends the next day', 'STAY_RESERVATION', '2024-05-10', '2024-05-10', '2024-05-11'],
    ['a stay ending before it starts', 'STAY_RESERVATION', '2024-05-10', '2024-05-08', '2024-05-11'],
    ['a proper stay is kept', 'STAY_RESERVATION', '2024-05-10', '2024-05-13', '2024-05-13'],
    ['a stay without check-out keeps none', 'STAY_RESERVATION', '2024-05-10', null, null],
    ['other movements keep their dates', null, '2024-05-10', '2024-05-10', '2024-05-10'],
  ])('%s', async (_, kind, checkIn, checkOut, stored) => {
    const store = await openStore('p1');
    await store.saveMovement(mv('s', { source_event_type: kind, check_in: checkIn, check_out: checkOut }));
    expect((await store.query('SELECT check_in, check_out FROM accounting_movements'))[0]).toEqual({
      check_in: checkIn,
      check_out: stored,
    });
  });

  test('defaults: no commission or VAT, an unknown method, this project; missing fields NULL', async () => {
    const store = await openStore('p1');
    await store.saveMovement(mv('a'));
    await store.saveMovement(
      mv('b', { project_id: 'p2', commission: 3, vat: 2, payment_method: 'Efectivo' }),
    );
    const rows = await store.query(
      'SELECT id, commission, vat, payment_method, project_id, movement_key, guests, payment_id, pax_infants FROM accounting_movements ORDER BY id',
    );
    expect(rows).toEqual([
      {
        id: 'a',
        commission: 0,
        vat: 0,
        payment_method: 'Unknown',
        project_id: 'p1',
        movement_key: null,
        guests: null,
        payment_id: null,
        pax_infants: null,
      },
      {
        id: 'b',
        commission: 3,
        vat: 2,
        payment_method: 'Efectivo',
        project_id: 'p2',
        movement_key: null,
        guests: null,
        payment_id: null,
        pax_infants: null,
      },
    ]);
  });

  test('a ledger of an older layout gains the payment and infant columns and keeps them', async () => {
    const store = new SQLiteStore();
    await store.load(
      await bytesFromSql(`
        CREATE TABLE accounting_movements (id TEXT PRIMARY KEY, date TEXT, type TEXT, category TEXT, concept TEXT,
          apartment_id TEXT, reservation_id TEXT, traveler_id TEXT, platform TEXT, supplier TEXT, amount_gross REAL,
          commission REAL, vat REAL, amount_net REAL, payment_method TEXT, accounting_bucket TEXT, import_hash TEXT,
          import_batch_id TEXT, created_at INTEGER, updated_at INTEGER);
        INSERT INTO accounting_movements (id, date, type, amount_gross, amount_net, accounting_bucket)
          VALUES ('old', '2023-01-01', 'income', 1, 1, 'A');`),
      { projectId: 'p1' },
    );
    await store.saveMovement(mv('new', { payment_id: 'pay-1', pax_infants: 1 }));
    expect(
      await store.query('SELECT id, payment_id, pax_infants FROM accounting_movements ORDER BY id'),
    ).toEqual([
      { id: 'new', payment_id: 'pay-1', pax_infants: 1 },
      { id: 'old', payment_id: null, pax_infants: null },
    ]);
  });

  test('a table without the payment and infant columns still saves', async () => {
    const store = await openStore('p1');
    await store.execute('ALTER TABLE accounting_movements DROP COLUMN payment_id');
    await store.execute('ALTER TABLE accounting_movements DROP COLUMN pax_infants');
    await store.detectSchema();
    expect([store.schemaFlags.accounting_payment_id, store.schemaFlags.accounting_pax_infants]).toEqual([
      false,
      false,
    ]);
    await store.saveMovement(mv('a', { payment_id: 'pay-1', pax_infants: 1 }));
    expect(await ids(store)).toEqual(['a']);
  });
});

describe('reading and deleting movements', () => {
  test('this project and none, newest first; "ALL" and no bucket list both buckets', async () => {
    const store = await openStore('p1');
    await store.saveMovement(mv('a', { date: '2024-01-02', accounting_bucket: 'A' }));
    await store.saveMovement(mv('b', { date: '2024-03-01', accounting_bucket: 'B' }));
    await store.saveMovement(mv('c', { date: '2024-02-01', accounting_bucket: 'A', project_id: 'p2' }));
    await store.executeWithParams('UPDATE accounting_movements SET project_id = NULL WHERE id = ?', ['b']);
    const list = async (bucket?: string) => (await store.getMovements(bucket)).map((m) => m.id);
    expect(await list()).toEqual(['b', 'a']);
    expect(await list('ALL')).toEqual(['b', 'a']);
    expect(await list('A')).toEqual(['a']);
    expect(await list('B')).toEqual(['b']);
  });

  test('a soft delete stamps the row and leaves it listed; a delete removes it', async () => {
    const store = await openStore('p1');
    await store.saveMovement(mv('a'));
    await store.saveMovement(mv('b'));
    await store.softDeletePayment('a');
    await store.deleteMovement('b');
    const rows = await store.getMovements('ALL');
    expect(rows.map((m) => m.id)).toEqual(['a']);
    expect(rows[0]!.deleted_at).toBeGreaterThan(0);
    expect(rows[0]!.updated_at).toBe(rows[0]!.deleted_at);
  });
});

describe('look-ups by key', () => {
  test("another project's movement is not found, so a writer here leaves it alone", async () => {
    const store = await openStore('p1');
    await store.saveMovement(mv('theirs', { movement_key: 'ical-1', project_id: 'p2', amount_gross: 80 }));
    expect(await store.getMovementByKey('ical-1')).toBeNull();
    // The stay writer: reuse a found row's id, else a new one.
    const found = await store.getMovementByKey('ical-1');
    await store.saveMovement(mv(found?.id ?? 'ours', { movement_key: 'ical-1' }));
    expect(
      await store.query('SELECT id, project_id, amount_gross FROM accounting_movements ORDER BY id'),
    ).toEqual([
      { id: 'ours', project_id: 'p1', amount_gross: 100 },
      { id: 'theirs', project_id: 'p2', amount_gross: 80 },
    ]);
  });

  test('this project before none; amounts as numbers; no key finds nothing', async () => {
    const store = await openStore('p1');
    await store.execute(`INSERT INTO accounting_movements (id, movement_key, project_id, amount_gross, amount_net, vat, commission) VALUES
      ('loose', 'k', NULL, '12.5', NULL, 'x', 1), ('mine', 'k', 'p1', 5, 4, 1, 0), ('blank', '', 'p1', 1, 1, 0, 0)`);
    expect(await store.getMovementByKey('k')).toMatchObject({ id: 'mine', amount_gross: 5, amount_net: 4 });
    await store.deleteMovement('mine');
    expect(await store.getMovementByKey('k')).toMatchObject({
      id: 'loose',
      amount_gross: 12.5,
      amount_net: 0,
      vat: 0,
    });
    expect(await store.getMovementByKey('')).toBeNull();
  });

  test('bookings by key: this project or none, payments parsed, the conflict flag a boolean', async () => {
    const store = await openStore('p1');
    await store.execute(`INSERT INTO bookings (id, booking_key, project_id, payments_json, conflict_detected) VALUES
      ('theirs', 'k1', 'p2', '[]', 0), ('mine', 'k2', 'p1', '[{"id":"x","amount":5}]', 1),
      ('loose', 'k3', NULL, 'not json', 0), ('empty', 'k4', 'p1', NULL, 0)`);
    expect(await store.getBookingByKey('k1')).toBeNull();
    expect(await store.getBookingByKey('k2')).toMatchObject({
      id: 'mine',
      conflict_detected: true,
      payments: [{ id: 'x', amount: 5 }],
    });
    expect(await store.getBookingByKey('k3')).toMatchObject({
      id: 'loose',
      conflict_detected: false,
      payments: [],
    });
    expect((await store.getBookingByKey('k4'))!.payments).toEqual([]);
    expect(await store.getBookingByKey('')).toBeNull();
  });
});

describe('bookings rebuilt from movements', () => {
  const S = 'STAY_RESERVATION';
  test.each([
    [
      'a stay of 0 and incomes of 100 and 50',
      [
        mv('i1', { reservation_id: 'r', amount_gross: 100, created_at: 1 }),
        mv('i2', { reservation_id: 'r', amount_gross: 50, created_at: 2 }),
        mv('st', {
          reservation_id: 'r',
          amount_gross: 0,
          source_event_type: S,
          check_in: '2024-05-10',
          check_out: '2024-05-12',
          created_at: 3,
        }),
      ],
      150,
      [
        ['st', 0],
        ['i1', 100],
        ['i2', 50],
      ],
    ],
    [
      'a base of 300 and a payment of 100',
      [
        mv('base', { reservation_id: 'r', amount_gross: 300, import_hash: 'base_booking_r', created_at: 1 }),
        mv('pay', { reservation_id: 'r', amount_gross: 100, payment_id: 'p-1', created_at: 2 }),
      ],
      100,
      [['pay', 100]],
    ],
    [
      'an income and an expense',
      [
        mv('in', { reservation_id: 'r', amount_gross: 200, created_at: 1 }),
        mv('out', { reservation_id: 'r', type: 'expense', amount_gross: 30, created_at: 2 }),
      ],
      200,
      [
        ['in', 200],
        ['out', 30],
      ],
    ],
  ] as const)('%s', async (_, movements, total, payments) => {
    const store = await openStore('p1');
    for (const m of movements) await store.saveMovement(m);
    const rebuilt = await store.getBookingsFromAccounting();
    expect(rebuilt).toHaveLength(1);
    expect(rebuilt[0]!.total_price).toBe(total);
    expect(rebuilt[0]!.payments.map((p) => [p.id, p.amount])).toEqual(payments);
  });
});

describe('yearly and monthly sums', () => {
  async function ledger() {
    const store = await openStore('p1');
    await store.execute(`
      INSERT INTO properties (id, name) VALUES ('P1', 'Playa'), ('P2', 'Sierra');
      INSERT INTO apartments (id, property_id, name, color, project_id, deleted_at) VALUES
        ('a1', 'P1', 'Uno', '#f00', 'p1', NULL), ('a2', 'P1', 'Dos', NULL, 'p1', NULL),
        ('a3', 'P2', 'Tres', '#00f', 'p2', 5);`);
    const rows: AccountingMovement[] = [
      mv('m1', { apartment_id: 'a1', date: '2024-01-15', amount_net: 100 }),
      mv('m2', {
        apartment_id: 'a1',
        date: '2024-01-20',
        amount_net: 40,
        type: 'expense',
        accounting_bucket: 'B',
      }),
      mv('m3', { apartment_id: 'a1', date: '15/03/2024', amount_net: 70 }),
      mv('m4', { apartment_id: 'a3', date: '2024-02-01', amount_net: 200, project_id: 'p2' }),
      mv('m5', { apartment_id: 'a2', date: '2023-12-31', amount_net: 999 }),
      mv('m6', { apartment_id: null, date: '2024-06-01', amount_net: 5, type: 'expense' }),
      mv('m7', { apartment_id: 'a2', date: '2024-06-02', amount_net: 30, accounting_bucket: 'B' }),
    ];
    for (const m of rows) await store.saveMovement(m);
    return store;
  }

  const summary = (rows: Awaited<ReturnType<SQLiteStore['getAccountingSummaryByApartment']>>) =>
    Object.fromEntries(rows.map((r) => [r.apartment_id, [r.total_income, r.total_expense]]));

  test.each([
    ['every bucket and property', [2024, 'ALL'], { a1: [170, 40], a2: [30, 0], a3: [200, 0] }],
    ['bucket A', [2024, 'A'], { a1: [170, 0], a2: [0, 0], a3: [200, 0] }],
    ['bucket B', [2024, 'B'], { a1: [0, 40], a2: [30, 0], a3: [0, 0] }],
    ['one property', [2024, 'ALL', 'P1'], { a1: [170, 40], a2: [30, 0] }],
    ['"ALL" properties', [2024, 'ALL', 'ALL'], { a1: [170, 40], a2: [30, 0], a3: [200, 0] }],
    ['another year', [2023, 'ALL'], { a1: [0, 0], a2: [999, 0], a3: [0, 0] }],
  ] as [string, [number, string, string?], Record<string, number[]>][])(
    'summary: %s',
    async (_, args, expected) => {
      const store = await ledger();
      expect(summary(await store.getAccountingSummaryByApartment(...args))).toEqual(expected);
    },
  );

  test('summary rows carry the apartment and its property', async () => {
    const store = await ledger();
    const rows = await store.getAccountingSummaryByApartment(2024, 'ALL');
    expect(rows.find((r) => r.apartment_id === 'a1')).toEqual({
      apartment_id: 'a1',
      apartment_name: 'Uno',
      apartment_color: '#f00',
      property_id: 'P1',
      property_name: 'Playa',
      total_income: 170,
      total_expense: 40,
    });
  });

  test.each([
    [
      'every movement',
      [2024, 'ALL'],
      [
        [null, 70, 0],
        ['01', 100, 40],
        ['02', 200, 0],
        ['06', 30, 5],
      ],
    ],
    [
      'bucket B',
      [2024, 'B'],
      [
        ['01', 0, 40],
        ['06', 30, 0],
      ],
    ],
    ['one property', [2024, 'ALL', 'P2'], [['02', 200, 0]]],
    [
      'one apartment',
      [2024, 'ALL', 'ALL', 'a1'],
      [
        [null, 70, 0],
        ['01', 100, 40],
      ],
    ],
    ['property and apartment', [2024, 'A', 'P1', 'a2'], []],
    ['another year', [2023, 'ALL', null, 'ALL'], [['12', 999, 0]]],
  ] as [string, [number, string, (string | null)?, string?], unknown[]][])(
    'series: %s',
    async (_, args, expected) => {
      const store = await ledger();
      const rows = await store.getAccountingTimeSeries(...args);
      expect(rows.map((r) => [r.month, r.income, r.expense])).toEqual(expected);
    },
  );

  test('the bound values come in the order year, year, bucket, property', async () => {
    const store = await ledger();
    const seen: unknown[][] = [];
    const query = store.query.bind(store);
    store.query = (sql, params = []) => {
      seen.push([...params]);
      return query(sql, params);
    };
    await store.getAccountingSummaryByApartment(2024, 'B', 'P1');
    await store.getAccountingTimeSeries(2024, 'A', 'P1', 'a1');
    expect(seen).toEqual([
      ['2024', '2024', 'B', 'P1'],
      ['2024', '2024', 'A', 'P1', 'a1'],
    ]);
  });
});

describe('base income from bookings', () => {
  async function withBookings() {
    const store = await openStore('p1');
    await store.execute(`INSERT INTO bookings (id, project_id, status, total_price, check_in, guest_name, apartment_id, traveler_id, source) VALUES
      ('b1', 'p1', 'confirmed', 300, '2024-05-10', 'Ana', 'a1', 't1', 'Airbnb'),
      ('b2', NULL, 'confirmed', 150, '2024-06-01', NULL, NULL, NULL, NULL),
      ('free', 'p1', 'confirmed', 0, '2024-05-10', 'X', NULL, NULL, NULL),
      ('pend', 'p1', 'pending', 200, '2024-05-10', 'X', NULL, NULL, NULL),
      ('other', 'p2', 'confirmed', 400, '2024-05-10', 'X', NULL, NULL, NULL),
      ('paid', 'p1', 'confirmed', 300, '2024-05-10', 'Bea', NULL, NULL, NULL),
      ('based', 'p1', 'confirmed', 300, '2024-05-10', 'Carlos', NULL, NULL, NULL)`);
    await store.saveMovement(mv('pay', { reservation_id: 'paid', payment_id: 'p-1', amount_gross: 100 }));
    await store.saveMovement(
      mv('old-base', { reservation_id: 'based', import_hash: 'base_booking_based', amount_gross: 300 }),
    );
    return store;
  }

  test("once per confirmed priced booking of this project, none for paid ones or other projects'", async () => {
    const store = await withBookings();
    const seen = vi.fn();
    const off = onDataChanged(seen);
    expect(await store.generateBaseMovementsFromBookings()).toBe(2);
    expect(seen.mock.calls.map((c) => c[0].entity)).toEqual(['accounting']);
    const base = await store.query(
      "SELECT * FROM accounting_movements WHERE import_hash LIKE 'base_booking_%' AND id != 'old-base' ORDER BY reservation_id",
    );
    expect(base.map((r) => r.reservation_id)).toEqual(['b1', 'b2']);
    expect(base[0]).toMatchObject({
      date: '2024-05-10',
      type: 'income',
      category: 'Reserva',
      concept: 'Reserva: Ana',
      apartment_id: 'a1',
      traveler_id: 't1',
      platform: 'Airbnb',
      amount_gross: 300,
      amount_net: 300,
      commission: 0,
      vat: 0,
      payment_method: 'Transferencia',
      accounting_bucket: 'A',
      import_hash: 'base_booking_b1',
      project_id: 'p1',
      movement_key: null,
    });
    expect(base[1]).toMatchObject({ concept: 'Reserva: Huésped', platform: 'Directo', amount_net: 150 });
    expect(base[0]!.created_at).toBe(base[1]!.created_at);
    expect(base[0]!.id).not.toBe(base[1]!.id);

    seen.mockClear();
    expect(await store.generateBaseMovementsFromBookings()).toBe(0);
    expect(seen).not.toHaveBeenCalled();
    off();
    // The paid booking is counted once, by its payment.
    const paid = (await store.getBookingsFromAccounting()).find((b) => b.id === 'paid');
    expect(paid!.total_price).toBe(100);
  });

  test('two runs at once create each movement once', async () => {
    const store = await withBookings();
    const counts = await Promise.all([
      store.generateBaseMovementsFromBookings(),
      store.generateBaseMovementsFromBookings(),
    ]);
    expect(counts.sort()).toEqual([0, 2]);
    expect(await ids(store, "import_hash LIKE 'base_booking_%'")).toHaveLength(3);
  });
});

test('fiscal profile: none, then row 1 replaced by each save', async () => {
  const store = await openStore('p1');
  expect(await store.getFiscalProfile()).toBeNull();
  await store.saveFiscalProfile({ nif_cif: 'B123', nombre_razon_social: 'Casa SL', regimen_iva: '' });
  await store.saveFiscalProfile({
    nif_cif: 'B456',
    provincia: 'Málaga',
    iva_defecto: 10,
    regimen_iva: 'general',
  });
  expect(await store.query('SELECT * FROM fiscal_profile')).toEqual([
    {
      id: 1,
      tipo_fiscal: null,
      nombre_razon_social: null,
      nif_cif: 'B456',
      domicilio_fiscal: null,
      provincia: 'Málaga',
      email: null,
      telefono: null,
      regimen_iva: 'general',
      iva_defecto: 10,
    },
  ]);
  await store.saveFiscalProfile({ nif_cif: 'B789', regimen_iva: '' });
  expect(await store.getFiscalProfile()).toMatchObject({
    nif_cif: 'B789',
    regimen_iva: null,
    iva_defecto: 0,
  });
});

test('20,000 movements: the sums and the rebuilt bookings add up', async () => {
  const store = await openStore('p1');
  const byApartment = new Map<string, [number, number]>();
  const byMonth = new Map<string, [number, number]>();
  let seed = 3;
  const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  await store.transaction((tx) => {
    for (let a = 0; a < 20; a++)
      tx.executeWithParams('INSERT OR IGNORE INTO apartments (id, name) VALUES (?, ?)', [`a${a}`, 'Apt']);
    for (let i = 0; i < 20_000; i++) {
      const apartment = `a${i % 20}`;
      const month = String(1 + Math.floor(random() * 12)).padStart(2, '0');
      const type = random() < 0.7 ? 'income' : 'expense';
      const net = Math.round(random() * 50000) / 100;
      tx.executeWithParams(
        `INSERT INTO accounting_movements (id, date, type, apartment_id, reservation_id, amount_gross, amount_net, accounting_bucket, project_id, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, 'A', 'p1', ?)`,
        [`m${i}`, `2024-${month}-10`, type, apartment, `r${i % 5000}`, net, net, i],
      );
      const add = (map: Map<string, [number, number]>, key: string) => {
        const sums = map.get(key) ?? [0, 0];
        sums[type === 'income' ? 0 : 1] += net;
        map.set(key, sums);
      };
      add(byApartment, apartment);
      add(byMonth, month);
    }
  });
  const close = (a: [number, number], b: [number, number]) =>
    expect([a[0].toFixed(2), a[1].toFixed(2)]).toEqual([b[0].toFixed(2), b[1].toFixed(2)]);
  const summaryRows = await store.getAccountingSummaryByApartment(2024, 'ALL');
  expect(summaryRows).toHaveLength(20);
  for (const r of summaryRows) close([r.total_income, r.total_expense], byApartment.get(r.apartment_id)!);
  const series = await store.getAccountingTimeSeries(2024, 'A');
  expect(series.map((r) => r.month)).toEqual([...byMonth.keys()].sort());
  for (const r of series) close([r.income, r.expense], byMonth.get(r.month!)!);
  const rebuilt = await store.getBookingsFromAccounting();
  expect(rebuilt).toHaveLength(5000);
  expect(rebuilt.reduce((n, b) => n + b.payments.length, 0)).toBe(20_000);
  const income = [...byApartment.values()].reduce((n, [i]) => n + i, 0);
  expect(rebuilt.reduce((n, b) => n + b.total_price, 0).toFixed(2)).toBe(income.toFixed(2));
  expect((await store.getCounts()).active_bookings).toBe(5000);
});

test('the ledger list is getMovements("ALL") without photos; a photo is read by id', async () => {
  const store = await openStore('p1');
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  const base = {
    type: 'income' as const,
    amount_gross: 1,
    amount_net: 1,
    accounting_bucket: 'A',
    created_at: 1,
    updated_at: 1,
  };
  // equal dates in both orders of writing: the tie keeps one order in both reads
  for (const [id, date, receipt_blob, project_id] of [
    ['b', '2025-03-01', png, 'p1'],
    ['a', '2025-03-01', null, 'p1'],
    ['c', '2025-04-01', 'javascript:alert(1)', null],
    ['d', '2025-02-01', 'data:image/svg+xml;base64,PHN2Zz4=', 'p1'],
    ['x', '2025-05-01', png, 'p2'],
  ] as const)
    await store.saveMovement({ ...base, id, date, receipt_blob, project_id: project_id ?? undefined });
  await store.executeWithParams('UPDATE accounting_movements SET project_id = NULL WHERE id = ?', ['c']);
  const full = await store.getMovements('ALL');
  const list = await store.getLedgerMovements();
  expect(list.map((m) => m.id)).toEqual(full.map((m) => m.id));
  expect(list.map((m) => m.id)).toEqual(['c', 'b', 'a', 'd']);
  for (const [i, m] of list.entries()) {
    const { receipt_blob, ...rest } = full[i]!;
    expect(m).toEqual({ ...rest, has_receipt: m.id === 'b' });
    expect(await store.getMovementReceipt(m.id)).toBe(receipt_blob ?? null);
    expect('receipt_blob' in m).toBe(false);
  }
  expect(await store.getMovementReceipt('x')).toBeNull();
});

describe('the one fiscal record', () => {
  test.each([
    ['nothing anywhere', null, {}, null],
    [
      'only the settings (the profile tab before both forms shared it)',
      null,
      { fiscal_type: 'IRPF_PARTICULAR', fiscal_id: '12345678Z', fiscal_name: 'Luis Gil' },
      { tipo_fiscal: 'IRPF_PARTICULAR', nif_cif: '12345678Z', nombre_razon_social: 'Luis Gil' },
    ],
    [
      'the profile row wins; its empty fields come from the settings',
      { tipo_fiscal: 'AUTONOMO', nif_cif: '', provincia: 'Cádiz' },
      { fiscal_type: 'SOCIEDAD_SL', fiscal_id: 'B1' },
      { tipo_fiscal: 'AUTONOMO', nif_cif: 'B1', provincia: 'Cádiz' },
    ],
  ])('%s', async (_, row, settings, expected) => {
    const store = await openStore('p1');
    await store.getSettings();
    if (row)
      await store.executeWithParams(
        'INSERT INTO fiscal_profile (id, tipo_fiscal, nif_cif, provincia) VALUES (1, ?, ?, ?)',
        [row.tipo_fiscal, row.nif_cif, row.provincia],
      );
    for (const [column, value] of Object.entries(settings))
      await store.executeWithParams(`UPDATE user_settings SET ${column} = ? WHERE id = 'default'`, [value]);
    const record = await store.getFiscalProfile();
    if (expected === null) expect(record).toBeNull();
    else expect(record).toMatchObject(expected);
  });

  test("the ledger's form writes the identity into the settings too; the profile tab's keeps the ledger's other fields", async () => {
    const store = await openStore('p1');
    await store.getSettings();
    await store.saveFiscalProfile({
      tipo_fiscal: 'AUTONOMO',
      nif_cif: 'B1',
      nombre_razon_social: 'Ana',
      provincia: 'Cádiz',
      iva_defecto: 10,
    });
    const settings = await store.getSettings();
    expect([settings.fiscal_type, settings.fiscal_id, settings.fiscal_name]).toEqual([
      'AUTONOMO',
      'B1',
      'Ana',
    ]);
    await store.saveFiscalIdentity({
      tipo_fiscal: 'SOCIEDAD_SL',
      nif_cif: ' B2 ',
      nombre_razon_social: 'Ana María',
      domicilio_fiscal: 'Calle 1',
    });
    expect(await store.getFiscalProfile()).toMatchObject({
      tipo_fiscal: 'SOCIEDAD_SL',
      nif_cif: 'B2',
      nombre_razon_social: 'Ana María',
      domicilio_fiscal: 'Calle 1',
      provincia: 'Cádiz',
      iva_defecto: 10,
    });
  });
});
