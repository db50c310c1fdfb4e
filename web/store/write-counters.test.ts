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
      ['a transaction', () => store.transaction(() => {}), true, true],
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
