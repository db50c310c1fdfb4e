import initSqlJs, { type Database, type SqlJsStatic } from 'sql.js';
import { beforeAll, describe, expect, test } from 'vitest';
import { fileImageOf, roomFor } from './file-image';

let SQL: SqlJsStatic;
beforeAll(async () => {
  SQL = await initSqlJs();
});

const noTurn = () => Promise.resolve();

/** A database of a few MiB: rows over several 1 MiB pieces, built with `pragmas` first. */
function built(pragmas = ''): Uint8Array {
  const db = new SQL.Database();
  db.exec(`${pragmas} CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT); CREATE INDEX t_body ON t (body);`);
  db.exec('BEGIN');
  for (let i = 0; i < 3000; i++)
    db.run('INSERT INTO t (body) VALUES (?)', [`row ${i} ${'x'.repeat(i % 2000)}`]);
  db.exec('COMMIT');
  const bytes = db.export();
  db.close();
  return bytes;
}

/** Writes that add pages (beyond the image's room too), free some, and roll some back. */
function write(db: Database): void {
  db.exec('BEGIN');
  for (let i = 0; i < 1500; i++) db.run('INSERT INTO t (body) VALUES (?)', [`new ${i} ${'y'.repeat(1500)}`]);
  db.exec('COMMIT');
  db.exec('BEGIN');
  for (let i = 0; i < 500; i++) db.run('INSERT INTO t (body) VALUES (?)', [`gone ${'z'.repeat(3000)}`]);
  db.exec('ROLLBACK');
  db.exec('DELETE FROM t WHERE id % 3 = 0');
}

const rowsOf = (db: Database) => db.exec('SELECT id, body FROM t ORDER BY id')[0]?.values;
// byte by byte: a deep equal of megabytes costs minutes
const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((v, i) => v === b[i]);

describe('file image', () => {
  // A header that does not vouch for the size (as a legacy writer leaves it), and an
  // auto-vacuum database, get no room: zeros behind them would read as pages.
  const legacy = () => {
    const bytes = built();
    bytes[95] ^= 1; // version-valid-for no longer the change counter
    return bytes;
  };
  test.each([
    ['a database as the engine exports it', () => built(), true],
    ['a header that does not state the size', legacy, false],
    ['an auto-vacuum database', () => built('PRAGMA auto_vacuum = FULL;'), false],
  ])('%s: opened from its image, it reads and writes as from its bytes', async (_, make, room) => {
    const bytes = make();
    expect(roomFor(bytes) > 0).toBe(room);
    const original = bytes.slice();
    const image = await fileImageOf(bytes, noTurn);
    const plain = new SQL.Database(bytes);
    const imaged = new SQL.Database(image);
    try {
      expect(rowsOf(imaged)).toEqual(rowsOf(plain));
      write(plain);
      write(imaged);
      expect(imaged.exec('PRAGMA integrity_check')[0]?.values).toEqual([['ok']]);
      expect(imaged.exec('PRAGMA page_count')).toEqual(plain.exec('PRAGMA page_count'));
      // the same file, whatever trails it in memory
      expect(sameBytes(imaged.export(), plain.export())).toBe(true);
      expect(sameBytes(bytes, original)).toBe(true); // the caller's bytes are only read
    } finally {
      plain.close();
      imaged.close();
    }
  });
});
