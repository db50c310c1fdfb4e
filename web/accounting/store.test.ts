import { describe, expect, test } from 'vitest';
import { SQLiteStore } from '../store';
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
