import { IDBObjectStore } from 'fake-indexeddb';
import { vi } from 'vitest';

type Put = (this: IDBObjectStore, value: unknown, key?: IDBValidKey) => IDBRequest<IDBValidKey>;

/**
 * Makes the next `count` puts into the in-memory IndexedDB fail as a full disk does: the
 * transaction aborts with `errName` after the request was issued.
 */
export function failNextPuts(errName: string, count = 1) {
  const proto = IDBObjectStore.prototype as unknown as { put: Put };
  const original = proto.put;
  let left = count;
  return vi.spyOn(proto, 'put').mockImplementation(function (
    this: IDBObjectStore,
    value: unknown,
    key?: IDBValidKey,
  ) {
    const req = original.call(this, value, key);
    if (left-- > 0) (this.transaction as unknown as { _abort(name: string): void })._abort(errName);
    return req;
  });
}

/** Counts the puts that reach the in-memory IndexedDB. */
export function countPuts() {
  return vi.spyOn(IDBObjectStore.prototype as unknown as { put: Put }, 'put');
}
