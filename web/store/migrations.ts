import { addColumnSql, createIndexSql, createTableSql } from './ddl';
import type { Connection } from './engine';
import { logger } from './logger';
import { isBlockLikeText } from './predicates';
import {
  FEATURE_STEP_COLUMNS,
  INDEXES,
  OPEN_TABLES,
  columnDef,
  tableDef,
  type ColumnDef,
  type IndexDef,
  type TableDef,
} from './schema';
import { DB_SCHEMA_VERSION } from './version';

// Every open brings a database to the current layout: missing tables, columns and indexes
// are added, nothing is dropped and rows are never rewritten (the one-time calendar backfill
// aside). Everything here runs synchronously on the connection being opened. What the
// database holds is read once (its table and index names, and the columns of each table a
// step checks) and kept current as the steps change it: an open of a database that is
// already current asks two questions (its names, then every table's columns), not one or
// two per column.

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function tableExistsOn(conn: Connection, name: string): boolean {
  return (
    conn.queryAll("SELECT 1 AS ok FROM sqlite_master WHERE type = 'table' AND name = ?", [name]).length > 0
  );
}

export function columnsOf(conn: Connection, table: string): string[] {
  return conn.queryAll('SELECT name FROM pragma_table_info(?)', [table]).map((r) => String(r.name));
}

/**
 * The tables and index names of the database being opened, and the columns of each table a
 * step asks about (read once per table, then kept current as the steps add to them).
 */
class Layout {
  private readonly tables = new Map<string, string[] | undefined>();
  private readonly indexes = new Set<string>();

  /** `withColumns` false: the columns are read by a later `readAllColumns`, or table by table. */
  constructor(
    private readonly conn: Connection,
    withColumns = true,
  ) {
    for (const row of conn.queryAll(
      "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index')",
    )) {
      if (row.type === 'index') this.indexes.add(String(row.name));
      else this.tables.set(String(row.name), undefined);
    }
    if (withColumns) this.readAllColumns();
  }

  /**
   * The columns of every table in one statement: each statement costs the engine far more
   * at start-up (its code still cold) than the rows it reads. When some table's columns
   * cannot be read so (a virtual table of a module the engine lacks), each table is read
   * on its own when a step first asks about it.
   */
  readAllColumns(): void {
    let rows;
    try {
      rows = this.conn.queryAll(
        "SELECT m.name AS t, p.name AS c FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table' ORDER BY m.name, p.cid",
      );
    } catch {
      return;
    }
    const read = new Map<string, string[]>();
    for (const row of rows) {
      const table = String(row.t);
      let columns = read.get(table);
      if (!columns) read.set(table, (columns = []));
      columns.push(String(row.c));
    }
    for (const [table, columns] of read) if (this.tables.has(table)) this.tables.set(table, columns);
  }

  hasTable(name: string): boolean {
    return this.tables.has(name);
  }

  columns(table: string): string[] {
    if (!this.tables.has(table)) return [];
    let columns = this.tables.get(table);
    if (!columns) this.tables.set(table, (columns = columnsOf(this.conn, table)));
    return columns;
  }

  hasColumn(table: string, column: string): boolean {
    return this.columns(table).includes(column);
  }

  /** Runs an ADD COLUMN; the column is known once the statement succeeded. */
  addColumn(table: string, column: Pick<ColumnDef, 'name' | 'type' | 'default'>): void {
    const columns = this.columns(table);
    this.conn.exec(addColumnSql(table, column));
    columns.push(column.name);
  }

  /** CREATE TABLE IF NOT EXISTS, run only for a table that is not there. */
  createTable(table: TableDef): void {
    if (this.tables.has(table.name)) return;
    this.conn.exec(createTableSql(table));
    this.tables.set(table.name, undefined);
  }

  /** CREATE INDEX IF NOT EXISTS, run only for a name that is not there. */
  createIndex(index: IndexDef): void {
    if (this.indexes.has(index.name)) return;
    this.conn.exec(createIndexSql(index));
    this.indexes.add(index.name);
  }

  dropIndex(name: string): void {
    this.conn.exec(`DROP INDEX ${name}`);
    this.indexes.delete(name);
  }
}

