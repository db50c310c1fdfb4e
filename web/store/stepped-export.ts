import type { Database, SqlJsStatic } from 'sql.js';
import { takenAsItIs } from './file-image';

// The engine's own export copies the whole database in one go: for a database of tens of MB,
// one task of most of a second. The same copy through SQLite's online backup, a slice of pages
// at a time, lets the page have its turn between the slices. The copy's file is a buffer made
// here of the database's exact size, which the engine takes as that file as it is: it neither
// grows nor shrinks while the pages are written into it, so the buffer holds the copy when the
// backup is done.

/** The engine's entry points the stepped copy calls. */
interface BackupExports {
  _sqlite3_backup_init(dest: number, destName: number, source: number, sourceName: number): number;
  _sqlite3_backup_step(backup: number, pages: number): number;
  _sqlite3_backup_finish(backup: number): number;
  _free(ptr: number): void;
  stringToNewUTF8(text: string): number;
}

const NEEDED: readonly (keyof BackupExports)[] = [
  '_sqlite3_backup_init',
  '_sqlite3_backup_step',
  '_sqlite3_backup_finish',
  '_free',
  'stringToNewUTF8',
];

const SQLITE_OK = 0;
const SQLITE_DONE = 101;
/** Pages copied between two looks at the clock. */
const SLICE_PAGES = 256;

const handleOf = (db: Database): number => {
  const handle = (db as unknown as { db?: unknown }).db;
  return typeof handle === 'number' && handle > 0 ? handle : 0;
};

/** The empty databases made so far, by engine and page size: only read, never handed out. */
const emptiesMade = new WeakMap<SqlJsStatic, Map<number, Uint8Array>>();

/**
 * An empty database of this page size whose header states its size (its one page), with the
 * change counter and schema cookie of a file never written: the copy then gets the same
 * header as the engine's export, which copies into such a file. Made once per page size (a
 * database opened and exported costs a few ms, at times tens, at every save).
 */
function emptyDatabase(sql: SqlJsStatic, pageSize: number): Uint8Array {
  let made = emptiesMade.get(sql);
  if (!made) emptiesMade.set(sql, (made = new Map()));
  let empty = made.get(pageSize);
  if (!empty) made.set(pageSize, (empty = freshEmptyDatabase(sql, pageSize)));
  return empty;
}

function freshEmptyDatabase(sql: SqlJsStatic, pageSize: number): Uint8Array {
  const raw = new sql.Database();
  let bytes: Uint8Array;
  try {
    raw.exec(`PRAGMA page_size = ${String(pageSize)}; PRAGMA user_version = 0;`);
    bytes = raw.export();
  } finally {
    raw.close();
  }
  const header = new DataView(bytes.buffer, bytes.byteOffset, 100);
  for (const at of [24, 40, 92]) header.setUint32(at, 0); // change counter, schema cookie, valid-for
  return bytes;
}

/**
 * The file image of `source` as the engine's export gives it, copied in slices with `turn`
 * awaited between them. Null when this engine cannot copy in slices, or the copy did not come
 * out whole: the caller exports in one go instead. Nothing may write to `source` meanwhile.
 */
export async function exportInSlices(
  sql: SqlJsStatic,
  source: Database,
  turn: () => Promise<void>,
): Promise<Uint8Array | null> {
  const engine = sql as unknown as Partial<BackupExports>;
  for (const name of NEEDED) if (typeof engine[name] !== 'function') return null;
  const e = engine as BackupExports;
  const sourceHandle = handleOf(source);
  if (!sourceHandle) return null;
  const [[pageSize, pages]] = source.exec(
    'SELECT page_size, page_count FROM pragma_page_size, pragma_page_count',
  )[0]?.values ?? [[0, 0]];
  const size = Number(pageSize) * Number(pages);
  if (!(size > 0)) return null;

  const empty = emptyDatabase(sql, Number(pageSize));
  if (empty.length !== Number(pageSize) || empty.length > size) return null;
  const image = new Uint8Array(size);
  image.set(empty);
  const copy = new sql.Database(takenAsItIs(image));
  const main = e.stringToNewUTF8('main');
  let whole = false;
  try {
    copy.exec('PRAGMA journal_mode = MEMORY;');
    const copyHandle = handleOf(copy);
    if (!copyHandle) return null;
    const backup = e._sqlite3_backup_init(copyHandle, main, sourceHandle, main);
    if (!backup) return null;
    let rc = SQLITE_OK;
    try {
      while (rc === SQLITE_OK) {
        rc = e._sqlite3_backup_step(backup, SLICE_PAGES);
        if (rc === SQLITE_OK) await turn();
      }
    } finally {
      const finished = e._sqlite3_backup_finish(backup);
      if (rc === SQLITE_DONE && finished !== SQLITE_OK) rc = finished;
    }
    if (rc !== SQLITE_DONE) return null;
    // The copy has the source's pages and no more: its file never left the buffer.
    const counted = copy.exec('PRAGMA page_count')[0]?.values[0]?.[0];
    whole = Number(counted) === Number(pages);
  } finally {
    e._free(main);
    copy.close();
    delete (image as { slice?: unknown }).slice;
  }
  if (!whole) return null;
  const header = new DataView(image.buffer, image.byteOffset, 100);
  if (header.getUint32(28) !== Number(pages)) return null;
  // as the engine's export leaves them: a file that opens in rollback-journal mode
  image[18] = 1;
  image[19] = 1;
  return image;
}
