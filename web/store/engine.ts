import type { Database, InitSqlJsStatic, SqlJsStatic, Statement } from 'sql.js';
import { hasPlaceholders, toBindValues, type Row, type SqlValue } from './params';
import { exportInSlices } from './stepped-export';

/** SQLite's file header: "SQLite format 3" and a NUL byte. */
const SQLITE_HEADER = 'SQLite format 3\u0000';

export function isSqliteBytes(bytes: Uint8Array | null | undefined): bytes is Uint8Array {
  if (!bytes || bytes.length < 16) return false;
  for (let i = 0; i < 16; i++) if (bytes[i] !== SQLITE_HEADER.charCodeAt(i)) return false;
  return true;
}

type EngineLoader = () => Promise<SqlJsStatic>;

/**
 * Makes rows of one statement's values, named by its columns. Building each row from
 * `get()` is several times faster than `getAsObject()` on large reads (a later column of a
 * repeated name wins, as there). Each row starts as a copy of one blank row holding every
 * name, so the rows share one shape and filling them only overwrites: adding the names one by
 * one to a fresh object costs more than reading the values.
 */
export function rowBuilder(names: readonly string[]): (values: readonly SqlValue[]) => Row {
  const blank: Record<string, SqlValue> = {};
  for (const name of names) blank[name] = null;
  return (values) => {
    const row: Record<string, SqlValue> = { ...blank };
    for (let i = 0; i < names.length; i++) row[names[i]] = values[i];
    return row;
  };
}

type InstantiateWasm = (
  imports: WebAssembly.Imports,
  receive: (instance: WebAssembly.Instance) => void,
) => void;

/**
 * Hands the engine a module compiled ahead (the boot page starts compiling it before the
 * app's scripts run); its instantiation failing fails the engine's load.
 */
function fromCompiled(module: WebAssembly.Module, failed: (err: unknown) => void): InstantiateWasm {
  return (imports, receive) => {
    WebAssembly.instantiate(module, imports).then(receive, failed);
  };
}

/** The engine in a page: the boot page's loader script, over the module it compiled ahead if it could. */
export async function browserLoader(): Promise<SqlJsStatic> {
  // Defined by the engine's loader script, which the boot page loads from /vendor/sqljs/.
  const init = (globalThis as { initSqlJs?: InitSqlJsStatic }).initSqlJs;
  if (typeof init !== 'function') {
    throw new Error('SQLite engine missing: the loader script /vendor/sqljs/sql-wasm.js is not loaded');
  }
  const base = typeof document !== 'undefined' ? document.baseURI : globalThis.location?.href;
  const locateFile = (file: string) => new URL(`vendor/sqljs/${file}`, base).href;
  // Compiled by the boot page; when that failed (or never began) the engine fetches it itself.
  const page = globalThis as { varneloSqliteModule?: Promise<WebAssembly.Module> };
  const module = page.varneloSqliteModule ? await page.varneloSqliteModule.catch(() => null) : null;
  if (!module) return init({ locateFile });
  return new Promise<SqlJsStatic>((resolve, reject) => {
    const failed = (err: unknown) => {
      page.varneloSqliteModule = undefined; // a retry compiles afresh
      reject(err);
    };
    const config = { locateFile, instantiateWasm: fromCompiled(module, failed) };
    init(config as Parameters<InitSqlJsStatic>[0]).then(resolve, failed);
  });
}

let loader: EngineLoader = browserLoader;
let engine: Promise<SqlJsStatic> | null = null;

/** Replaces how the engine is obtained (Node tests and benchmarks load it from node_modules). */
export function setSqlEngineLoader(next: EngineLoader): void {
  loader = next;
  engine = null;
}

/** Loads the engine once per page; a failed load is retried by the next open. */
export function loadSqlEngine(): Promise<SqlJsStatic> {
  if (!engine) {
    engine = loader().catch((err: unknown) => {
      engine = null;
      throw err;
    });
  }
  return engine;
}

