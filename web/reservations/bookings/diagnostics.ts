import type { SQLiteStore } from '../../store';

export interface TableCount {
  name: string;
  count: number;
}

/** A name as an SQL identifier: in double quotes, each quote doubled. */
export const quoteIdentifier = (name: string) => `"${name.replaceAll('"', '""')}"`;

/**
 * The row count of every table of the database that has rows, largest first. Each count is
 * its own single statement over the quoted name; a table that cannot be counted is left out.
 */
export async function countTables(store: SQLiteStore): Promise<TableCount[]> {
  const tables = await store.query("SELECT name FROM sqlite_master WHERE type = 'table'");
  const counts: TableCount[] = [];
  for (const { name } of tables) {
    if (typeof name !== 'string') continue;
    try {
      const [row] = await store.query(`SELECT COUNT(*) as c FROM ${quoteIdentifier(name)}`);
      const count = Number(row?.c ?? 0);
      if (count > 0) counts.push({ name, count });
    } catch {
      // a table the engine cannot read (a missing module) says nothing here
    }
  }
  return counts.sort((a, b) => b.count - a.count);
}