/** Adds a column; a duplicate is fine, any other failure fails the open. */
function tolerantAdd(layout: Layout, table: string, column: ColumnDef): void {
  try {
    layout.addColumn(table, column);
  } catch (err) {
    const msg = errorText(err).toLowerCase();
    if (msg.includes('duplicate column') || msg.includes('already exists')) return;
    logger.error(`Migration failed: ${table}.${column.name}...`, err);
    throw err;
  }
}

/**
 * Adds columns in order; the first failure ends the group (a column already there fails its
 * ADD COLUMN as a duplicate, so it ends the group without being tried).
 */
function silentGroup(layout: Layout, table: string, columns: readonly ColumnDef[]): void {
  for (const c of columns) {
    if (layout.hasColumn(table, c.name)) return;
    try {
      layout.addColumn(table, c);
    } catch {
      return;
    }
  }
}

/** Adds the column only when the table exists and lacks it; failures are logged only. */
function ensureColumn(
  layout: Layout,
  table: string,
  column: Pick<ColumnDef, 'name' | 'type' | 'default'>,
): void {
  try {
    if (!layout.hasTable(table) || layout.hasColumn(table, column.name)) return;
    layout.addColumn(table, column);
    logger.log('[DB] Migration applied: ', table, column.name);
  } catch (err) {
    logger.error('[DB] Failed to ensure column ', table, column.name, err);
  }
}

const cols = (table: string, names: readonly string[]) => names.map((n) => columnDef(table, n));

const TOLERANT_ADDS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['travelers', ['project_id', 'traveler_key', 'needs_document', 'total_stays', 'last_checkout']],
  [
    'properties',
    [
      'project_id',
      'updated_at',
      'is_active',
      'timezone',
      'currency',
      'web_calendar_enabled',
      'public_token',
      'allowed_origins_json',
      'show_prices',
      'max_range_days',
      'last_published_at',
      'location',
      'logo',
      'phone',
      'email',
      'color',
    ],
  ],
  [
    'apartments',
    [
      'project_id',
      'updated_at',
      'is_active',
      'deleted_at',
      'ical_export_token',
      'ical_out_url',
      'ical_last_publish',
      'ical_event_count',
      'public_base_price',
      'currency',
    ],
  ],
  [
    'bookings',
    [
      'booking_key',
      'ota',
      'locator',
      'conflict_detected',
      'linked_event_id',
      'rate_plan_id',
      'summary',
      'guest_name',
      'payments_json',
      'field_sources',
      'updated_at',
      'provisional_id',
      'enrichment_status',
      'policy_snapshot',
      'deposit_paid_at',
      'remaining_paid_at',
      'payment_status',
      'payment_notes',
      'needs_details',
    ],
  ],
  [
    'accounting_movements',
    [
      'movement_key',
      'receipt_blob',
      'property_id',
      'check_in',
      'check_out',
      'guests',
      'pax_adults',
      'pax_children',
      'pax_infants',
      'source_event_type',
      'event_state',
      'ical_uid',
      'connection_id',
      'raw_summary',
      'raw_description',
      'payment_id',
    ],
  ],
  // Whatever an older settings row lacks: the write rule stores every column.
  [
    'user_settings',
    tableDef('user_settings')
      .columns.filter((c) => !c.primaryKey)
      .map((c) => c.name),
  ],
];

/** Silent adds: a group stops at its first failure; single columns stand alone. */
const SILENT_ADDS: ReadonlyArray<readonly [string, readonly (readonly string[])[]]> = [
  ['travelers', [['provincia', 'cp', 'localidad', 'direccion']]],
  ['bookings', [['guests']]],
  ['conversations', [['last_message_direction']]],
  ['messages', [['retry_count'], ['last_attempt_at']]],
  ['ai_facts', [['apartment_id'], ['is_internal']]],
  [
    'channel_connections',
    [
      ['connection_type'],
      ['priority'],
      ['content_hash'],
      ['enabled'],
      ['http_etag'],
      ['http_last_modified'],
      ['force_direct'],
    ],
  ],
  ['calendar_events', [['booking_id']]],
  ['pricing_rule_sets', [['rate_plan_id']]],
];

