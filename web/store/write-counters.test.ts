import { describe, expect, it } from 'vitest';
import { openStore } from './test-helpers';

describe('table write counters', () => {
  it('move for the table a statement names, and for every table when it may reach others', async () => {
    const store = await openStore('p1');
    const other = await openStore('p1');
    expect(store.tableVersion('bookings')).not.toBe(other.tableVersion('bookings'));
    const cases: [string, () => Promise<void>, boolean, boolean][] = [
      // write, bookings moves, calendar_events moves
      ['upsert of a property', () => store.upsertRow('properties', { id: 'p', name: 'Casa' }), false, false],
      [
        'insert into bookings',
        () => store.executeWithParams("INSERT INTO bookings (id, apartment_id) VALUES ('b1', 'a1')"),
        true,
        false,
      ],
      [
        'update of bookings',
        () => store.executeWithParams("UPDATE bookings SET status = 'cancelled' WHERE id = ?", ['b1']),
        true,
        false,
      ],
      [
        'a delete may cascade',
        () => store.executeWithParams('DELETE FROM properties WHERE id = ?', ['p']),
        true,
        true,
      ],
      [
        'a replace may cascade',
        () => store.executeWithParams("INSERT OR REPLACE INTO properties (id, name) VALUES ('p', 'x')"),
        true,
        true,
      ],
      [
        'a replace into a table nothing refers to',
        () =>
          store.executeWithParams(
            "INSERT OR REPLACE INTO calendar_events (id, connection_id, external_uid) VALUES ('e1', 'c1', 'u1')",
          ),
        false,
        true,
      ],
      [
        'a trigger made on that table',
        () =>
          store.execute(
            "CREATE TRIGGER events_gone AFTER DELETE ON calendar_events BEGIN UPDATE bookings SET status = 'x' WHERE 0; END",
          ),
        true,
        true,
      ],
      [
        'the same replace once its trigger may reach further',
        () =>
          store.executeWithParams(
            "INSERT OR REPLACE INTO calendar_events (id, connection_id, external_uid) VALUES ('e1', 'c1', 'u1')",
          ),
        true,
        true,
      ],
      ['the trigger dropped', () => store.execute('DROP TRIGGER events_gone'), true, true],
      ['a transaction', () => store.transaction(() => {}), true, true],
      [
        'a transaction writing bookings alone',
        () =>
          store.transaction((tx) => {
            tx.query('SELECT COUNT(*) FROM calendar_events');
            tx.executeWithParams("UPDATE bookings SET status = 'confirmed' WHERE id = ?", ['b1']);
            tx.executeRepeated("INSERT INTO bookings (id, apartment_id) VALUES (?, 'a1')", ['b2']);
            tx.upsertRow('bookings', { id: 'b3', apartment_id: 'a1' });
          }),
        true,
        false,
      ],
      [
        'a later transaction running the same repeated statement',
        () =>
          store.transaction((tx) =>
            tx.executeRepeated("INSERT INTO bookings (id, apartment_id) VALUES (?, 'a1')", ['b5']),
          ),
        true,
        false,
      ],
      [
        'a transaction that also deletes',
        () =>
          store.transaction((tx) => {
            tx.upsertRow('bookings', { id: 'b4', apartment_id: 'a1' });
            tx.executeWithParams('DELETE FROM properties WHERE id = ?', ['none']);
          }),
        true,
        true,
      ],
      [
        'a transaction running a text of several statements',
        () =>
          store.transaction((tx) => {
            tx.execute("UPDATE properties SET name = 'y' WHERE id = 'none'");
          }),
        true,
        true,
      ],
      [
        'a transaction whose query is no plain read',
        () =>
          store.transaction((tx) => {
            tx.query("WITH x AS (SELECT 1) UPDATE properties SET name = 'z' WHERE id = 'none'");
          }),
        true,
        true,
      ],
      ['an open', async () => store.load(await store.export()), true, true],
    ];
    for (const [name, write, bookings, events] of cases) {
      const before = [store.tableVersion('bookings'), store.tableVersion('calendar_events')];
      await write();
      const after = [store.tableVersion('bookings'), store.tableVersion('calendar_events')];
      expect([name, after[0] !== before[0], after[1] !== before[1]]).toEqual([name, bookings, events]);
    }
  });
});
