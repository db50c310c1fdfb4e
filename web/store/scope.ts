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
