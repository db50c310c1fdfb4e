// Databases that come from outside (imports, restores, external backups) are checked before
// they become a project: header, the engine's integrity check, every table of the schema that
// the file holds is a real table, and no triggers or views of their own. Our schema defines no
// trigger or view, so any in such a file is foreign and would otherwise run during the open's
// upgrade steps; a view in place of one of our tables (a recursive one never ends) is refused.
// Only sqlite_master is read: nothing here ever selects from a view.
import { fileImageOf, isSqliteBytes, loadSqlEngine, pageTurns, TABLES } from '../store';

export const NOT_SQLITE = 'El archivo no es una base de datos SQLite válida.';
export const DAMAGED_SQLITE = 'La base de datos está dañada (falla la comprobación de integridad).';
export const NOT_A_PROJECT = 'El archivo no es un proyecto Varnelo válido: ';

function quoteIdentifier(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

// SQLite folds only ASCII letters when it compares names.
const foldName = (name: string) => name.replace(/[A-Z]/g, (c) => c.toLowerCase());

const APP_TABLES = new Set(TABLES.map((t) => foldName(t.name)));

interface SchemaObject {
  type: string;
  name: string;
  sql: string;
}

/** Why `objects` cannot be opened as a project, or null. */
function schemaFault(objects: readonly SchemaObject[]): string | null {
  for (const o of objects) {
    if (!APP_TABLES.has(foldName(o.name))) continue;
    if (o.type !== 'table' || /^\s*create\s+virtual\b/i.test(o.sql)) return `«${o.name}» no es una tabla`;
  }
  return null;
}

/** The checked database, with foreign triggers and views removed. Throws a Spanish message. */
export async function checkImportedSqlite(bytes: Uint8Array): Promise<Uint8Array> {
  if (!isSqliteBytes(bytes)) throw new Error(NOT_SQLITE);
  const SQL = await loadSqlEngine();
  // copied for the engine in pieces, not in one long task
  const image = await fileImageOf(bytes, pageTurns());
  let db;
  try {
    db = new SQL.Database(image);
  } catch {
    throw new Error(NOT_SQLITE);
  }
  try {
    let verdict: unknown;
    let objects: SchemaObject[];
    try {
      verdict = db.exec('PRAGMA integrity_check')[0]?.values[0]?.[0];
      objects = (db.exec('SELECT type, name, sql FROM sqlite_master')[0]?.values ?? []).map((row) => ({
        type: String(row[0]),
        name: String(row[1]),
        sql: String(row[2] ?? ''),
      }));
    } catch {
      throw new Error(DAMAGED_SQLITE);
    }
    if (verdict !== 'ok') throw new Error(DAMAGED_SQLITE);
    const fault = schemaFault(objects);
    if (fault) throw new Error(NOT_A_PROJECT + fault);
    const foreign = objects.filter((o) => o.type === 'trigger' || o.type === 'view');
    if (foreign.length === 0) return bytes;
    // triggers first: a view may carry INSTEAD OF triggers of its own
    for (const o of foreign.filter((f) => f.type === 'trigger'))
      db.exec(`DROP TRIGGER IF EXISTS ${quoteIdentifier(o.name)}`);
    for (const o of foreign.filter((f) => f.type === 'view'))
      db.exec(`DROP VIEW IF EXISTS ${quoteIdentifier(o.name)}`);
    return db.export();
  } finally {
    db.close();
  }
}
