// The two JSON exchange files of a project: its day-to-day data and its structure. Each
// import replaces the tables the file carries, in one transaction of the store.
import {
  APP_VERSION,
  checkImportRows,
  CREDENTIAL_FIELDS,
  credentialsKeptBy,
  DB_SCHEMA_VERSION,
  type ProjectCounts,
  type Row,
  type SqlValue,
  type SQLiteStore,
  type Transaction,
} from '../store';

type TableMap = ReadonlyArray<readonly [key: string, table: string]>;

export const DATA_TABLES: TableMap = [
  ['travelers', 'travelers'],
  ['bookings', 'bookings'],
  ['stays', 'stays'],
  ['movements', 'accounting_movements'],
  ['cleaning_tasks', 'cleaning_tasks'],
  ['maintenance_issues', 'maintenance_issues'],
  ['conversations', 'conversations'],
  ['messages', 'messages'],
  ['channel_connections', 'channel_connections'],
  ['calendar_events', 'calendar_events'],
];

/** Import order of the data file (parents before children). */
const DATA_IMPORT_ORDER = [
  'bookings',
  'stays',
  'travelers',
  'movements',
  'cleaning_tasks',
  'maintenance_issues',
  'conversations',
  'messages',
  'channel_connections',
  'calendar_events',
];

export const STRUCTURE_TABLES: TableMap = [
  ['properties', 'properties'],
  ['apartments', 'apartments'],
  ['user_settings', 'user_settings'],
  ['websites', 'websites'],
  ['marketing_campaigns', 'marketing_campaigns'],
  ['marketing_templates', 'marketing_templates'],
  ['marketing_email_templates', 'marketing_email_templates'],
  ['cleaning_templates', 'cleaning_templates'],
  ['fees', 'fees'],
  ['policies', 'booking_policies'],
  ['fiscal_profile', 'fiscal_profile'],
  ['channel_connections', 'channel_connections'],
];

function header(type: 'DATA_ONLY' | 'STRUCTURE_ONLY', now: Date) {
  return {
    app_version: APP_VERSION,
    schema_version: DB_SCHEMA_VERSION,
    exported_at: now.toISOString(),
    type,
  };
}

function withoutCredentials(row: Row): Row {
  const copy: Row = { ...row };
  for (const field of CREDENTIAL_FIELDS) delete copy[field];
  return copy;
}

/**
 * The columns of `table` whose NULL the data file leaves out: those without a default, which
 * the import gives NULL again when the key is absent. Most of a ledger row's columns are
 * empty, and their keys would be most of the file's text.
 */
async function nullsLeftOut(store: SQLiteStore, table: string): Promise<Set<string>> {
  const rows = await store.query('SELECT name FROM pragma_table_info(?) WHERE dflt_value IS NULL', [table]);
  return new Set(rows.map((r) => String(r.name)));
}

export async function buildDataOnlyExport(
  store: SQLiteStore,
  now: Date = new Date(),
): Promise<Record<string, unknown>> {
  const out: Record<string, unknown> = header('DATA_ONLY', now);
  for (const [key, table] of DATA_TABLES) {
    const leftOut = await nullsLeftOut(store, table);
    out[key] = (await store.query(`SELECT * FROM ${table}`)).map((row) =>
      Object.fromEntries(Object.entries(row).filter(([name, value]) => value !== null || !leftOut.has(name))),
    );
  }
  return out;
}

/** A value as `JSON.stringify(row, null, 2)` writes it inside a row of a top-level list. */
function valueText(value: SqlValue): string {
  if (value === null) return 'null';
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'null';
  // a blob is written as the object of its bytes, one level further in
  return JSON.stringify(value, null, 2).replaceAll('\n', '\n      ');
}

// The bytes are handed out in parts of about this size.
const PART_BYTES = 1 << 20;

/** UTF-8 parts written one text at a time; each text is encoded straight into the part. */
class PartWriter {
  readonly parts: Uint8Array<ArrayBuffer>[] = [];
  private readonly encoder = new TextEncoder();
  private part = new Uint8Array(PART_BYTES);
  private used = 0;

  write(text: string): void {
    // a UTF-16 unit never takes more than three bytes
    if (this.part.length - this.used < text.length * 3) {
      this.flush();
      if (this.part.length < text.length * 3) this.part = new Uint8Array(text.length * 3);
    }
    this.used += this.encoder.encodeInto(text, this.part.subarray(this.used)).written;
  }

  end(): Uint8Array<ArrayBuffer>[] {
    this.flush();
    return this.parts;
  }

  private flush(): void {
    if (this.used === 0) return;
    this.parts.push(this.part.subarray(0, this.used));
    this.part = new Uint8Array(PART_BYTES);
    this.used = 0;
  }
}

