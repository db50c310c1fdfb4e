import type { Connection, PreparedStatement } from './engine';
import { tableDef } from './schema';

export interface UpsertOptions {
  /** Columns of the conflict target; the table's primary key by default. */
  conflict?: readonly string[];
}

/**
 * Saves a whole row in place: a new key inserts, an existing key updates that row. Columns
 * the record lacks are reset to their defaults, so the row ends up as a replacing insert
 * would leave it — but without deleting it first, which would cascade to the rows of other
 * tables that refer to it. A clash on another unique index fails instead of deleting the
 * other row.
 *
 * `existing` lists the table's columns in the open database, so columns a feature step has
 * not added yet are left out of the reset.
 */
export function buildUpsert(
  table: string,
  record: Readonly<Record<string, unknown>>,
  existing: readonly string[],
  options: UpsertOptions = {},
): { sql: string; params: unknown[] } {
  const def = tableDef(table);
  const known = new Map(def.columns.map((c) => [c.name, c]));
  const names = Object.keys(record);
  if (names.length === 0) throw new Error(`Nothing to save in ${table}`);
  for (const n of names) if (!known.has(n)) throw new Error(`Unknown column ${n} in table ${table}`);

  const conflict = options.conflict ?? def.columns.filter((c) => c.primaryKey).map((c) => c.name);
  if (conflict.length === 0) throw new Error(`Table ${table} has no key to save by`);
  for (const n of conflict) {
    if (!known.has(n)) throw new Error(`Unknown column ${n} in table ${table}`);
    if (!names.includes(n)) throw new Error(`Missing key column ${n} for ${table}`);
  }

  const present = new Set(existing);
  const assignments = def.columns
    .filter((c) => !conflict.includes(c.name) && present.has(c.name))
    .map((c) => `${c.name} = ${names.includes(c.name) ? `excluded.${c.name}` : (c.default ?? 'NULL')}`);

  const sql =
    `INSERT INTO ${table} (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')}) ` +
    `ON CONFLICT(${conflict.join(', ')}) ` +
    (assignments.length > 0 ? `DO UPDATE SET ${assignments.join(', ')}` : 'DO NOTHING');
  return { sql, params: names.map((n) => record[n]) };
}

/** Two statements and the record's columns each binds, in order. */
export interface ReplacePlan {
  replace: { sql: string; columns: readonly string[] };
  update: { sql: string; columns: readonly string[] } | null;
}

/**
 * A replacing insert (`INSERT OR REPLACE`) of records of these columns, and an update that
 * does the same to a row of that key whose `stable` columns already hold the record's values:
 * it assigns only the other columns (those the record lacks back to their defaults), so the
 * indexes over `stable` are not touched and the row keeps its place. Run the update first,
 * and the insert when the update changed no row. No `stable`: the insert alone.
 */
export function planReplace(
  table: string,
  names: readonly string[],
  existing: readonly string[],
  stable: readonly string[] | null,
): ReplacePlan {
  const def = tableDef(table);
  const known = new Set(def.columns.map((c) => c.name));
  if (names.length === 0) throw new Error(`Nothing to save in ${table}`);
  for (const n of [...names, ...(stable ?? [])])
    if (!known.has(n)) throw new Error(`Unknown column ${n} in table ${table}`);
  const replace = {
    sql: `INSERT OR REPLACE INTO ${table} (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')})`,
    columns: names,
  };
  if (!stable) return { replace, update: null };
  const present = new Set(existing);
  const keys = def.columns.filter((c) => c.primaryKey).map((c) => c.name);
  const kept = stable.filter((c) => !keys.includes(c) && present.has(c));
  const assigned = def.columns.filter(
    (c) => present.has(c.name) && !keys.includes(c.name) && !kept.includes(c.name),
  );
  const bindable = keys.length > 0 && [...keys, ...kept].every((c) => names.includes(c));
  if (!bindable || assigned.length === 0) return { replace, update: null };
  const given = assigned.filter((c) => names.includes(c.name)).map((c) => c.name);
  const update = {
    sql:
      `UPDATE ${table} SET ${assigned.map((c) => `${c.name} = ${names.includes(c.name) ? '?' : (c.default ?? 'NULL')}`).join(', ')} ` +
      `WHERE ${[...keys.map((c) => `${c} = ?`), ...kept.map((c) => `${c} IS ?`)].join(' AND ')}`,
    columns: [...given, ...keys, ...kept],
  };
  return { replace, update };
}

export function upsertOn(
  conn: Connection,
  table: string,
  record: Readonly<Record<string, unknown>>,
  options?: UpsertOptions,
): void {
  const { sql, params } = buildUpsert(table, record, conn.columnsOf(table), options);
  conn.run(sql, params);
}

interface Compiled {
  columns: readonly string[];
  stmt: PreparedStatement;
}

/**
 * Saves rows as `upsertOn` does, for many rows on one connection: the statement of each table
 * and column set is built and compiled once, then bound per row. Building and compiling it
 * again for every row of a large batch costs more than the save itself. Call `forget` after a
 * change of layout (the saved columns come from it) and `free` when done.
 */
export class RepeatedUpsert {
  private readonly statements = new Map<string, { names: readonly string[]; stmt: PreparedStatement }>();
  private readonly replacements = new Map<string, { replace: Compiled; update: Compiled | null }>();

  constructor(private readonly conn: Connection) {}

  save(table: string, record: Readonly<Record<string, unknown>>, options?: UpsertOptions): void {
    const names = Object.keys(record);
    const key = `${table}\u0000${names.join(',')}\u0000${options?.conflict?.join(',') ?? ''}`;
    let entry = this.statements.get(key);
    if (!entry) {
      const { sql } = buildUpsert(table, record, this.conn.columnsOf(table), options);
      entry = { names, stmt: this.conn.prepare(sql) };
      this.statements.set(key, entry);
    }
    entry.stmt.run(entry.names.map((n) => record[n]));
  }

  /** Saves the record as `INSERT OR REPLACE` does, in place when it can (see `planReplace`). */
  replace(table: string, record: Readonly<Record<string, unknown>>, stable: readonly string[] | null): void {
    const names = Object.keys(record);
    const key = `${table}\u0000${names.join(',')}\u0000${stable?.join(',') ?? '\u0000'}`;
    let entry = this.replacements.get(key);
    if (!entry) {
      const plan = planReplace(table, names, this.conn.columnsOf(table), stable);
      const compile = ({ sql, columns }: { sql: string; columns: readonly string[] }): Compiled => ({
        columns,
        stmt: this.conn.prepare(sql),
      });
      entry = { replace: compile(plan.replace), update: plan.update && compile(plan.update) };
      this.replacements.set(key, entry);
    }
    const bind = ({ columns }: Compiled) => columns.map((c) => record[c]);
    if (entry.update && entry.update.stmt.run(bind(entry.update)) > 0) return;
    entry.replace.stmt.run(bind(entry.replace));
  }

  forget(): void {
    for (const { stmt } of this.statements.values()) stmt.free();
    this.statements.clear();
    for (const { replace, update } of this.replacements.values()) {
      replace.stmt.free();
      update?.stmt.free();
    }
    this.replacements.clear();
  }

  free(): void {
    this.forget();
  }
}
