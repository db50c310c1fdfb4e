// The two JSON exchange files of a project: its day-to-day data and its structure. Each
// import replaces the tables the file carries, in one transaction of the store.
import { isExchangeFile, readExchangeFile, type ExchangeFile } from './exchange-file';
import {
  APP_VERSION,
  checkImportRows,
  pageTurns,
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
 * Writes rows into `table` inside the caller's transaction; keys must name columns of the
 * table. Rows of the same keys as the one before share one statement text.
 */
class TableWriter {
  private readonly columns: Set<string>;
  private keys: string[] | null = null;
  private sql = '';

  constructor(
    private readonly tx: Transaction,
    private readonly table: string,
    private readonly prepare?: (row: Record<string, unknown>) => Record<string, unknown>,
  ) {
    this.columns = new Set(columnsOf(tx, table));
  }

  write(rows: readonly unknown[], first: number): void {
    for (const [index, element] of rows.entries()) {
      if (element === null || typeof element !== 'object' || Array.isArray(element)) {
        throw new Error(`Fila ${first + index + 1} de '${this.table}' no es un objeto`);
      }
      const given = element as Record<string, unknown>;
      const row = this.prepare ? this.prepare(given) : given;
      const rowKeys = Object.keys(row);
      if (!sameKeys(rowKeys, this.keys)) this.useKeys(rowKeys);
      const values = new Array<unknown>(rowKeys.length);
      for (let i = 0; i < rowKeys.length; i++) values[i] = bindable(row[rowKeys[i]!]);
      this.tx.executeRepeated(this.sql, values);
    }
  }

  private useKeys(keys: string[]): void {
    for (const key of keys) {
      if (!this.columns.has(key)) throw new Error(`La tabla '${this.table}' no tiene la columna '${key}'`);
    }
    this.keys = keys;
    // keys were matched against the table's own column list just above
    this.sql =
      keys.length === 0
        ? `INSERT INTO ${this.table} DEFAULT VALUES`
        : `INSERT INTO ${this.table} (${keys.map((k) => `"${k}"`).join(', ')}) VALUES (${keys.map(() => '?').join(', ')})`;
  }
}

/** Replaces every row of `table` by `rows`, inside the caller's transaction. */
function replaceTable(
  tx: Transaction,
  table: string,
  rows: readonly unknown[],
  prepare?: (row: Record<string, unknown>) => Record<string, unknown>,
): number {
  const writer = new TableWriter(tx, table, prepare);
  tx.executeWithParams(`DELETE FROM ${table}`);
  writer.write(rows, 0);
  return rows.length;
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

/** How far a data import has come: `done` of `total` rows of its current step. */
export interface ImportProgress {
  step: 'rows' | 'calendar' | 'save';
  /** The file's key of the list being written (step "rows"). */
  key?: string;
  done: number;
  total: number;
}

export interface ImportHooks {
  /** Called after the file was parsed (the manager gives a project an identity here). */
  ensureContext?: () => void;
  /** Persists the project where it lives. */
  save?: () => Promise<void>;
  notify?: () => void;
  progress?: (progress: ImportProgress) => void;
}

/** A booking as the calendar family's mirror reads it: a row of the bookings table. */
type MirroredBooking = Parameters<SQLiteStore['upsertCalendarEventFromBooking']>[0];
const mirrored = (row: Row): MirroredBooking => ({ ...row, id: row.id as string });

// Rows asked of the file and written between two looks at the page's turn.
const STRETCH = 500;

/** The import's source: its text, the file itself, or a file already opened. */
export type ImportSource = string | Blob | ExchangeFile;

const opened = (source: ImportSource) => (isExchangeFile(source) ? source : readExchangeFile(source));

/** The booking events rebuilt from the bookings, in one transaction, in stretches. */
async function rebuildBookingEvents(store: SQLiteStore, report: (done: number, total: number) => void) {
  const turn = pageTurns();
  const now = Date.now();
  await store.transaction(async (tx) => {
    tx.executeWithParams('DELETE FROM calendar_events WHERE booking_id IS NOT NULL');
    const total = Number(tx.query('SELECT COUNT(*) AS c FROM bookings')[0]?.c ?? 0);
    let done = 0;
    for (let after = -Infinity; ;) {
      const page = tx.query('SELECT rowid AS _r, * FROM bookings WHERE rowid > ? ORDER BY rowid LIMIT ?', [
        after,
        STRETCH,
      ]);
      if (page.length === 0) break;
      for (const { _r, ...booking } of page) store.writeMirrorEvent(tx, mirrored(booking), now);
      after = Number(page[page.length - 1]!._r);
      report((done += page.length), total);
      await turn();
    }
  });
}

/**
 * Replaces the tables the file carries, in one transaction that hands the page its turn
 * between stretches of rows; every row is checked before it is written, and one that does not
 * fit rolls the whole import back.
 */
export async function importDataOnly(
  store: SQLiteStore,
  source: ImportSource,
  hooks: ImportHooks = {},
): Promise<DataImportResult> {
  let counts: Record<string, number>;
  let file: ExchangeFile;
  try {
    file = await opened(source);
  } catch (err) {
    console.error('Import Data Failed', err);
    return { success: false, errors: { general: messageOf(err) } };
  }
  const { lengths, schemaVersion } = file.head;
  try {
    hooks.ensureContext?.();
    const inScope = intoScope(store.getProjectScopeId());
    const lists = DATA_IMPORT_ORDER.filter((key) => lengths[key] !== undefined);
    const total = lists.reduce((sum, key) => sum + lengths[key]!, 0);
    const turn = pageTurns();
    let done = 0;
    hooks.progress?.({ step: 'rows', key: lists[0], done, total });
    counts = await store.transaction(
      async (tx) => {
        const written: Record<string, number> = {};
        for (const key of lists) {
          const table = DATA_TABLES.find(([k]) => k === key)![1];
          const writer = new TableWriter(tx, table, inScope);
          tx.executeWithParams(`DELETE FROM ${table}`);
          for (let from = 0; from < lengths[key]!; from += STRETCH) {
            const rows = await file.rows(key, from, STRETCH);
            checkImportRows([{ key, table, rows, first: from }]);
            writer.write(rows, from);
            done += rows.length;
            hooks.progress?.({ step: 'rows', key, done, total });
            await turn();
          }
          written[table] = lengths[key]!;
        }
        return written;
      },
      { foreignKeys: false },
    );
  } catch (err) {
    console.error('Import Data Failed', err);
    return { success: false, errors: { general: messageOf(err) } };
  } finally {
    file.close();
  }

  // A file that carries the calendar events brought the booking events as they were; only
  // without them are the booking events rebuilt from the imported bookings.
  if (lengths.calendar_events === undefined) {
    try {
      await rebuildBookingEvents(store, (done, total) => hooks.progress?.({ step: 'calendar', done, total }));
    } catch (err) {
      console.error('[Import] Failed to reconstruct calendar events', err);
    }
  }

  try {
    const realCounts = await store.getCounts();
    hooks.progress?.({ step: 'save', done: 0, total: 1 });
    await hooks.save?.();
    hooks.notify?.();
    return { success: true, counts, realCounts, errors: {}, wasLegacy: schemaVersion === undefined };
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
  source: ImportSource,
  hooks: ImportHooks = {},
): Promise<StructureImportResult> {
  try {
    hooks.ensureContext?.();
    const file = await opened(source);
    const lists: Record<string, unknown[]> = {};
    try {
      for (const [key] of STRUCTURE_TABLES) {
        const length = file.head.lengths[key];
        if (length !== undefined) lists[key] = await file.rows(key, 0, length);
      }
    } finally {
      file.close();
    }
    const counts = await store.transaction(
      (tx) => {
        const stored = tx.query("SELECT * FROM user_settings WHERE id = 'default'")[0];
        const done: Record<string, number> = {};
        for (const [key, table] of STRUCTURE_TABLES) {
          const rows = lists[key];
          if (!rows) continue;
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
      wasLegacy: file.head.schemaVersion === undefined,
    };
  } catch (err) {
    console.error('Import Structure Failed', err);
    return { success: false, error: messageOf(err) };
  }
}
