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
  const marks = others.map(() => '?').join(', ');
  let moved = 0;
  for (const table of PROJECT_SCOPED_TABLES) {
    if (!tableExistsOn(conn, table) || !columnsOf(conn, table).includes('project_id')) continue;
    conn.run(`UPDATE OR IGNORE ${table} SET project_id = ? WHERE project_id IN (${marks})`, [
      scope,
      ...others,
    ]);
    moved += Number(conn.scalar('SELECT changes()')) || 0;
  }
  return moved;
}