const CHECKED_ADDS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['bookings', ['booking_key', 'project_id']],
  ['accounting_movements', ['project_id', 'property_id']],
  ['bookings', ['field_sources', 'updated_at', 'deleted_at']],
  [
    'accounting_movements',
    ['deleted_at', 'check_in', 'check_out', 'guests', 'pax_adults', 'pax_children', 'pax_infants'],
  ],
  ['bookings', ['pax_total', 'pax_adults', 'pax_children', 'pax_infants']],
  [
    'accounting_movements',
    ['source_event_type', 'event_state', 'ical_uid', 'connection_id', 'raw_summary', 'raw_description'],
  ],
  [
    'calendar_events',
    ['project_id', 'ical_uid', 'event_kind', 'event_state', 'source_type', 'confidence', 'connection_id'],
  ],
  [
    'bookings',
    [
      'event_kind',
      'event_origin',
      'event_state',
      'connection_id',
      'ical_uid',
      'raw_summary',
      'raw_description',
    ],
  ],
  ['travelers', ['project_id', 'traveler_key']],
  ['marketing_campaigns', ['project_id', 'email_template_id']],
  ['coupons', ['project_id']],
  ['marketing_email_logs', ['project_id']],
  ['stays', ['project_id']],
  ['properties', ['updated_at', 'deleted_at']],
  ['apartments', ['updated_at', 'deleted_at']],
  ['web_sites', ['deleted_at']],
];

// Checked adds carry the type alone: an older table gains these without the defaults.
const typeOnly = (c: ColumnDef) => ({ name: c.name, type: c.type });

const WEB_SITES_CHECKED = [
  'name',
  'theme_config',
  'seo_title',
  'seo_description',
  'sections_json',
  'booking_config',
  'property_ids_json',
  'allowed_origins_json',
  'features_json',
  'config_json',
  'slug',
  'is_published',
  'updated_at',
] as const;

/** Keeps `web_sites` in shape; on an older table every checked column is added as TEXT. */
export function ensureWebSitesSchema(conn: Connection, layout = new Layout(conn)): void {
  try {
    layout.createTable(tableDef('web_sites'));
  } catch (err) {
    logger.error('[DB:SCHEMA:WEBSITE] Failed to ensure web_sites schema', err);
    throw err;
  }
  for (const name of WEB_SITES_CHECKED) ensureColumn(layout, 'web_sites', { name, type: 'TEXT' });
}

function ensureMediaAssetsSchema(layout: Layout): void {
  try {
    layout.createTable(tableDef('media_assets'));
    logger.log('[DB:SCHEMA:MEDIA] media_assets schema verified');
  } catch (err) {
    logger.error('[DB:SCHEMA:MEDIA] Failed to ensure media_assets schema', err);
  }
}

/**
 * The stay index was once unique, which made two bookings of the same apartment and nights
 * (one stay seen on two platforms) delete or block each other. It is kept as a plain index.
 */
function replaceUniqueStayIndex(conn: Connection, layout: Layout): void {
  const sql = conn.scalar(
    "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'idx_booking_stay_unique'",
  );
  if (typeof sql === 'string' && /^\s*CREATE\s+UNIQUE\b/i.test(sql))
    layout.dropIndex('idx_booking_stay_unique');
}

function checkedAdds(layout: Layout): void {
  for (const [table, names] of CHECKED_ADDS) {
    for (const c of cols(table, names)) ensureColumn(layout, table, typeOnly(c));
  }
}

function ensureMigrations(conn: Connection, layout: Layout): void {
  checkedAdds(layout);
  ensureWebSitesSchema(conn, layout);
  ensureMediaAssetsSchema(layout);
  try {
    replaceUniqueStayIndex(conn, layout);
    for (const index of INDEXES.filter((i) => i.step === 'uniqueKey')) layout.createIndex(index);
    logger.log('[DB] Robust unique keys and indexes verified.');
  } catch (err) {
    logger.error('[DB] Migration indexes failed (maybe missing project_id column?)', err);
  }
}

/**
 * Brings the database to the current layout, with `turn` between the read of its names, that
 * of its columns and the changes (the first statements of an open pay for the engine's cold
 * start).
 */
