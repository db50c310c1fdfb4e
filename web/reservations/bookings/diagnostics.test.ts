import { describe, expect, it, vi } from 'vitest';
import { SQLiteStore } from '../../store';
import { countTables } from './diagnostics';

describe('table counts', () => {
  it('quotes hostile names, runs one statement per count and skips a table that fails', async () => {
    const store = new SQLiteStore();
    await store.init({ projectId: 'p1' });
    await store.executeWithParams(
      "INSERT INTO bookings (id, check_in, check_out) VALUES ('b1', '2026-01-01', '2026-01-02')",
    );
    await store.executeWithParams(
      "INSERT INTO bookings (id, check_in, check_out) VALUES ('b2', '2026-01-05', '2026-01-07')",
    );
    await store.execute('CREATE TABLE "bookings; DELETE FROM bookings" (x)');
    await store.execute('INSERT INTO "bookings; DELETE FROM bookings" VALUES (1)');
    await store.execute('CREATE TABLE "say ""hi""" (x)');
    await store.execute('INSERT INTO "say ""hi""" VALUES (1), (2), (3)');
    await store.execute('CREATE TABLE broken (x)');
    await store.execute('INSERT INTO broken VALUES (1)');
    const query = store.query.bind(store);
    vi.spyOn(store, 'query').mockImplementation((sql, params) =>
      sql.includes('"broken"') ? Promise.reject(new Error('no such module')) : query(sql, params),
    );

    const counts = await countTables(store);
    const byName = Object.fromEntries(counts.map((c) => [c.name, c.count]));
    expect(byName).toMatchObject({ bookings: 2, 'bookings; DELETE FROM bookings': 1, 'say "hi"': 3 });
    expect('broken' in byName).toBe(false);
    expect(counts.map((c) => c.count)).toEqual([...counts.map((c) => c.count)].sort((a, b) => b - a));
    expect((await query('SELECT COUNT(*) AS c FROM bookings'))[0]!.c).toBe(2);
    await store.close();
  });
});
