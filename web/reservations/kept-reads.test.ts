import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { keptRead } from './kept-reads';

describe('a read kept while its tables are unchanged', () => {
  let store: SQLiteStore;
  beforeEach(async () => {
    store = await openStore('p1');
    vi.spyOn(console, 'log').mockImplementation(() => {});
  }, 30_000);

  const count = () =>
    keptRead(store, 'count', ['bookings'], [], async () =>
      Number((await store.query('SELECT COUNT(*) AS c FROM bookings'))[0]?.c),
    );
  const addBooking = (id: string) =>
    store.executeWithParams(
      "INSERT INTO bookings (id, check_in, check_out) VALUES (?, '2026-01-01', '2026-01-02')",
      [id],
    );

  it.each([
    ['a write to its table', () => addBooking('b2'), 1],
    [
      'a transaction',
      () => store.transaction((tx) => tx.executeWithParams("DELETE FROM bookings WHERE id = 'b1'")),
      -1,
    ],
  ])('after %s answers what the table holds', async (_, write, change) => {
    await addBooking('b1');
    expect(await count()).toBe(1);
    await write();
    expect(await count()).toBe(1 + change);
  });

  it('reads once for the same arguments, again for others and after a failure', async () => {
    const read = vi.fn(async (n: number) => n);
    const kept = (n: number) => keptRead(store, 'n', ['bookings'], [n], () => read(n));
    expect([await kept(1), await kept(1), await kept(2)]).toEqual([1, 1, 2]);
    expect(read).toHaveBeenCalledTimes(2);
    const failing = vi.fn().mockRejectedValueOnce(new Error('no')).mockResolvedValue(3);
    const flaky = () => keptRead(store, 'flaky', ['bookings'], [], failing);
    await expect(flaky()).rejects.toThrow('no');
    expect(await flaky()).toBe(3);
    // a read that throws before it answers a promise leaves no older answer to be given again
    const throwing = vi
      .fn()
      .mockResolvedValueOnce('old')
      .mockImplementationOnce(() => {
        throw new Error('at once');
      })
      .mockResolvedValue('new');
    const sudden = () => keptRead(store, 'sudden', ['bookings'], [], throwing);
    expect(await sudden()).toBe('old');
    await addBooking('b3');
    expect(sudden).toThrow('at once');
    expect(await sudden()).toBe('new');
  });
});
