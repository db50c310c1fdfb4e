import initSqlJs, { type SqlJsStatic } from 'sql.js';
import { beforeAll, describe, expect, it } from 'vitest';
import { Connection } from './engine';
import { fileImageOf } from './file-image';
import { exportInSlices } from './stepped-export';

let sql: SqlJsStatic;
beforeAll(async () => {
  sql = await initSqlJs();
});

const noTurn = async () => {};
const fill = (db: { exec(q: string): unknown }, rows: number, blob = 100) =>
  db.exec(
    `CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT, data BLOB);
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${String(rows)})
     INSERT INTO t (name, data) SELECT 'Huésped ' || i, randomblob(${String(blob)}) FROM n;
     CREATE INDEX IF NOT EXISTS t_name ON t (name);`,
  );

describe('an export in slices', () => {
  // Each database as the app meets it: a new one, other page sizes, one opened from its file
  // image with room behind it, and one grown past that room; several slices for the larger.
  it.each([
    ['a small new database', 'PRAGMA page_size = 4096;', 50, 100, false],
    ['pages of 1 KiB', 'PRAGMA page_size = 1024;', 2000, 300, false],
    ['pages of 64 KiB', 'PRAGMA page_size = 65536;', 3000, 500, false],
    ['several MB in many slices', '', 20_000, 400, false],
    ['opened from its image, then grown past its room', '', 3000, 300, true],
  ])('%s: the same bytes as the engine’s export', async (_case, pragma, rows, blob, reopened) => {
    let raw = new sql.Database();
    raw.exec(pragma);
    fill(raw, rows, blob);
    if (reopened) {
      const image = await fileImageOf(raw.export(), noTurn);
      raw.close();
      raw = new sql.Database(image);
      fill(raw, rows * 10, blob);
    }
    let turns = 0;
    const sliced = await exportInSlices(sql, raw, async () => {
      turns++;
    });
    expect(sliced).not.toBeNull();
    expect(Buffer.from(sliced!).equals(Buffer.from(raw.export()))).toBe(true);
    if (rows >= 20_000) expect(turns).toBeGreaterThan(5);
    // a plain array: slicing it copies
    expect(sliced!.slice(0, 4)).not.toBe(sliced);
    expect(Object.hasOwn(sliced!, 'slice')).toBe(false);
    const reread = new sql.Database(sliced!);
    expect(reread.exec('PRAGMA integrity_check')[0]!.values).toEqual([['ok']]);
    reread.close();
    raw.close();
  });

  it('leaves the connection as it was: its kept statements, pragmas and later writes', async () => {
    const conn = Connection.open(sql);
    conn.setForeignKeys(true);
    conn.exec('CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)');
    conn.run('INSERT INTO t (name) VALUES (?)', ['uno']);
    const bytes = await conn.exportInTurns(noTurn);
    conn.run('INSERT INTO t (name) VALUES (?)', ['dos']);
    expect(conn.queryAll('PRAGMA foreign_keys')).toEqual([{ foreign_keys: 1 }]);
    const copy = new sql.Database(bytes);
    expect(copy.exec('SELECT name FROM t')[0]!.values).toEqual([['uno']]);
    copy.close();
    expect(conn.queryAll('SELECT name FROM t ORDER BY id').map((r) => r.name)).toEqual(['uno', 'dos']);
    conn.close();
  });

  it('answers null over an engine without the online backup, and the export is made in one go', async () => {
    const raw = new sql.Database();
    fill(raw, 10);
    const partial = { ...sql, _sqlite3_backup_step: undefined } as unknown as SqlJsStatic;
    expect(await exportInSlices(partial, raw, noTurn)).toBeNull();
    raw.close();
    const conn = Connection.open(partial);
    fill(conn, 10);
    const bytes = await conn.exportInTurns(noTurn);
    expect(Buffer.from(bytes).equals(Buffer.from(conn.exportBytes()))).toBe(true);
    conn.close();
  });
});
