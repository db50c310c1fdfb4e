// The travellers a page's rows name, read by id with only their names: a season holds
// thousands of travellers, and a page shows the few its rows point at.
import type { SQLiteStore } from '../store';

export interface NamedTraveler {
  id: string;
  nombre?: string | null;
  apellidos?: string | null;
}

export async function travelersNamed(
  store: SQLiteStore,
  ids: Iterable<string | null | undefined>,
): Promise<NamedTraveler[]> {
  const wanted = [...new Set([...ids].filter((id): id is string => !!id))];
  if (wanted.length === 0) return [];
  const rows = await store.query(
    `SELECT id, nombre, apellidos FROM travelers
      WHERE id IN (SELECT value FROM json_each(?)) AND (project_id = ? OR project_id IS NULL)`,
    [JSON.stringify(wanted), store.getProjectScopeId()],
  );
  return rows as unknown as NamedTraveler[];
}