/** How many compiled statements a connection keeps for `run`. */
const KEPT_STATEMENTS = 64;

export interface PreparedStatement {
  /** Runs the statement with these values; answers the rows it changed. */
  run(params: readonly unknown[]): number;
  free(): void;
}

/**
 * One SQLite connection. Keeps the connection-level pragmas so they survive an export: the
 * engine closes and reopens its database to produce the file image, which resets them.
 */
export class Connection {
  private foreignKeys = false;
  private closed = false;
  // Table columns by name, valid while the schema version they were read at holds.
  private layouts = new Map<string, readonly string[]>();
  private layoutsAt: SqlValue = null;
  // The statements `run` compiled, the last used last.
  private readonly compiled = new Map<string, Statement>();
  // The small reads every write step makes (see `keptValues`), compiled once.
  private readonly keptReads = new Map<string, Statement>();

  private constructor(
    private readonly raw: Database,
    private readonly sql: SqlJsStatic,
  ) {
    this.keepScratchInMemory();
  }

  /** A connection to `bytes` (none: an empty database); a failure leaves no database open. */
  static open(sql: SqlJsStatic, bytes?: Uint8Array): Connection {
    const raw = bytes ? new sql.Database(bytes) : new sql.Database();
    try {
      return new Connection(raw, sql);
    } catch (err) {
      // bytes that are no database fail the first statement: the engine would keep their file
      raw.close();
      throw err;
    }
  }

