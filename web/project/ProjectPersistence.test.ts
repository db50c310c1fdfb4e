import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { countPuts, failNextPuts } from './idb-test-helpers';
import { NEWER_COPY_MESSAGE, NewerCopyError, ProjectPersistence } from './ProjectPersistence';
import { BLOB_PIECE_BYTES, blobOf } from '../sync';

const bytes = (n: number, fill = 1) => new Uint8Array(n).fill(fill);
/** Bytes that differ from their neighbours, so a piece joined out of place shows. */
const varied = (n: number) => {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 7 + (i >> 8)) & 0xff;
  return out;
};

/** Where two byte runs first differ (the shorter one's length when one ends early), or -1. */
function firstDifference(a: Uint8Array, b: Uint8Array): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

/** Runs `work` on the object store of library `name` as a page would, outside the library. */
function onStore(
  factory: IDBFactory,
  name: string,
  mode: IDBTransactionMode,
  work: (s: IDBObjectStore) => IDBRequest,
) {
  return new Promise<unknown>((resolve, reject) => {
    const req = factory.open(name);
    req.onerror = () => reject(req.error ?? new Error('open failed'));
    req.onsuccess = () => {
      const tx = req.result.transaction('projects', mode);
      const r = work(tx.objectStore('projects'));
      tx.oncomplete = () => {
        req.result.close();
        resolve(r.result);
      };
      tx.onerror = () => reject(tx.error ?? new Error('transaction failed'));
    };
  });
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('ProjectPersistence', () => {
  it('lists newest first without data, loads and deletes records', async () => {
    const lib = new ProjectPersistence(new IDBFactory(), 'T');
    expect(await lib.listProjects()).toEqual([]);
    const now = vi.spyOn(Date, 'now');
    now.mockReturnValue(1000);
    await lib.saveProject('a', 'A', bytes(10), 'real', 3, 0);
    now.mockReturnValue(2000);
    await lib.saveProject('b', 'B', bytes(20), 'demo', 0, 1);
    now.mockRestore();
    const list = await lib.listProjects();
    expect(list.map((p) => p.id)).toEqual(['b', 'a']);
    expect(list[0]).toEqual({
      id: 'b',
      name: 'B',
      mode: 'demo',
      lastModified: 2000,
      sizeBytes: 20,
      bookingsCount: 0,
      accountingCount: 1,
    });
    expect((await lib.loadProject('a'))?.data).toEqual(bytes(10));
    expect(await lib.loadProject('zzz')).toBeNull();
    await lib.deleteProject('a');
    expect((await lib.listProjects()).map((p) => p.id)).toEqual(['b']);
  });

  it.each(['QuotaExceededError', 'UnknownError'])(
    'a write whose transaction aborts (%s) rejects and stores nothing',
    async (name) => {
      const lib = new ProjectPersistence(new IDBFactory(), 'T');
      failNextPuts(name);
      await expect(lib.saveProject('a', 'A', bytes(10), 'real', 0, 0)).rejects.toMatchObject({ name });
      expect(await lib.loadProject('a')).toBeNull();
      // the library keeps working after a failure
      await lib.saveProject('a', 'A', bytes(10), 'real', 0, 0);
      expect(await lib.loadProject('a')).not.toBeNull();
    },
  );

  it('keeps the newest copy when writes of one project overlap', async () => {
    const lib = new ProjectPersistence(new IDBFactory(), 'T');
    const puts = countPuts();
    const writes = [1, 2, 3].map((v) => lib.saveProject('a', `v${v}`, bytes(4, v), 'real', v, 0));
    const other = lib.saveProject('b', 'B', bytes(4, 9), 'real', 0, 0);
    await Promise.all([...writes, other]);
    const a = await lib.loadProject('a');
    expect(a?.name).toBe('v3');
    expect(a?.data).toEqual(bytes(4, 3));
    // the older copies were superseded before they ran: one put for each project
    expect(puts).toHaveBeenCalledTimes(2);
  });

  it('a failed newest write is reported to the superseded callers too', async () => {
    const lib = new ProjectPersistence(new IDBFactory(), 'T');
    await lib.saveProject('a', 'first', bytes(4, 1), 'real', 0, 0);
    const first = lib.saveProject('a', 'x', bytes(4, 2), 'real', 0, 0);
    const second = lib.saveProject('a', 'y', bytes(4, 3), 'real', 0, 0);
    const third = lib.saveProject('a', 'z', bytes(4, 4), 'real', 0, 0);
    failNextPuts('QuotaExceededError', 2);
    const results = await Promise.allSettled([first, second, third]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected', 'rejected']);
    expect((await lib.loadProject('a'))?.name).toBe('first');
  });

  it('gives way to a deletion of the database from elsewhere and reopens on the next call', async () => {
    const factory = new IDBFactory();
    const lib = new ProjectPersistence(factory, 'T');
    await lib.saveProject('a', 'A', bytes(4), 'real', 0, 0);
    await new Promise<void>((resolve, reject) => {
      const req = factory.deleteDatabase('T');
      req.onsuccess = () => resolve();
      req.onerror = () => reject(req.error);
      req.onblocked = () => reject(new Error('blocked'));
    });
    expect(await lib.listProjects()).toEqual([]);
  });
});

describe('the stored database', () => {
  it('is kept as a Blob that reads back byte for byte; listing reads no database', async () => {
    const factory = new IDBFactory();
    const lib = new ProjectPersistence(factory, 'T');
    const data = varied(2 * BLOB_PIECE_BYTES + 12_345);
    await lib.saveProject('p', 'Casa', data, 'real', 1, 2);
    const raw = (await onStore(factory, 'T', 'readonly', (s) => s.get('p'))) as {
      data: unknown;
      sizeBytes: number;
    };
    expect(raw.data).toBeInstanceOf(Blob);
    expect([(raw.data as Blob).size, raw.sizeBytes]).toEqual([data.byteLength, data.byteLength]);
    const reads = vi.spyOn(Blob.prototype, 'arrayBuffer');
    expect((await lib.listProjects()).map((p) => p.sizeBytes)).toEqual([data.byteLength]);
    expect(reads).not.toHaveBeenCalled();
    const loaded = await lib.loadProject('p');
    expect(loaded?.data).toBeInstanceOf(Uint8Array);
    expect(firstDifference(loaded!.data, data)).toBe(-1);
  });

  it('a record an older page wrote with its bytes inline still opens, and is a Blob once saved again', async () => {
    const factory = new IDBFactory();
    const lib = new ProjectPersistence(factory, 'T');
    await lib.listProjects(); // the library exists, as the older page left it
    const old = varied(3000);
    await onStore(factory, 'T', 'readwrite', (s) =>
      s.put({
        id: 'p',
        name: 'Casa',
        data: old,
        mode: 'real',
        lastModified: 5000,
        sizeBytes: 3000,
        bookingsCount: 0,
        accountingCount: 0,
      }),
    );
    expect((await lib.listProjects()).map((p) => p.name)).toEqual(['Casa']);
    const loaded = (await lib.loadProject('p'))!;
    expect(loaded.data).toEqual(old);
    await lib.saveProject('p', 'Casa', loaded.data, 'real', 0, 0, { base: loaded.lastModified });
    const raw = (await onStore(factory, 'T', 'readonly', (s) => s.get('p'))) as { data: unknown };
    expect(raw.data).toBeInstanceOf(Blob);
    expect((await lib.loadProject('p'))?.data).toEqual(old);
  });

  it('a record without a readable database does not open as an empty one', async () => {
    const factory = new IDBFactory();
    const lib = new ProjectPersistence(factory, 'T');
    await lib.listProjects();
    await onStore(factory, 'T', 'readwrite', (s) =>
      s.put({ id: 'p', name: 'Casa', data: {}, lastModified: 1 }),
    );
    await expect(lib.loadProject('p')).rejects.toThrow();
  });

  it.each([0, 1, 7, 8, 9, 24, 25])(
    'a Blob made in pieces of 8 bytes holds all %i bytes in order',
    async (n) => {
      const data = varied(n);
      const blob = await blobOf(data, 8);
      expect(new Uint8Array(await blob.arrayBuffer())).toEqual(data);
    },
  );
});

describe('two tabs on one library', () => {
  it('a save never replaces a newer copy another tab wrote after the one it is based on', async () => {
    const factory = new IDBFactory();
    const tabA = new ProjectPersistence(factory, 'T');
    const tabB = new ProjectPersistence(factory, 'T');
    const now = vi.spyOn(Date, 'now');
    now.mockReturnValue(1000);
    const baseA = await tabA.saveProject('p', 'Casa', bytes(4, 1), 'real', 0, 0);
    expect(baseA).toBe(1000);

    now.mockReturnValue(2000);
    const loadedB = (await tabB.loadProject('p'))!;
    const baseB = await tabB.saveProject('p', 'Casa', bytes(4, 2), 'real', 0, 0, {
      base: loadedB.lastModified,
    });

    now.mockReturnValue(3000);
    const stale = tabA.saveProject('p', 'Casa', bytes(4, 3), 'real', 0, 0, { base: baseA });
    await expect(stale).rejects.toBeInstanceOf(NewerCopyError);
    await expect(stale).rejects.toThrow(NEWER_COPY_MESSAGE);
    expect((await tabA.loadProject('p'))?.data).toEqual(bytes(4, 2));

    // a tab's own writes based on the same copy never count as another tab's
    await tabB.saveProject('p', 'Casa', bytes(4, 4), 'real', 0, 0, { base: baseB });
    await tabB.saveProject('p', 'Casa', bytes(4, 5), 'real', 0, 0, { base: baseB });
    expect((await tabB.loadProject('p'))?.data).toEqual(bytes(4, 5));
    // and a write without a base replaces what is there (a new or restored project)
    await tabA.saveProject('p', 'Casa', bytes(4, 6), 'real', 0, 0);
    expect((await tabB.loadProject('p'))?.data).toEqual(bytes(4, 6));
  });

  it('the newer-copy check reads the stored copy without its database, also in a library made before', async () => {
    // a library of the first layout: the record only, as an older page wrote it
    const factory = new IDBFactory();
    await new Promise<void>((resolve, reject) => {
      const req = factory.open('T', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('projects', { keyPath: 'id' });
      req.onsuccess = () => {
        const tx = req.result.transaction('projects', 'readwrite');
        tx.objectStore('projects').put({
          id: 'p',
          name: 'Casa',
          data: bytes(4, 1),
          lastModified: 5000,
          writer: 'tab-x',
        });
        tx.oncomplete = () => {
          req.result.close();
          resolve();
        };
      };
      req.onerror = () => reject(req.error ?? new Error('open failed'));
    });
    const lib = new ProjectPersistence(factory, 'T');
    const reads = vi.spyOn(IDBObjectStore.prototype, 'get');
    const stale = lib.saveProject('p', 'Otra', bytes(4, 2), 'real', 0, 0, { base: 4000 });
    await expect(stale).rejects.toBeInstanceOf(NewerCopyError);
    const based = await lib.saveProject('p', 'Otra', bytes(4, 3), 'real', 0, 0, {
      base: 5000,
      keepName: true,
    });
    await lib.saveProject('p', 'Otra', bytes(4, 4), 'real', 0, 0, { base: based, keepName: true });
    expect(reads).not.toHaveBeenCalled();
    reads.mockRestore();
    const stored = await lib.loadProject('p');
    expect([stored?.name, stored?.data]).toEqual(['Casa', bytes(4, 4)]);
  });
});
