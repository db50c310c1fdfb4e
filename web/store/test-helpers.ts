import initSqlJs from 'sql.js';
import { SQLiteStore } from './store';
import './settings';

/** A store opened on a fresh empty database. */
export async function openStore(projectId: string | null = 'p1'): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId });
  return store;
}

/** Bytes of a database built from SQL text, as an older version of the program left it. */
export async function bytesFromSql(sql: string): Promise<Uint8Array> {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.exec(sql);
  const bytes = db.export();
  db.close();
  return bytes;
}

export async function layoutOf(store: SQLiteStore): Promise<string> {
  return (await store.query('SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name'))
    .map((r) => `${r.type} ${r.name} ${r.tbl_name}\n${r.sql ?? ''}`)
    .join('\n');
}
