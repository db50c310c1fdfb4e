import type { ColumnDef, IndexDef, TableDef } from './schema';

// Identifiers in generated SQL come only from the schema data, never from input.

export function columnSql(c: ColumnDef): string {
  const parts = [c.name, c.type];
  if (c.primaryKey) parts.push('PRIMARY KEY');
  if (c.check) parts.push(`CHECK (${c.check})`);
  if (c.notNull) parts.push('NOT NULL');
  if (c.unique) parts.push('UNIQUE');
  if (c.default !== undefined) parts.push(`DEFAULT ${c.default}`);
  return parts.join(' ');
}

export function createTableSql(t: TableDef): string {
  const lines = t.columns.map(columnSql);
  for (const u of t.uniques ?? []) lines.push(`UNIQUE (${u.join(', ')})`);
  for (const fk of t.foreignKeys ?? []) {
    lines.push(
      `FOREIGN KEY (${fk.column}) REFERENCES ${fk.table}(${fk.to})` +
        (fk.onDelete ? ` ON DELETE ${fk.onDelete}` : ''),
    );
  }
  return `CREATE TABLE IF NOT EXISTS ${t.name} (\n  ${lines.join(',\n  ')}\n)`;
}

export function createIndexSql(i: IndexDef): string {
  return (
    `CREATE ${i.unique ? 'UNIQUE ' : ''}INDEX IF NOT EXISTS ${i.name} ON ${i.table} (${i.columns.join(', ')})` +
    (i.where ? ` WHERE ${i.where}` : '')
  );
}

/** ADD COLUMN carries type and default only: SQLite refuses adding keys or NOT NULL columns. */
export function addColumnSql(table: string, c: Pick<ColumnDef, 'name' | 'type' | 'default'>): string {
  return (
    `ALTER TABLE ${table} ADD COLUMN ${c.name} ${c.type}` +
    (c.default !== undefined ? ` DEFAULT ${c.default}` : '')
  );
}
