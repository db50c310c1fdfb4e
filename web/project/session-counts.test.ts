import { expect, test } from 'vitest';
import type { SQLiteStore } from '../store';
import type { KeyStore } from './browser-keys';
import { ProjectSession } from './session';

/** A store whose counts read the rows when they begin and answer when the test lets them. */
function slowCounts() {
  const pending: (() => void)[] = [];
  let bookings = 0;
  let reads = 0;
  const store = {
    // the tables' version: moved by every write
    tableVersion: () => String(bookings),
    getProjectScopeId: () => 'p1',
    getRowCounts: () => {
      reads++;
      const read = { bookings, accounting: 0 };
      return new Promise((answer) => pending.push(() => answer(read)));
    },
  } as unknown as SQLiteStore;
  const answerNext = async () => {
    pending.shift()!();
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { store, pending, answerNext, write: (n: number) => (bookings = n), reads: () => reads };
}

const noKeys = { get: () => null, set: () => {}, remove: () => {} } as unknown as KeyStore;

test('a count asked for sees the writes before it and waits for no count asked later', async () => {
  const { store, pending, answerNext, write } = slowCounts();
  const session = new ProjectSession(store, noKeys);
  session.take(store, { id: 'p1', mode: 'real' }, null);

  session.recount(); // a count already running, begun before the write
  write(1);
  let seen: number | null = null;
  void session.counted().then(() => (seen = session.counts.bookings));

  await answerNext(); // the running count saw no booking yet
  expect(seen).toBe(null);

  session.recount(); // a later write asks for one more count
  write(2);
  await answerNext();
  expect(seen).toBe(1);
  expect(pending).toHaveLength(1);
  await answerNext();
  expect(session.counts.bookings).toBe(2);
});

test('a count with no write since the last reads nothing again', async () => {
  const { store, pending, answerNext, write, reads } = slowCounts();
  const session = new ProjectSession(store, noKeys);
  session.take(store, { id: 'p1', mode: 'real' }, null);
  const settle = async (asked: Promise<void>) => {
    while (pending.length > 0) await answerNext();
    await asked;
  };
  write(3);
  await settle(session.counted());
  const counted = reads();
  expect(session.counts.bookings).toBe(3);
  await settle(session.counted()); // nothing written: answered by the last count
  expect(reads()).toBe(counted);
  write(4);
  await settle(session.counted());
  expect(session.counts.bookings).toBe(4);
});
