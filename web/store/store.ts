import { Connection, isSqliteBytes, loadSqlEngine, rowBuilder, type PreparedStatement } from './engine';
import { fileImageOf } from './file-image';
import { logger } from './logger';
import {
  ensureWebSitesSchema,
  getDbSchemaVersion,
  runCalendarEventsBackfill,
  runMigrationsInTurns,
  setDbSchemaVersion,
  tableExistsOn,
  columnsOf,
} from './migrations';
import { pageTurns } from './page-turns';
import { isTransactionControl, type Row, type SqlValue } from './params';
import { markDbFailed, markDbReady, toDbAdapter, type DbAdapter } from './ready';
import { adoptProjectRows, resolveProjectScope } from './scope';
import { ensureSettingsRow } from './settings-row';
import { notifyDataChanged, type DataEntity } from './signals';
import { buildUpsert, RepeatedUpsert, upsertOn, type UpsertOptions } from './upsert';
import { DB_SCHEMA_VERSION } from './version';

export const SCHEMA_FLAGS = [
  ['bookings_event_kind', 'bookings', 'event_kind'],
  ['bookings_event_state', 'bookings', 'event_state'],
  ['bookings_provisional_id', 'bookings', 'provisional_id'],
  ['bookings_payments', 'bookings', 'payments_json'],
  ['accounting_payment_id', 'accounting_movements', 'payment_id'],
  ['calendar_event_kind', 'calendar_events', 'event_kind'],
  ['calendar_project_id', 'calendar_events', 'project_id'],
  ['calendar_ical_uid', 'calendar_events', 'ical_uid'],
  ['marketing_email_template_id', 'marketing_campaigns', 'email_template_id'],
  ['accounting_stay_metadata', 'accounting_movements', 'check_in'],
  ['bookings_field_sources', 'bookings', 'field_sources'],
  ['bookings_updated_at', 'bookings', 'updated_at'],
  ['bookings_pax_fields', 'bookings', 'pax_total'],
  ['accounting_pax_infants', 'accounting_movements', 'pax_infants'],
  ['bookings_needs_details', 'bookings', 'needs_details'],
] as const;

export type SchemaFlag = (typeof SCHEMA_FLAGS)[number][0];
export type SchemaFlags = Record<SchemaFlag, boolean>;

export interface ProjectCounts {
  travelers: number;
  stays: number;
  bookings: number;
  accounting: number;
  properties: number;
  active_bookings: number;
  provisional_bookings: number;
}

export interface OpenOptions {
  /**
   * The project opening this database; recorded as its owner when its rows name none. The
   * store reads no other source: an open without it and without owned rows has no project.
   */
  projectId?: string | null;
  /**
   * Other ids the opening project is known by (a workspace's folder id beside its fallback
   * id). Rows stamped with `projectId` or one of these are brought into the scope.
   */
  aliasIds?: readonly string[];
}

/** What an open step of a family may do with the database being opened (not yet in use). */
export interface OpenContext {
  readonly projectId: string | null;
  query(sql: string, params?: readonly unknown[]): Row[];
  run(sql: string, params?: readonly unknown[]): void;
  upsert(table: string, record: Readonly<Record<string, unknown>>, options?: UpsertOptions): void;
  /** Raised once the opened database has replaced the previous one. */
  notify(entity: DataEntity): void;
}

/** Direct access to the connection for the duration of one `transaction` step. */
export interface Transaction {
  query(sql: string, params?: readonly unknown[]): Row[];
  execute(sql: string): void;
  executeWithParams(sql: string, params?: readonly unknown[]): void;
  /**
   * `executeWithParams` for a statement run for many rows: compiled at its first use and
   * kept until the transaction ends, then bound per row.
   */
  executeRepeated(sql: string, params: readonly unknown[]): void;
  upsertRow(table: string, record: Readonly<Record<string, unknown>>, options?: UpsertOptions): void;
  /**
   * Saves the row as `INSERT OR REPLACE` does; a row of that key whose `stable` columns keep
   * their values is updated in place instead, which leaves the indexes over them alone. No
   * `stable` (a row known to be new) goes straight to the insert.
   */
  replaceRow(
    table: string,
    record: Readonly<Record<string, unknown>>,
    stable: readonly string[] | null,
  ): void;
}