/**
 * The data export as UTF-8 parts, exactly the text of `JSON.stringify(buildDataOnlyExport(),
 * null, 2)`: each row is written from its values as the table gives them, with the keys' text
 * made once per table, so no row ever becomes an object and no whole text is ever held.
 */
export async function buildDataOnlyExportParts(
  store: SQLiteStore,
  now: Date = new Date(),
): Promise<Uint8Array<ArrayBuffer>[]> {
  const out = new PartWriter();
  let first = true;
  const entry = (key: string) => `${first ? '{' : ','}\n  ${JSON.stringify(key)}: `;
  for (const [key, value] of Object.entries(header('DATA_ONLY', now))) {
    out.write(entry(key) + JSON.stringify(value));
    first = false;
  }
  for (const [key, table] of DATA_TABLES) {
    out.write(entry(key));
    const leftOut = await nullsLeftOut(store, table);
    let keys: string[] = [];
    let omissible: boolean[] = [];
    let rows = 0;
    await store.readRows(
      `SELECT * FROM ${table}`,
      [],
      (row) => {
        let text = rows++ === 0 ? '[\n    {' : ',\n    {';
        let sep = '\n      ';
        for (let i = 0; i < keys.length; i++) {
          const value = row[i]!;
          if (value === null && omissible[i]) continue;
          text += sep + keys[i]! + valueText(value);
          sep = ',\n      ';
        }
        out.write(text + (sep === ',\n      ' ? '\n    }' : '}'));
      },
      (names) => {
        keys = names.map((name) => `${JSON.stringify(name)}: `);
        omissible = names.map((name) => leftOut.has(name));
      },
    );
    out.write(rows === 0 ? '[]' : '\n  ]');
  }
  out.write('\n}');
  return out.end();
}

export async function buildStructureOnlyExport(
  store: SQLiteStore,
  now: Date = new Date(),
): Promise<Record<string, unknown>> {
  const out: Record<string, unknown> = header('STRUCTURE_ONLY', now);
  for (const [key, table] of STRUCTURE_TABLES) {
    const rows = await store.query(`SELECT * FROM ${table}`);
    out[key] = table === 'user_settings' ? rows.map(withoutCredentials) : rows;
  }
  return out;
}

function columnsOf(tx: Transaction, table: string): string[] {
  return tx.query('SELECT name FROM pragma_table_info(?)', [table]).map((r) => String(r.name));
}

function bindable(value: unknown): unknown {
  if (value !== null && typeof value === 'object' && !(value instanceof Uint8Array))
    return JSON.stringify(value);
  return value;
}

const sameKeys = (a: readonly string[], b: readonly string[] | null) =>
  b !== null && a.length === b.length && a.every((key, i) => key === b[i]);

/**
 * Replaces every row of `table` by `rows`; keys must name columns of the table. Runs inside
 * the caller's transaction, so a refused row leaves the table as it was. Rows of the same
 * keys (all of them, in an export) share one statement text.
 */
function replaceTable(
  tx: Transaction,
  table: string,
  rows: readonly unknown[],
  prepare?: (row: Record<string, unknown>) => Record<string, unknown>,
): number {
  const columns = new Set(columnsOf(tx, table));
  tx.executeWithParams(`DELETE FROM ${table}`);
  let keys: string[] | null = null;
  let sql = '';
  for (const [index, element] of rows.entries()) {
    if (element === null || typeof element !== 'object' || Array.isArray(element)) {
      throw new Error(`Fila ${index + 1} de '${table}' no es un objeto`);
    }
    const row = prepare ? prepare(element as Record<string, unknown>) : (element as Record<string, unknown>);
    const rowKeys = Object.keys(row);
    if (!sameKeys(rowKeys, keys)) {
      for (const key of rowKeys) {
        if (!columns.has(key)) throw new Error(`La tabla '${table}' no tiene la columna '${key}'`);
      }
      keys = rowKeys;
      // keys were matched against the table's own column list just above
      sql =
        keys.length === 0
          ? `INSERT INTO ${table} DEFAULT VALUES`
          : `INSERT INTO ${table} (${keys.map((k) => `"${k}"`).join(', ')}) VALUES (${keys.map(() => '?').join(', ')})`;
    }
    const values = new Array<unknown>(rowKeys.length);
    for (let i = 0; i < rowKeys.length; i++) values[i] = bindable(row[rowKeys[i]!]);
    tx.executeRepeated(sql, values);
  }
  return rows.length;
}

function parseObject(text: string): Record<string, unknown> {
  const value: unknown = JSON.parse(text);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error('El archivo JSON no contiene un objeto de exportación');
  }
  return value as Record<string, unknown>;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

/**
 * The imported rows replace the project's own, so they take the project's scope: a row
 * stamped with another id (the project under its home's id, or the project the file came
 * from) would otherwise be kept but never shown. Rows without a project stay without one.
 */