  /**
   * The database file already lives in memory, so a rollback journal in a file of the same
   * in-memory file system protects nothing more and costs a copy of the journal at every
   * growth of that file. SQLite keeps it in its own memory instead; ROLLBACK works the same.
   * The same holds for the temporary files of large sorts and groupings.
   */
  private keepScratchInMemory(): void {
    this.raw.exec('PRAGMA journal_mode = MEMORY; PRAGMA temp_store = MEMORY;');
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** Runs every statement of the text, without parameters. */
  exec(sql: string): void {
    // A rolled-back schema change takes the schema version back to a number it had before.
    if (/\bROLLBACK\b/i.test(sql)) this.layouts.clear();
    this.raw.exec(sql);
  }

  /**
   * The columns of a table as the database has them now (empty when there is no such table).
   * Kept until the schema changes: SQLite counts every change in the schema version, which
   * is one small read against the table's whole layout.
   */
  columnsOf(table: string): readonly string[] {
    const version = this.keptValues('PRAGMA schema_version')?.[0] ?? null;
    if (version !== this.layoutsAt) {
      this.layouts.clear();
      this.layoutsAt = version;
    }
    let columns = this.layouts.get(table);
    if (!columns) {
      columns = this.queryAll('SELECT name FROM pragma_table_info(?)', [table]).map((r) => String(r.name));
      this.layouts.set(table, columns);
    }
    return columns;
  }

  /**
   * Runs the first statement of the text with bound parameters. The statement is compiled
   * once and kept for the next run of the same text: compiling a save costs several times
   * more than running it. SQLite compiles a kept statement again by itself when the schema
   * or a pragma it depends on (foreign keys) has changed since.
   */
  run(sql: string, params: readonly unknown[] = []): void {
    const values = toBindValues(params);
    let stmt = this.compiled.get(sql);
    if (stmt) this.compiled.delete(sql);
    else {
      stmt = this.raw.prepare(sql);
      if (this.compiled.size >= KEPT_STATEMENTS) {
        const [oldest, kept] = this.compiled.entries().next().value!;
        this.compiled.delete(oldest);
        kept.free();
      }
    }
    this.compiled.set(sql, stmt);
    try {
      stmt.run(values);
    } catch (err) {
      stmt.reset(); // ready for the next run whatever this one did
      throw err;
    }
  }

  /** One statement compiled once, run with each set of parameters; free it when done. */
  prepare(sql: string): PreparedStatement {
    const stmt = this.raw.prepare(sql);
    return {
      run: (params: readonly unknown[]) => {
        try {
          stmt.run(toBindValues(params));
          return this.raw.getRowsModified();
        } catch (err) {
          stmt.reset(); // ready for the next row whatever this one did
          throw err;
        }
      },
      free: () => {
        stmt.free();
      },
    };
  }

  /**
   * Runs every statement of the text and returns the rows of the first that yields any.
   * Only statements that hold placeholders are bound.
   */
  queryAll(sql: string, params: readonly unknown[] = []): Row[] {
    const values = toBindValues(params);
    let result: Row[] | null = null;
    for (const stmt of this.raw.iterateStatements(sql)) {
      try {
        if (values.length > 0 && hasPlaceholders(stmt.getSQL())) stmt.bind(values);
        const rows: Row[] = [];
        // Column names are read once per statement.
        const rowOf = rowBuilder(stmt.getColumnNames());
        while (stmt.step()) rows.push(rowOf(stmt.get()));
        if (result === null && rows.length > 0) result = rows;
      } finally {
        stmt.free();
      }
    }
    return result ?? [];
  }

  /**
   * Steps through the rows of one statement as arrays of values in column order, without
   * building an object per row. `visit` returns false to stop; `pause` lets the caller hand
   * out its turn between rows (the statement stays open meanwhile).
   */
  async eachRow(
    sql: string,
    params: readonly unknown[],
    visit: (row: SqlValue[]) => void,
    onColumns?: (names: string[]) => void,
    pause?: () => Promise<void>,
  ): Promise<void> {
    const stmt = this.raw.prepare(sql);
    try {
      const values = toBindValues(params);
      if (values.length > 0) stmt.bind(values);
      onColumns?.(stmt.getColumnNames());
      for (let n = 1; stmt.step(); n++) {
        visit(stmt.get() as SqlValue[]);
        if (pause && (n & 255) === 0) await pause();
      }
    } finally {
      stmt.free();
    }
  }

  /**
   * The first row's values of one fixed statement without parameters, compiled once for the
   * connection: for the reads made around every write (compiling one costs far more than
   * running it). Null when it gives no row.
   */
  keptValues(sql: string): SqlValue[] | null {
    let stmt = this.keptReads.get(sql);
    if (!stmt) {
      stmt = this.raw.prepare(sql);
      this.keptReads.set(sql, stmt);
    }
    try {
      return stmt.step() ? (stmt.get() as SqlValue[]) : null;
    } finally {
      stmt.reset();
    }
  }

  /** First column of the first row, or null. */
  scalar(sql: string, params: readonly unknown[] = []): SqlValue {
    const row = this.queryAll(sql, params)[0];
    if (!row) return null;
    return Object.values(row)[0] ?? null;
  }

  setForeignKeys(on: boolean): void {
    this.raw.exec(`PRAGMA foreign_keys = ${on ? 'ON' : 'OFF'};`);
    this.foreignKeys = on;
  }

  get foreignKeysOn(): boolean {
    return this.foreignKeys;
  }

  exportBytes(): Uint8Array {
    const bytes = this.raw.export();
    this.raw.exec(`PRAGMA foreign_keys = ${this.foreignKeys ? 'ON' : 'OFF'};`);
    this.keepScratchInMemory();
    return bytes;
  }

  /**
   * The file image `exportBytes` gives, copied a slice at a time with `turn` awaited between
   * slices (in one go where the engine cannot, or the copy did not come out whole). Nothing may
   * write meanwhile.
   */
  async exportInTurns(turn: () => Promise<void>): Promise<Uint8Array> {
    return (await exportInSlices(this.sql, this.raw, turn)) ?? this.exportBytes();
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.compiled.clear(); // the engine frees them with the database
    this.keptReads.clear();
    this.raw.close();
  }
}