export interface TransactionOptions {
  /** Switch foreign-key enforcement off for the duration (imports and merges). */
  foreignKeys?: boolean;
}

const NOT_READY = 'DB not ready/closed';
const TABLE_NAME = /^[A-Za-z0-9_]+$/;
const LAYOUT_CHANGE = /^\s*(ALTER|CREATE|DROP)\b/i;

type OpenStep = { name: string; run: (ctx: OpenContext) => void };
const openSteps: OpenStep[] = [];
/** Counts a family adds to `getCounts`, read on the store being counted. */
export type CountStep = (store: SQLiteStore) => Promise<Partial<ProjectCounts>>;
const countSteps = new Map<string, CountStep>();
const registeredMethods = new Map<string, string>();

/**
 * Adds a family's methods to every store. Each family declares them on `SQLiteStore` by
 * declaration merging in its own folder and registers the implementations once here.
 */
export function registerStoreMethods(family: string, methods: Record<string, unknown>): void {
  for (const [name, fn] of Object.entries(methods)) {
    const owner = registeredMethods.get(name);
    if (owner === family) continue;
    if (owner || name in SQLiteStore.prototype) {
      throw new Error(`Store method ${name} of ${family} is already defined${owner ? ` by ${owner}` : ''}`);
    }
    if (typeof fn !== 'function') throw new Error(`Store method ${name} of ${family} is not a function`);
    Object.defineProperty(SQLiteStore.prototype, name, { value: fn, writable: true, configurable: true });
    registeredMethods.set(name, family);
  }
}

/**
 * Adds a step to every open, run after the settings row and before the schema flags. A
 * failing step is logged and never fails the open.
 */
export function registerOpenStep(name: string, run: (ctx: OpenContext) => void): void {
  if (openSteps.some((s) => s.name === name)) return;
  openSteps.push({ name, run });
}

/**
 * Adds a family's part of `getCounts` (counts the core cannot take from its own tables). It
 * runs beside the core counts at every call; a count no family gives is 0.
 */
export function registerCounts(family: string, count: CountStep): void {
  countSteps.set(family, count);
}