export async function runMigrationsInTurns(conn: Connection, turn: () => Promise<void>): Promise<void> {
  const layout = new Layout(conn, false);
  await turn();
  layout.readAllColumns();
  await turn();
  migrate(conn, layout);
}

function migrate(conn: Connection, layout: Layout): void {
  const existed = new Set(OPEN_TABLES.filter((t) => layout.hasTable(t.name)).map((t) => t.name));
  for (const t of OPEN_TABLES) layout.createTable(t);

  for (const [table, names] of TOLERANT_ADDS) {
    if (!existed.has(table)) continue;
    const present = new Set(layout.columns(table));
    for (const c of cols(table, names)) if (!present.has(c.name)) tolerantAdd(layout, table, c);
  }
  for (const [table, groups] of SILENT_ADDS) {
    if (!existed.has(table)) continue;
    for (const group of groups) silentGroup(layout, table, cols(table, group));
  }

  // The checked adds come before the plain indexes too: an older calendar table without
  // `connection_id` would otherwise fail its index and with it the whole open.
  checkedAdds(layout);
  for (const index of INDEXES.filter((i) => i.step === 'plain')) layout.createIndex(index);
  ensureMigrations(conn, layout);
}

/** Never fails its caller: a failure is logged and the save that follows meets it itself. */
export function ensureEmailIngestTables(conn: Connection): void {
  let layout: Layout;
  try {
    layout = new Layout(conn);
    layout.createTable(tableDef('email_ingest'));
    silentGroup(layout, 'email_ingest', [columnDef('email_ingest', 'gmail_message_id')]);
    for (const index of INDEXES.filter((i) => i.step === 'emailIntake')) layout.createIndex(index);
    layout.createTable(tableDef('media_assets'));
  } catch (err) {
    console.error('Error ensuring email ingest tables:', err);
    return;
  }
  const single = (table: string, names: readonly string[]) =>
    names.forEach((n) => silentGroup(layout, table, [columnDef(table, n)]));
  single('user_settings', [
    'personal_email',
    'technical_reservations_email',
    'allow_manual_completion',
    'require_details_to_close',
    'hold_minutes',
  ]);
  single('bookings', [
    'policy_snapshot',
    'deposit_paid_at',
    'remaining_paid_at',
    'payment_status',
    'payment_notes',
  ]);
  for (const c of FEATURE_STEP_COLUMNS.websites ?? []) silentGroup(layout, 'websites', [c]);
}

// Schema version and the one-time backfill.

export function getDbSchemaVersion(conn: Connection): number {
  try {
    const value = conn.scalar("SELECT value FROM settings WHERE key = 'schema_version'");
    const n = Number.parseInt(String(value ?? ''), 10);
    return Number.isFinite(n) ? n : 0;
  } catch {
    return 0;
  }
}

export function setDbSchemaVersion(conn: Connection, version: number = DB_SCHEMA_VERSION): void {
  conn.exec(createTableSql(tableDef('settings')));
  conn.run(
    'INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?) ' +
      'ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at',
    ['schema_version', String(version), Date.now()],
  );
}

export function runCalendarEventsBackfill(conn: Connection): void {
  try {
    const rows = conn.queryAll(
      "SELECT id, summary, description FROM calendar_events WHERE event_kind IS NULL OR event_kind = '' OR event_kind = 'BOOKING'",
    );
    let blocks = 0;
    for (const row of rows) {
      const texts = [row.summary, row.description].map((t) => String(t ?? '').trim());
      if (texts.some((t) => t !== '' && isBlockLikeText(t))) {
        conn.run("UPDATE calendar_events SET event_kind = 'BLOCK', event_state = 'confirmed' WHERE id = ?", [
          row.id,
        ]);
        blocks++;
      } else {
        conn.run(
          "UPDATE calendar_events SET event_kind = 'BOOKING', event_state = 'confirmed' WHERE id = ? AND (event_kind IS NULL OR event_kind = '')",
          [row.id],
        );
      }
    }
    logger.log(`[DB] Backfill complete. Updated ${blocks} events to BLOCK.`);
  } catch (err) {
    logger.error('[DB] Backfill failed', err);
  }
}
