import { logger } from '../store';
import { blobOf } from '../sync';
import { bytesOf, type StoredBytes } from './stored-bytes';

export type ProjectMode = 'real' | 'demo';

/** A project of the browser's library: the whole database plus a few counts. */
export interface StoredProject {
  id: string;
  name: string;
  data: Uint8Array;
  mode: ProjectMode;
  lastModified: number;
  sizeBytes: number;
  bookingsCount: number;
  accountingCount: number;
  /** The page (tab) that wrote this copy. */
  writer?: string;
}

export type StoredProjectEntry = Omit<StoredProject, 'data' | 'writer'>;

/** A project as IndexedDB holds it: its database a Blob (bytes in copies written before). */
type StoredRecord = Omit<StoredProject, 'data'> & { data: StoredBytes };

export interface SaveOptions {
  /** Keep the name the stored record already has; `name` is used only for an unnamed one. */
  keepName?: boolean;
  /**
   * `lastModified` of the stored copy this write is based on (the one loaded, or this page's
   * last write). A stored copy that another page wrote after it is newer and is not replaced:
   * the write fails with `NewerCopyError`. None: the write replaces whatever is stored.
   */
  base?: number | null;
}

export const NEWER_COPY_MESSAGE =
  'Este proyecto se ha guardado en otra pestaña; recarga la página para ver los cambios.';

/** The library holds a newer copy of the project, written by another page. */
export class NewerCopyError extends Error {
  override readonly name = 'NewerCopyError';
  constructor() {
    super(NEWER_COPY_MESSAGE);
  }
}

const newWriterId = (): string =>
  globalThis.crypto?.randomUUID?.() ?? `w${Date.now()}${Math.random().toString(36).slice(2)}`;

export const PERSISTENCE_DB = 'VarneloPersistence';
const STORE = 'projects';
const VERSION = 2;
/**
 * What a save checks of the stored copy, as index keys: read without the record, whose
 * database a copy written before the Blob is read (and copied out of IndexedDB) whole with it.
 */
const STAMP = 'stamp';
const STAMP_PATH = ['id', 'lastModified', 'writer', 'name'];

type Stamp = Pick<StoredProject, 'lastModified' | 'writer' | 'name'>;

/**
 * The stored copy's stamp, to `done` (undefined: no stored copy). A record the index lacks (one
 * written without a writer) is read whole.
 */
function readStamp(store: IDBObjectStore, id: string, done: (stamp: Stamp | undefined) => void): void {
  // keys only, one per project of the library
  const cursor = store.index(STAMP).openKeyCursor();
  cursor.onsuccess = () => {
    const found = cursor.result;
    const key = found?.key;
    if (found && Array.isArray(key) && key[0] !== id) {
      found.continue();
      return;
    }
    if (Array.isArray(key)) {
      done({ lastModified: key[1] as number, writer: key[2] as string, name: key[3] as string });
      return;
    }
    const whole = store.get(id);
    whole.onsuccess = () => done(whole.result as Stamp | undefined);
  };
}

interface Write {
  id: string;
  seq: number;
  done: Promise<number>;
}

/** What a request or transaction failed with, as an Error. */
function failure(source: IDBRequest | IDBTransaction, fallback: string): Error {
  const err = source.error;
  if (err) return err;
  return new Error(fallback);
}

/**
 * The browser's project library over IndexedDB. Every call resolves only once IndexedDB has
 * committed (a write on the transaction's `complete`) and rejects on `error` or `abort`, so a
 * full disk is an error and never a silent success. Writes run one at a time in call order;
 * a write superseded by a newer write of the same project before it started is dropped and
 * settles with the newer one, so an older copy never lands over a newer one. A write given
 * the copy it is based on never replaces a newer copy written by another page (tab): the
 * check and the write are one transaction.
 */
export class ProjectPersistence {
  /** Marks the copies this page writes, so its own later writes are never taken for another's. */
  readonly writerId = newWriterId();
  private opening: Promise<IDBDatabase> | null = null;
  private tail: Promise<void> = Promise.resolve();
  private seq = 0;
  private pending = 0;
  private readonly latest = new Map<string, Write>();

  constructor(
    private readonly factory: IDBFactory | undefined = globalThis.indexedDB,
    private readonly dbName: string = PERSISTENCE_DB,
  ) {
    if (this.factory) this.getDB().catch(() => {});
  }

  private open(): Promise<IDBDatabase> {
    const factory = this.factory;
    if (!factory) return Promise.reject(new Error('IndexedDB no está disponible en este navegador.'));
    const opening = new Promise<IDBDatabase>((resolve, reject) => {
      const req = factory.open(this.dbName, VERSION);
      req.onupgradeneeded = () => {
        const db = req.result;
        const store = db.objectStoreNames.contains(STORE)
          ? req.transaction!.objectStore(STORE)
          : db.createObjectStore(STORE, { keyPath: 'id' });
        if (!store.indexNames.contains(STAMP)) store.createIndex(STAMP, STAMP_PATH);
      };
      req.onsuccess = () => {
        const db = req.result;
        const forget = () => {
          if (this.opening === opening) this.opening = null;
        };
        db.onclose = forget;
        // Another page (or the rescue screen) wants to delete or upgrade the database: step aside.
        db.onversionchange = () => {
          forget();
          db.close();
        };
        resolve(db);
      };
      req.onerror = () => reject(failure(req, 'IndexedDB open failed'));
      req.onblocked = () => reject(new Error('IndexedDB open blocked by another tab'));
    });
    this.opening = opening;
    opening.catch((err: unknown) => {
      logger.error('IndexedDB error:', err);
      if (this.opening === opening) this.opening = null;
    });
    return opening;
  }