// The table a single-statement write names; other statements may touch any table. A delete
// may cascade into other tables, so it counts as touching all of them; so does a replace,
// unless nothing refers to its table (see `writeTarget`).
const WRITE_TARGET =
  /^\s*(?:INSERT(?:\s+OR\s+(?:ABORT|FAIL|IGNORE|ROLLBACK))?\s+INTO|UPDATE(?:\s+OR\s+(?:ABORT|FAIL|IGNORE|ROLLBACK))?)\s+["`[]?(\w+)/i;
// A replace deletes the rows it conflicts with, which reaches the tables that refer to them.
const REPLACE_TARGET = /^\s*(?:INSERT\s+OR\s+REPLACE\s+INTO|REPLACE\s+INTO)\s+["`[]?(\w+)/i;
// Tables a delete of their rows may reach beyond themselves: referred to by a foreign key, or
// with a trigger.
const REACHING_TABLES_SQL = `SELECT DISTINCT lower(f."table") AS name FROM sqlite_master m, pragma_foreign_key_list(m.name) f
  WHERE m.type = 'table'
  UNION SELECT lower(tbl_name) FROM sqlite_master WHERE type = 'trigger'`;
let storeSerial = 0;

/** The tables one transaction's statements named; a statement of unknown reach makes it all. */
class WriteTargets {
  private readonly named = new Set<string>();
  private all = false;

  constructor(private readonly targetOf: (sql: string) => string | undefined) {}

  statement(sql: string): void {
    const table = this.targetOf(sql);
    if (table) this.named.add(table);
    else this.all = true;
  }

  table(name: string): void {
    this.named.add(name.toLowerCase());
  }

  /** A read, unless its text may be a write too. */
  read(sql: string): void {
    if (!/^\s*SELECT\b/i.test(sql)) this.all = true;
  }

  unknown(): void {
    this.all = true;
  }

  /** The tables written, or null when any may have been (also when none was named). */
  tables(): ReadonlySet<string> | null {
    return this.all || this.named.size === 0 ? null : this.named;
  }
}

const allFlags = (value: boolean): SchemaFlags =>
  Object.fromEntries(SCHEMA_FLAGS.map(([flag]) => [flag, value])) as SchemaFlags;

/** What a write step may change: the rows written so far and the schema; null when unreadable. */
function changeMark(conn: Connection): string | null {
  try {
    const row = conn.keptValues('SELECT total_changes(), (SELECT schema_version FROM pragma_schema_version)');
    return row ? `${String(row[0])}.${String(row[1])}` : null;
  } catch {
    return null;
  }
}

/** What `transaction` keeps compiled for a connection (see `keptWritesOf`). */
interface KeptWrites {
  layout: SqlValue;
  statements: Map<string, PreparedStatement>;
  upserts: RepeatedUpsert;
}

// Kept statements of `executeRepeated` past which they are compiled afresh.
const KEPT_WRITES = 64;

export class SQLiteStore {
  private conn: Connection | null = null;
  private opening: Promise<void> | null = null;
  private initialized = false;
  private initPromise: Promise<void> | null = null;
  private columnInfoCache = new Map<string, Set<string>>();
  private writeChain: Promise<void> = Promise.resolve();
  private onWriteHook: (() => void | Promise<void>) | null = null;
  private onDirtyHook: (() => void) | null = null;
  private projectScopeId: string | null = null;
  schemaFlags: SchemaFlags = allFlags(false);
  // Write counters: one per table a write named, and one for writes that may touch any table
  // (deletes, family steps, opens, transactions with such a statement). Never persisted; see
  // `tableVersion`.
  private readonly serial = ++storeSerial;
  private anyWrites = 0;
  // of the open database's schema, until a write of unknown reach (which may change it)
  private reachingTables: ReadonlySet<string> | null = null;
  private readonly tableWrites = new Map<string, number>();
  private readonly keptWrites = new WeakMap<Connection, KeptWrites>();

  // Lifecycle

  /** Opens a fresh empty database, unless one is open (or opening) already. */
  init(options: OpenOptions = {}): Promise<void> {
    if (this.opening) return this.opening;
    if (this.conn) return Promise.resolve();
    console.log('[DB] Starting initialization...');
    return this.startOpen(undefined, options);
  }

  /**
   * Opens a database from file bytes in place of the current one. The bytes are opened and
   * upgraded on a connection of their own; only when that whole open succeeded does it
   * replace the current database, which is then closed. On failure nothing changes.
   */
  load(bytes: Uint8Array, options: OpenOptions = {}): Promise<void> {
    return this.startOpen(bytes, options);
  }

  private startOpen(bytes: Uint8Array | undefined, options: OpenOptions): Promise<void> {
    const open = (async () => {
      if (bytes !== undefined && !isSqliteBytes(bytes)) throw new Error('Invalid database: not SQLite bytes');
      const sql = await loadSqlEngine();
      // A large database takes several tasks to open; the page gets its turn between them.
      const turn = pageTurns();
      const image = bytes === undefined ? undefined : await fileImageOf(bytes, turn);
      // The swap is a step of the write queue: writes issued before it finish on the old
      // database, writes issued after it go to the new one.
      await this.enqueue(async () => {
        const next = Connection.open(sql, image);
        try {
          await this.finishOpen(next, options, turn);
        } catch (err) {
          next.close();
          throw err;
        }
      });
    })();
    const tracked = open.catch((err: unknown) => {
      logger.error('[DB] Open failed', err);
      markDbFailed(err);
      throw err;
    });
    this.initPromise = tracked;
    this.opening = tracked;
    const clear = () => {
      if (this.opening === tracked) this.opening = null;
    };
    tracked.then(clear, clear);
    return tracked;
  }

  /**
   * The open sequence, on the connection being opened, with `turn` between its steps; swaps
   * it in at the end. Nothing else sees the connection until then.
   */
  private async finishOpen(next: Connection, options: OpenOptions, turn: () => Promise<void>): Promise<void> {
    await turn();
    next.setForeignKeys(true);
    await runMigrationsInTurns(next, turn);
    await turn();
    ensureSettingsRow(next);
    const projectId = resolveProjectScope(next, options.projectId ?? null);
    if (projectId) adoptProjectRows(next, projectId, [options.projectId, ...(options.aliasIds ?? [])]);
    await turn();

    const pending: DataEntity[] = [];
    const ctx: OpenContext = {
      projectId,
      query: (sql, params = []) => next.queryAll(sql, params),
      run: (sql, params = []) => next.run(sql, params),
      upsert: (table, record, opts) => upsertOn(next, table, record, opts),
      notify: (entity) => pending.push(entity),
    };
    for (const step of openSteps) {
      try {
        step.run(ctx);
      } catch (err) {
        logger.error(`[DB] Open step ${step.name} failed`, err);
      }
      await turn();
    }

    const flags = this.detectSchemaOn(next);
    ensureWebSitesSchema(next);
    logger.log('[DB] Initialization complete. State: ', 'READY');
    await turn();
    if (getDbSchemaVersion(next) < DB_SCHEMA_VERSION) {
      runCalendarEventsBackfill(next);
      setDbSchemaVersion(next, DB_SCHEMA_VERSION);
    }

    const previous = this.conn;
    this.touched(null);
    this.conn = next;
    this.schemaFlags = flags;
    this.projectScopeId = projectId;
    this.columnInfoCache = new Map();
    this.initialized = true;
    if (previous && previous !== next) previous.close();
    markDbReady(toDbAdapter(next));
    for (const entity of pending) notifyDataChanged(entity);
  }

  /** When no database is open: waits for the recorded open, else opens an empty one. */
  async ensureInitialized(): Promise<void> {
    if (this.conn) return;
    if (this.initPromise) {
      await this.initPromise.catch(() => {});
      return;
    }
    await this.init();
  }

  isReady(): boolean {
    return this.conn !== null && this.initialized;
  }

  async waitForReady(tries = 10, delayMs = 100): Promise<boolean> {
    for (let i = 0; i < tries; i++) {
      if (this.isReady()) return true;
      await new Promise((r) => setTimeout(r, delayMs));
    }
    return this.isReady();
  }

  /** Closes the database once the writes issued before have finished. */
  close(): Promise<void> {
    return this.enqueue(() => {
      this.conn?.close();
      this.conn = null;
    });
  }

  /** The open database as a read adapter, or null. */
  get db(): DbAdapter | null {
    return this.conn ? toDbAdapter(this.conn) : null;
  }

  setWriteHook(hook: (() => void | Promise<void>) | null): void {
    this.onWriteHook = hook;
  }

  /**
   * Called after every write step of the queue, whatever its outcome (a failed step may
   * still have changed the database): the owner knows there is something to save.
   */
  setDirtyHook(hook: (() => void) | null): void {
    this.onDirtyHook = hook;
  }

  /**
   * A text that changes whenever a write may have changed the table (on this store, since
   * it was made): equal texts mean no row of it was written in between.
   */
  tableVersion(table: string): string {
    return `${String(this.serial)}.${String(this.anyWrites)}.${String(this.tableWrites.get(table) ?? 0)}`;
  }

  /**
   * A text that changes whenever a write may have changed any table but those named: equal
   * texts mean nothing else was written in between.
   */
  writesBesides(tables: readonly string[]): string {
    let n = 0;
    for (const [table, count] of this.tableWrites) if (!tables.includes(table)) n += count;
    return `${String(this.serial)}.${String(this.anyWrites)}.${String(n)}`;
  }

  private touched(target: string | WriteTargets | null): void {
    let tables: Iterable<string> | null = null;
    if (target instanceof WriteTargets) tables = target.tables();
    else if (target !== null) {
      const table = this.writeTarget(target);
      if (table) tables = [table];
    }
    if (!tables) {
      this.anyWrites++;
      this.reachingTables = null; // the write may have changed the schema
      return;
    }
    for (const table of tables) this.tableWrites.set(table, (this.tableWrites.get(table) ?? 0) + 1);
  }

  /** The one table a single statement writes, when no other table can change with it. */
  private writeTarget(sql: string): string | undefined {
    const table = WRITE_TARGET.exec(sql)?.[1]?.toLowerCase();
    if (table) return table;
    const replaced = REPLACE_TARGET.exec(sql)?.[1]?.toLowerCase();
    if (!replaced || !this.conn) return undefined;
    try {
      this.reachingTables ??= new Set(this.conn.queryAll(REACHING_TABLES_SQL).map((r) => String(r.name)));
    } catch {
      return undefined;
    }
    return this.reachingTables.has(replaced) ? undefined : replaced;
  }

  private written(): void {
    try {
      this.onDirtyHook?.();
    } catch (err) {
      logger.error('[DB] dirty hook failed', err);
    }
  }

  /** For the families that call the hook after their writes (booking and website saves). */
  async runWriteHook(): Promise<void> {
    await this.onWriteHook?.();
  }

  /** The project this database belongs to: scoped reads filter by it, saves stamp it. */
  getProjectScopeId(): string | null {
    return this.projectScopeId;
  }

  // Primitives

  private async guard(op: string, sql: string): Promise<void> {
    if (!this.conn && this.opening) await this.opening.catch(() => {});
    if (!this.conn) {
      console.error(`[DB] ${op} FAILED: DB not initialized or closed`, sql);
      throw new Error(NOT_READY);
    }
  }

  private current(): Connection {
    if (!this.conn) throw new Error(NOT_READY);
    return this.conn;
  }

  private enqueue<T>(work: () => T | Promise<T>): Promise<T> {
    const step = this.writeChain.then(work);
    this.writeChain = step.then(
      () => undefined,
      () => undefined,
    );
    return step;
  }

  /**
   * A write step through the queue, given the connection current when the step runs. For
   * families whose write needs more than one statement or an await (the step holds the queue).
   */
  queueWrite<T>(op: string, sql: string, work: (conn: Connection) => T | Promise<T>): Promise<T> {
    return this.queueWriteOn(null, op, sql, work);
  }

  /**
   * `queueWrite` for a write known to be that one statement (its table is counted alone), or
   * to write the tables its targets name once it has run.
   */
  private async queueWriteOn<T>(
    statement: string | WriteTargets | null,
    op: string,
    sql: string,
    work: (conn: Connection) => T | Promise<T>,
  ): Promise<T> {
    await this.guard(op, sql);
    return this.enqueue(async () => {
      const conn = this.current();
      const before = changeMark(conn);
      try {
        return await work(conn);
      } finally {
        this.touched(statement);
        // a step that changed nothing (a schema already in place) leaves nothing to save
        if (before === null || changeMark(conn) !== before) this.written();
      }
    });
  }

  async query(sql: string, params: readonly unknown[] = []): Promise<Row[]> {
    await this.guard('QUERY', sql);
    return this.current().queryAll(sql, params);
  }

  /**
   * The rows of one read as arrays in column order (`columns` is told the names first), for
   * reads too large to hold as objects. It runs as one step of the write queue, so no write
   * lands in the middle of it, and hands the page its turn about every 40 ms.
   */
  async readRows(
    sql: string,
    params: readonly unknown[],
    visit: (row: SqlValue[]) => void,
    columns?: (names: string[]) => void,
  ): Promise<void> {
    await this.guard('QUERY', sql);
    const turn = pageTurns();
    await this.enqueue(() => this.current().eachRow(sql, params, visit, columns, turn));
  }

  /**
   * The rows `query` gives for one statement, read with the page's turn about every 40 ms:
   * for reads of thousands of rows. A step of the write queue, as `readRows`.
   */
  async queryInTurns(sql: string, params: readonly unknown[] = []): Promise<Row[]> {
    const rows: Row[] = [];
    let rowOf: (values: SqlValue[]) => Row = () => ({});
    await this.readRows(
      sql,
      params,
      (values) => rows.push(rowOf(values)),
      (names) => (rowOf = rowBuilder(names)),
    );
    return rows;
  }

  async execute(sql: string): Promise<void> {
    refuseTransactionControl(sql);
    await this.queueWrite('EXECUTE', sql, (c) => c.exec(sql));
  }

  async executeWithParams(sql: string, params: readonly unknown[] = []): Promise<void> {
    refuseTransactionControl(sql);
    await this.queueWriteOn(sql, 'EXECUTE_PARAMS', sql, (c) => c.run(sql, params));
  }

  /**
   * A schema step that only adds what is made again whenever it is missing (an empty table, a
   * column with no data yet): like a cache, it leaves the project as clean as it was. The
   * schema counters move, so reads of what it touched are not served from before it.
   */
  async queueSchemaStep(op: string, work: (conn: Connection) => void): Promise<void> {
    await this.guard(op, '');
    await this.enqueue(() => {
      try {
        work(this.current());
      } finally {
        this.touched(null);
      }
    });
  }

  /**
   * A write of data that only spares work later (a cache kept with the project): it leaves
   * the project as clean as it was and moves no write counter. Losing it costs time only.
   */
  async executeAsCache(sql: string, params: readonly unknown[] = []): Promise<void> {
    refuseTransactionControl(sql);
    await this.guard('EXECUTE_CACHE', sql);
    await this.enqueue(() => this.current().run(sql, params));
  }

  /** Saves a whole row in place (see `buildUpsert`); children pointing at it are kept. */
  async upsertRow(
    table: string,
    record: Readonly<Record<string, unknown>>,
    options?: UpsertOptions,
  ): Promise<void> {
    buildUpsert(table, record, [], options); // refuse bad records before queueing
    await this.queueWriteOn(`INSERT INTO ${table}`, 'UPSERT', table, (c) =>
      upsertOn(c, table, record, options),
    );
  }

  /**
   * Runs `fn` between BEGIN and COMMIT (ROLLBACK when it fails) as one step of the write
   * queue: other callers' writes wait behind it, so none of them is ever rolled back by it.
   * Inside, write only through the handle: a store write issued from `fn` would wait for
   * the transaction to end.
   */
  async transaction<T>(
    fn: (tx: Transaction) => T | Promise<T>,
    options: TransactionOptions = {},
  ): Promise<T> {
    const targets = new WriteTargets((sql) => this.writeTarget(sql));
    return this.queueWriteOn(targets, 'TRANSACTION', 'BEGIN', async (conn) => {
      const fkBefore = conn.foreignKeysOn;
      const fkDuring = options.foreignKeys ?? fkBefore;
      if (fkDuring !== fkBefore) conn.setForeignKeys(fkDuring);
      let open = true;
      const live = () => {
        if (!open) throw new Error('Transaction already finished');
        return conn;
      };
      const { statements: compiled, upserts } = this.keptWritesOf(conn);
      // the statements this transaction runs, each named to the write counters once
      const named = new Set<string>();
      const tx: Transaction = {
        query: (sql, params = []) => {
          targets.read(sql);
          return live().queryAll(sql, params);
        },
        execute: (sql) => {
          refuseTransactionControl(sql);
          targets.unknown(); // may be several statements
          live().exec(sql);
          upserts.forget(); // may have changed a table's columns
        },
        executeWithParams: (sql, params = []) => {
          refuseTransactionControl(sql);
          targets.statement(sql);
          live().run(sql, params);
          if (LAYOUT_CHANGE.test(sql)) upserts.forget();
        },
        executeRepeated: (sql, params) => {
          if (!named.has(sql)) {
            refuseTransactionControl(sql);
            targets.statement(sql);
            named.add(sql);
          }
          let stmt = compiled.get(sql);
          if (!stmt) {
            stmt = live().prepare(sql);
            compiled.set(sql, stmt);
          }
          live();
          stmt.run(params);
        },
        upsertRow: (table, record, opts) => {
          targets.table(table);
          live();
          upserts.save(table, record, opts);
        },
        replaceRow: (table, record, stable) => {
          targets.table(table);
          live();
          upserts.replace(table, record, stable);
        },
      };
      conn.exec('BEGIN');
      try {
        const result = await fn(tx);
        open = false;
        conn.exec('COMMIT');
        return result;
      } catch (err) {
        open = false;
        try {
          conn.exec('ROLLBACK');
        } catch {
          // already rolled back by the engine
        }
        throw err;
      } finally {
        if (fkDuring !== fkBefore && !conn.isClosed) conn.setForeignKeys(fkBefore);
      }
    });
  }

  /**
   * The statements transactions run row after row, and the upserts built for them, kept for the
   * connection from one transaction to the next while its schema stays: a large write runs in
   * hundreds of transactions, and compiling a save of many columns costs more than hundreds of
   * its runs. Freed, and made afresh, when the schema changed or too many gathered.
   */
  private keptWritesOf(conn: Connection): KeptWrites {
    const layout = conn.keptValues('PRAGMA schema_version')?.[0] ?? null;
    let kept = this.keptWrites.get(conn);
    if (kept && (kept.layout !== layout || kept.statements.size > KEPT_WRITES)) {
      for (const stmt of kept.statements.values()) stmt.free();
      kept.upserts.free();
      kept = undefined;
    }
    if (!kept) {
      kept = { layout, statements: new Map(), upserts: new RepeatedUpsert(conn) };
      this.keptWrites.set(conn, kept);
    }
    return kept;
  }

  /**
   * The complete database file image. Runs as a step of the write queue, so it never
   * captures a transaction in progress or a write that its caller has not seen finish.
   */
  async export(): Promise<Uint8Array> {
    if (!this.conn && !this.opening) throw new Error('DB closed');
    await this.guard('EXPORT', '');
    // A step of the queue for the whole copy: no write lands between two of its slices.
    return this.enqueue(() => {
      if (!this.conn) throw new Error('DB closed');
      return this.conn.exportInTurns(pageTurns());
    });
  }

  // Layout

  async tableExists(name: string): Promise<boolean> {
    await this.guard('QUERY', 'sqlite_master');
    return tableExistsOn(this.current(), name);
  }

  async hasColumn(table: string, column: string): Promise<boolean> {
    if (!TABLE_NAME.test(table)) throw new Error('Invalid table name');
    let cached = this.columnInfoCache.get(table);
    if (!cached) {
      await this.guard('QUERY', 'pragma_table_info');
      const conn = this.current();
      cached = new Set(tableExistsOn(conn, table) ? columnsOf(conn, table) : []);
      this.columnInfoCache.set(table, cached);
    }
    return cached.has(column);
  }

  async detectSchema(): Promise<void> {
    await this.guard('QUERY', 'PRAGMA table_info');
    this.schemaFlags = this.detectSchemaOn(this.current());
  }

  private detectSchemaOn(conn: Connection): SchemaFlags {
    const flags = { ...this.schemaFlags };
    try {
      const layouts = new Map<string, Set<string>>();
      for (const [flag, table, column] of SCHEMA_FLAGS) {
        let layout = layouts.get(table);
        if (!layout) layouts.set(table, (layout = new Set(columnsOf(conn, table))));
        flags[flag] = layout.has(column);
      }
      logger.log('[DB] Schema Detection:', flags);
      if (!flags.bookings_event_kind || !flags.bookings_event_state) {
        logger.warn('[DB] missing columns: event_kind,event_state — fallback mode active');
      }
    } catch (err) {
      logger.error('[DB] Schema detection failed', err);
    }
    return flags;
  }

  // Counts

  /**
   * The project's bookings and accounting movements, the two counts the frame and the
   * library show: the same numbers as `getCounts`, without the families' counts.
   */
  async getRowCounts(): Promise<Pick<ProjectCounts, 'bookings' | 'accounting'>> {
    const [bookings, accounting] = await Promise.all([
      this.countScoped('bookings'),
      this.countScoped('accounting_movements'),
    ]);
    return { bookings, accounting };
  }

  async getCounts(): Promise<ProjectCounts> {
    const count = async (sql: string) => Number((await this.query(sql))[0]?.c ?? 0) || 0;
    const [[travelers, stays, bookings, accounting, properties], families] = await Promise.all([
      Promise.all([
        this.countScoped('travelers'),
        this.countScoped('stays'),
        this.countScoped('bookings'),
        this.countScoped('accounting_movements'),
        count('SELECT COUNT(*) as c FROM properties'),
      ]),
      Promise.all([...countSteps.values()].map((step) => step(this))),
    ]);
    const counts: ProjectCounts = {
      travelers,
      stays,
      bookings,
      accounting,
      properties,
      active_bookings: 0,
      provisional_bookings: 0,
    };
    for (const part of families) Object.assign(counts, part);
    return counts;
  }

  /** Rows of `table` in the project's scope (its own and those of no project). */
  private async countScoped(table: 'travelers' | 'stays' | 'bookings' | 'accounting_movements') {
    const rows = await this.query(
      `SELECT COUNT(*) as c FROM ${table} WHERE project_id = ? OR project_id IS NULL`,
      [this.getProjectScopeId()],
    );
    return Number(rows[0]?.c ?? 0) || 0;
  }
}

function refuseTransactionControl(sql: string): void {
  if (isTransactionControl(sql)) throw new Error('Transactions run through store.transaction()');
}
