// Databases that come from outside (imports, restores, external backups) are checked before
// they become a project: header, the engine's integrity check, and no triggers of their own
// (our schema defines none, so any trigger in such a file is foreign and would otherwise run
// during the open's upgrade steps).
import { isSqliteBytes, loadSqlEngine } from '../store';

export const NOT_SQLITE = 'El archivo no es una base de datos SQLite válida.';
export const DAMAGED_SQLITE = 'La base de datos está dañada (falla la comprobación de integridad).';

function quoteIdentifier(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

/** The checked database, with foreign triggers removed. Throws a Spanish message. */
export async function checkImportedSqlite(bytes: Uint8Array): Promise<Uint8Array> {
  if (!isSqliteBytes(bytes)) throw new Error(NOT_SQLITE);
  const SQL = await loadSqlEngine();
  let db;
  try {
    db = new SQL.Database(bytes);
  } catch {
    throw new Error(NOT_SQLITE);
  }
  try {
    let verdict: unknown;
    try {
      verdict = db.exec('PRAGMA integrity_check')[0]?.values[0]?.[0];
    } catch {
      throw new Error(DAMAGED_SQLITE);
    }
    if (verdict !== 'ok') throw new Error(DAMAGED_SQLITE);
    const triggers = (db.exec("SELECT name FROM sqlite_master WHERE type = 'trigger'")[0]?.values ?? []).map(
      (row) => String(row[0]),
    );
    if (triggers.length === 0) return bytes;
    for (const name of triggers) db.exec(`DROP TRIGGER IF EXISTS ${quoteIdentifier(name)}`);
    return db.export();
  } finally {
    db.close();
  }
}