  /** The open library, probed before use; a dead connection is replaced. */
  async getDB(): Promise<IDBDatabase> {
    if (this.opening) {
      try {
        const db = await this.opening;
        db.transaction(STORE, 'readonly').abort();
        return db;
      } catch {
        this.opening = null;
      }
    }
    return this.open();
  }

  /** Closes the connection (before the library is deleted). */
  async close(): Promise<void> {
    const opening = this.opening;
    this.opening = null;
    if (opening) (await opening.catch(() => null))?.close();
  }

  saveProject(
    id: string,
    name: string,
    data: Uint8Array,
    mode: ProjectMode,
    bookingsCount: number,
    accountingCount: number,
    options: SaveOptions = {},
  ): Promise<number> {
    const write: Write = { id, seq: ++this.seq, done: Promise.resolve(0) };
    this.latest.set(id, write);
    const waiting = this.tail;
    if (this.pending > 0) console.log('[SAVE:IDB] skipped_busy', id);
    this.pending++;
    // The step holds the queue; a superseded write gives its place up at once and its caller
    // settles with the newer write.
    const step = (async (): Promise<Write | number> => {
      await waiting;
      const newest = this.latest.get(id);
      if (newest && newest.seq > write.seq) return newest;
      try {
        const blob = await blobOf(data);
        const db = await this.getDB();
        console.log('[SAVE:IDB] write_begin', id);
        const record: StoredRecord = {
          id,
          name,
          data: blob,
          mode,
          lastModified: Date.now(),
          sizeBytes: data.byteLength,
          bookingsCount,
          accountingCount,
          writer: this.writerId,
        };
        const base = options.base;
        await this.inTransaction(db, 'readwrite', (store, fail) => {
          if (!options.keepName && typeof base !== 'number') {
            store.put(record);
            return;
          }
          // Read and write in one transaction: no other page's write lands in between.
          readStamp(store, id, (stored) => {
            if (
              stored &&
              typeof base === 'number' &&
              stored.writer !== this.writerId &&
              (stored.lastModified ?? 0) > base
            ) {
              fail(new NewerCopyError());
              return;
            }
            if (options.keepName && typeof stored?.name === 'string' && stored.name.trim())
              record.name = stored.name;
            store.put(record);
          });
        });
        console.log('[SAVE:IDB] write_success', id);
        return record.lastModified;
      } catch (err) {
        if (err instanceof NewerCopyError) console.warn('[SAVE:IDB] newer_copy_kept', id);
        else console.error('[SAVE:IDB] write_failed', err);
        throw err;
      } finally {
        if (this.latest.get(id) === write) this.latest.delete(id);
      }
    })();
    const settle = () => {
      this.pending--;
    };
    this.tail = step.then(settle, settle);
    write.done = step.then((result) => (typeof result === 'number' ? result : result.done));
    return write.done;
  }

  async loadProject(id: string): Promise<StoredProject | null> {
    const db = await this.getDB();
    let found: StoredRecord | null = null;
    await this.inTransaction(db, 'readonly', (store) => {
      const req = store.get(id);
      req.onsuccess = () => {
        found = (req.result as StoredRecord | undefined) ?? null;
      };
    });
    if (!found) return null;
    const record: StoredRecord = found;
    return { ...record, data: await bytesOf(record.data) };
  }

  /** Reads no project's database (a Blob is not read), except in copies written before. */
  async listProjects(): Promise<StoredProjectEntry[]> {
    const db = await this.getDB();
    let all: StoredRecord[] = [];
    await this.inTransaction(db, 'readonly', (store) => {
      const req = store.getAll();
      req.onsuccess = () => {
        all = req.result as StoredRecord[];
      };
    });
    return all
      .map(({ data: _data, writer: _writer, ...entry }) => entry)
      .sort((a, b) => (b.lastModified ?? 0) - (a.lastModified ?? 0));
  }

  async deleteProject(id: string): Promise<void> {
    // Behind the writes already issued, so a delete is never undone by an earlier save.
    await this.tail;
    const db = await this.getDB();
    await this.inTransaction(db, 'readwrite', (store) => {
      store.delete(id);
    });
  }

  /**
   * Runs `work` in one transaction; settles on `complete`, rejects on `error` or `abort`.
   * `fail` aborts the transaction with the given error.
   */
  private inTransaction(
    db: IDBDatabase,
    mode: IDBTransactionMode,
    work: (store: IDBObjectStore, fail: (err: Error) => void) => void,
  ): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      let tx: IDBTransaction;
      try {
        tx = db.transaction(STORE, mode);
      } catch (err) {
        if (this.opening) this.opening = null;
        reject(err);
        return;
      }
      let failed: Error | null = null;
      tx.oncomplete = () => resolve();
      tx.onerror = (event) => {
        failed ??= failure((event.target as IDBRequest | null) ?? tx, 'IndexedDB write failed');
      };
      tx.onabort = () => reject(tx.error ?? failed ?? new Error('IndexedDB transaction aborted'));
      const fail = (err: Error) => {
        failed = err;
        try {
          tx.abort();
        } catch {
          reject(err);
        }
      };
      try {
        work(tx.objectStore(STORE), fail);
      } catch (err) {
        failed = err instanceof Error ? err : new Error(String(err));
        try {
          tx.abort();
        } catch {
          reject(failed);
        }
      }
    });
  }
}
