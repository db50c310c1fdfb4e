import type { Connection } from './engine';
import { tableExistsOn, columnsOf } from './migrations';
import { upsertOn } from './upsert';
import { PROJECT_SCOPED_TABLES } from './schema';

export const PROJECT_ID_SETTING = 'project_id';

/**
 * The project a database belongs to, kept in the database itself so that it follows the
 * bytes through restores, imports and every storage mode. At the first open it is taken from
 * the id its rows already carry (the most common one), else from the opening project.
 */
export function resolveProjectScope(conn: Connection, openingProjectId: string | null): string | null {
  const recorded = conn.scalar('SELECT value FROM settings WHERE key = ?', [PROJECT_ID_SETTING]);
  if (typeof recorded === 'string' && recorded) return recorded;

  const counts = new Map<string, number>();
  for (const table of PROJECT_SCOPED_TABLES) {
    if (!tableExistsOn(conn, table) || !columnsOf(conn, table).includes('project_id')) continue;
    for (const row of conn.queryAll(
      `SELECT project_id AS id, COUNT(*) AS n FROM ${table} WHERE project_id IS NOT NULL AND project_id != '' GROUP BY project_id`,
    )) {
      counts.set(String(row.id), (counts.get(String(row.id)) ?? 0) + Number(row.n));
    }
  }
  let chosen: string | null = null;
  let best = 0;
  for (const [id, n] of counts) if (n > best) [chosen, best] = [id, n];
  chosen ??= openingProjectId;
  if (chosen) upsertOn(conn, 'settings', { key: PROJECT_ID_SETTING, value: chosen, updated_at: Date.now() });
  return chosen;
}

/**
 * Brings rows stamped with another id of the same project (written under its home's id
 * while the database already belonged to `scope`) into the scope. A row whose unique key
 * the scope already holds keeps its stamp, so nothing is doubled and nothing is deleted.
 * Gives the number of rows moved.
 */
export function adoptProjectRows(
  conn: Connection,
  scope: string,
  otherIds: ReadonlyArray<string | null | undefined>,
): number {
  const others = [...new Set(otherIds)].filter((id): id is string => !!id && id !== scope);
  if (others.length === 0) return 0;
  const tables = stampedTables(conn);
  // Every open asks; rows to move are rare. One read answers for all tables, which costs the
  // engine far less at start-up than an update per table.
  const marks = others.map((_, i) => `?${i + 1}`).join(', ');
  const anyOther = tables.map((t) => `SELECT 1 FROM ${t} WHERE project_id IN (${marks})`).join(' UNION ALL ');
  if (tables.length === 0 || conn.queryAll(`${anyOther} LIMIT 1`, others).length === 0) return 0;
  let moved = 0;
  for (const table of tables) {
    conn.run(
      `UPDATE OR IGNORE ${table} SET project_id = ? WHERE project_id IN (${others.map(() => '?').join(', ')})`,
      [scope, ...others],
    );
    moved += Number(conn.scalar('SELECT changes()')) || 0;
  }
  return moved;
}

/** The project-scoped tables this database has with their `project_id` column. */
function stampedTables(conn: Connection): string[] {
  let stamped: Set<string>;
  try {
    stamped = new Set(
      conn
        .queryAll(
          "SELECT m.name AS t FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table' AND p.name = 'project_id'",
        )
        .map((r) => String(r.t)),
    );
  } catch {
    // some table's columns cannot be read so (a virtual table of a module the engine lacks)
    return PROJECT_SCOPED_TABLES.filter(
      (t) => tableExistsOn(conn, t) && columnsOf(conn, t).includes('project_id'),
    );
  }
  return PROJECT_SCOPED_TABLES.filter((t) => stamped.has(t));
}