function intoScope(scope: string | null) {
  return (row: Record<string, unknown>): Record<string, unknown> => {
    const stamped = row.project_id;
    if (!scope || stamped === undefined || stamped === null || stamped === '' || stamped === scope)
      return row;
    return { ...row, project_id: scope };
  };
}

export interface DataImportResult {
  success: boolean;
  counts?: Record<string, number>;
  realCounts?: ProjectCounts;
  errors: Record<string, string>;
  wasLegacy?: boolean;
}

export interface ImportHooks {
  /** Called after the file was parsed (the manager gives a project an identity here). */
  ensureContext?: () => void;
  /** Persists the project where it lives. */
  save?: () => Promise<void>;
  notify?: () => void;
}

/** A booking as the calendar family's mirror reads it: a row of the bookings table. */
type MirroredBooking = Parameters<SQLiteStore['upsertCalendarEventFromBooking']>[0];
const mirrored = (row: Row): MirroredBooking => ({ ...row, id: row.id as string });

export async function importDataOnly(
  store: SQLiteStore,
  text: string,
  hooks: ImportHooks = {},
): Promise<DataImportResult> {
  let counts: Record<string, number>;
  let file: Record<string, unknown>;
  try {
    file = parseObject(text);
    const source = file;
    checkImportRows(
      DATA_TABLES.flatMap(([key, table]) => {
        const rows = source[key];
        return Array.isArray(rows) ? [{ key, table, rows }] : [];
      }),
    );
    hooks.ensureContext?.();
    const inScope = intoScope(store.getProjectScopeId());
    counts = await store.transaction(
      (tx) => {
        const done: Record<string, number> = {};
        for (const key of DATA_IMPORT_ORDER) {
          const table = DATA_TABLES.find(([k]) => k === key)![1];
          const rows = file[key];
          if (Array.isArray(rows)) done[table] = replaceTable(tx, table, rows, inScope);
        }
        return done;
      },
      { foreignKeys: false },
    );
  } catch (err) {
    console.error('Import Data Failed', err);
    return { success: false, errors: { general: messageOf(err) } };
  }

  // A file that carries the calendar events brought the booking events as they were; only
  // without them are the booking events rebuilt from the imported bookings.
  if (!Array.isArray(file.calendar_events)) {
    try {
      await store.executeWithParams('DELETE FROM calendar_events WHERE booking_id IS NOT NULL');
      for (const booking of await store.query('SELECT * FROM bookings')) {
        await store.upsertCalendarEventFromBooking(mirrored(booking));
      }
    } catch (err) {
      console.error('[Import] Failed to reconstruct calendar events', err);
    }
  }

  try {
    const realCounts = await store.getCounts();
    await hooks.save?.();
    hooks.notify?.();
    return { success: true, counts, realCounts, errors: {}, wasLegacy: file.schema_version === undefined };
  } catch (err) {
    console.error('Import Data Failed', err);
    return { success: false, errors: { general: messageOf(err) } };
  }
}

export interface StructureImportResult {
  success: boolean;
  properties?: number;
  apartments?: number;
  settings?: number;
  wasLegacy?: boolean;
  error?: string;
}

/**
 * A settings row from a file: its credentials are never taken; a credential stored now is
 * kept only when the row leaves its endpoint and user as they are.
 */
function settingsRowFromFile(row: Record<string, unknown>, stored: Row | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = { ...row, id: 'default' };
  for (const field of CREDENTIAL_FIELDS) delete out[field];
  for (const field of credentialsKeptBy(out, stored)) out[field] = stored?.[field];
  return out;
}

export async function importStructureOnly(
  store: SQLiteStore,
  text: string,
  hooks: ImportHooks = {},
): Promise<StructureImportResult> {
  try {
    hooks.ensureContext?.();
    const file = parseObject(text);
    const counts = await store.transaction(
      (tx) => {
        const stored = tx.query("SELECT * FROM user_settings WHERE id = 'default'")[0];
        const done: Record<string, number> = {};
        for (const [key, table] of STRUCTURE_TABLES) {
          const rows = file[key];
          if (!Array.isArray(rows)) continue;
          done[table] = replaceTable(
            tx,
            table,
            rows,
            table === 'user_settings' ? (r) => settingsRowFromFile(r, stored) : undefined,
          );
        }
        return done;
      },
      { foreignKeys: false },
    );
    hooks.notify?.();
    await hooks.save?.();
    return {
      success: true,
      properties: counts.properties ?? 0,
      apartments: counts.apartments ?? 0,
      settings: counts.user_settings ?? 0,
      wasLegacy: file.schema_version === undefined,
    };
  } catch (err) {
    console.error('Import Structure Failed', err);
    return { success: false, error: messageOf(err) };
  }
}
