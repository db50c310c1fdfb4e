// Whole-database operations of the store: the data-only and structure-only JSON exports and
// imports, the merge of another SQLite database, and the bootstrap read of a public site.
// They read and write through the families' own methods, so the app entry registers them
// once the families are there.
import { Connection, isSqliteBytes, loadSqlEngine } from './engine';
import { logger } from './logger';
import type { Row } from './params';
import { CREDENTIAL_FIELDS, credentialsKeptBy } from './settings-row';
import { registerStoreMethods, SQLiteStore, type Transaction } from './store';
import { APP_VERSION, DB_SCHEMA_VERSION } from './version';

/** The credential fields an account keeps inside its `config_json`. */
const ACCOUNT_SECRET_FIELDS = ['password', 'encrypted_password', 'access_token', 'client_secret', 'api_key'];

/** Tables the data import copies, in order: [input key, table]. */
const DATA_COPY_ORDER: ReadonlyArray<readonly [string, string]> = [
  ['properties', 'properties'],
  ['apartments', 'apartments'],
  ['travelers', 'travelers'],
  ['stays', 'stays'],
  ['bookings', 'bookings'],
  ['movements', 'accounting_movements'],
  ['channel_connections', 'channel_connections'],
  ['calendar_events', 'calendar_events'],
  ['pricing_rule_sets', 'pricing_rule_sets'],
  ['pricing_rules', 'pricing_rules'],
  ['cancellation_policies', 'cancellation_policies'],
  ['rate_plans', 'rate_plans'],
  ['pricing_modifiers', 'pricing_modifiers'],
  ['fees', 'fees'],
  ['registry_units', 'registry_units'],
  ['registry_presentations', 'registry_presentations'],
  ['websites', 'websites'],
  ['communication_accounts', 'communication_accounts'],
  ['conversations', 'conversations'],
  ['messages', 'messages'],
  ['ai_personas', 'ai_personas'],
  ['ai_facts', 'ai_facts'],
];

/** Tables read whole by the data export. */
const WHOLE_TABLES = [
  'registry_units',
  'registry_presentations',
  'messages',
  'ai_facts',
  'channel_connections',
  'calendar_events',
  'pricing_rule_sets',
  'pricing_rules',
  'cancellation_policies',
  'rate_plans',
  'pricing_modifiers',
  'fees',
] as const;

/** Tables the merge copies, in order. */
export const MERGE_TABLES = [
  'properties',
  'apartments',
  'settings',
  'user_settings',
  'channel_connections',
  'registry_units',
  'travelers',
  'stays',
  'bookings',
  'calendar_events',
  'accounting_movements',
  'cleaning_tasks',
  'maintenance_issues',
  'conversations',
  'messages',
  'media_assets',
] as const;

/** Rows of the key/value `settings` table that describe the database itself, never merged. */
const OWN_SETTINGS_KEYS = ['project_id', 'schema_version'];

/** Columns that only the newer sites table has: a `websites` record holding one is a `web_sites` row. */
const WEB_SITES_ONLY = ['slug', 'sections_json', 'property_ids_json', 'public_token', 'is_published'];

export interface DataImportResult {
  success: boolean;
  counts: Record<string, number>;
  errors: Record<string, string>;
  wasLegacy: boolean;
  realCounts: { travelers: number; bookings: number; movements: number };
}

export interface StructureImportResult {
  success: true;
  log: string[];
}

export interface BootstrapOptions {
  propertyId?: string;
  from?: string;
  to?: string;
  includeCancelled?: boolean;
}

export interface BootstrapSnapshot {
  propertyId: string;
  range: { from: string; to: string };
  property: unknown;
  apartments: unknown[];
  web_config: unknown;
  pricing: { defaultsCount: number; nightlyOverridesCount: number };
  reservations: unknown[];
  assets: { count: number };
  inbox: { count: number };
}

type Rec = Record<string, unknown>;

const isRecord = (v: unknown): v is Rec => v !== null && typeof v === 'object' && !Array.isArray(v);
const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const quoteIdent = (name: string) => `"${name.replaceAll('"', '""')}"`;
const blank = (v: unknown) => v === undefined || v === null || v === '';

/** The settings record as exports carry it: no credentials, nothing that refers to them. */
function exportedSettings(settings: Rec): Rec {
  const copy: Rec = { ...settings };
  for (const field of CREDENTIAL_FIELDS) delete copy[field];
  delete copy.unreadable_credentials;
  return copy;
}

function parseJsonObject(text: unknown): Rec | null {
  if (typeof text !== 'string') return null;
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

/** An account as the data export carries it: the secrets inside its configuration blanked. */
function exportedAccount(account: Rec): Rec {
  const config = parseJsonObject(account.config_json);
  if (!config) return account;
  for (const field of ACCOUNT_SECRET_FIELDS) if (field in config) config[field] = '';
  return { ...account, config_json: JSON.stringify(config) };
}

/**
 * An imported account: for an account that exists, the secrets the file carries blanked are
 * taken from the stored configuration.
 */
function importedAccount(record: Rec, stored: Row | undefined): Rec {
  const incoming = parseJsonObject(record.config_json);
  const current = parseJsonObject(stored?.config_json);
  if (!incoming || !current) return record;
  for (const field of ACCOUNT_SECRET_FIELDS) {
    if (blank(incoming[field]) && !blank(current[field])) incoming[field] = current[field];
  }
  return { ...record, config_json: JSON.stringify(incoming) };
}

/** The columns of a table of the open database (none when it does not exist). */
function columnsIn(tx: Pick<Transaction, 'query'>, table: string): string[] {
  return tx.query('SELECT name FROM pragma_table_info(?)', [table]).map((r) => String(r.name));
}

const withMovementDefaults = (r: Rec): Rec => ({
  ...r,
  payment_method: r.payment_method ?? 'Unknown',
  platform: r.platform ?? 'Unknown',
  accounting_bucket: r.accounting_bucket ?? 'A',
});

function legacyAdapted(input: Rec): Rec {
  const adapt = (key: string, fill: (r: Rec) => Rec) =>
    Array.isArray(input[key])
      ? (input[key] as unknown[]).map((r) => (isRecord(r) ? fill(r) : r))
      : input[key];
  const withProperty = (r: Rec) => (blank(r.property_id) ? { ...r, property_id: 'prop_default' } : r);
  return {
    ...input,
    bookings: adapt('bookings', withProperty),
    calendar_events: adapt('calendar_events', withProperty),
    movements: adapt('movements', withMovementDefaults),
    accounting_movements: adapt('accounting_movements', withMovementDefaults),
  };
}

const UTC_DAY = (d: Date) => d.toISOString().slice(0, 10);

function storedActivePropertyId(): string | null {
  try {
    return globalThis.localStorage?.getItem('activePropertyId') ?? null;
  } catch {
    return null;
  }
}

const exchangeMethods = {
  async exportDataOnly(this: SQLiteStore): Promise<Rec> {
    const exported_at = new Date().toISOString();
    const whole = (table: string) => this.query(`SELECT * FROM ${table}`);
    const [
      travelers,
      stays,
      bookings,
      movements,
      websites,
      accounts,
      conversations,
      personas,
      settings,
      provisional,
      tables,
    ] = await Promise.all([
      this.getTravelers(),
      this.getStays(),
      this.getBookings(),
      this.getMovements('ALL'),
      this.getWebsites(),
      this.getAccounts(),
      this.getConversations(),
      this.getAiPersonas(),
      this.getSettings(),
      this.getProvisionalBookings(),
      Promise.all(WHOLE_TABLES.map(whole)),
    ]);
    const rowsOf = Object.fromEntries(WHOLE_TABLES.map((t, i) => [t, tables[i]]));
    return {
      app_version: APP_VERSION,
      schema_version: DB_SCHEMA_VERSION,
      exported_at,
      travelers,
      stays,
      bookings,
      movements,
      registry_units: rowsOf.registry_units,
      registry_presentations: rowsOf.registry_presentations,
      websites,
      communication_accounts: (accounts as unknown as Rec[]).map(exportedAccount),
      conversations,
      messages: rowsOf.messages,
      ai_personas: personas,
      ai_facts: rowsOf.ai_facts,
      channel_connections: rowsOf.channel_connections,
      calendar_events: rowsOf.calendar_events,
      pricing_rule_sets: rowsOf.pricing_rule_sets,
      pricing_rules: rowsOf.pricing_rules,
      cancellation_policies: rowsOf.cancellation_policies,
      rate_plans: rowsOf.rate_plans,
      pricing_modifiers: rowsOf.pricing_modifiers,
      fees: rowsOf.fees,
      user_settings: exportedSettings(settings),
      provisional_bookings: provisional,
    };
  },

  async exportStructureOnly(this: SQLiteStore): Promise<Rec> {
    const exported_at = new Date().toISOString();
    const active = (rows: Row[]) => rows.map((r) => ({ ...r, is_active: r.is_active !== 0 }));
    const out: Rec = {
      app_version: APP_VERSION,
      schema_version: DB_SCHEMA_VERSION,
      exported_at,
      properties: active(await this.query('SELECT * FROM properties')),
      apartments: active(await this.query('SELECT * FROM apartments')),
    };
    if (await this.tableExists('user_settings'))
      out.user_settings = exportedSettings(await this.getSettings());
    out.websites = (await this.tableExists('websites')) ? await this.getWebsites() : [];
    out.media_assets = (await this.tableExists('media_assets')) ? await this.getAllMediaAssets() : [];
    return out;
  },

  async importStructureOnly(this: SQLiteStore, input: Rec): Promise<StructureImportResult> {
    const { properties, apartments } = input;
    if (!Array.isArray(properties) || !Array.isArray(apartments)) {
      throw new Error('Invalid structure export: properties and apartments must be lists');
    }
    const log: string[] = [];
    for (const p of properties) await this.saveProperty(p as Parameters<SQLiteStore['saveProperty']>[0]);
    log.push(`Properties: ${properties.length}`);
    for (const a of apartments) await this.saveApartment(a as Parameters<SQLiteStore['saveApartment']>[0]);
    log.push(`Apartments: ${apartments.length}`);
    if (isRecord(input.user_settings)) {
      await this.saveSettings(await settingsToSave(this, input.user_settings));
      log.push('Settings: 1');
    }
    const sites = Array.isArray(input.websites) ? input.websites : [];
    if (sites.length > 0) {
      for (const site of sites) await this.saveWebsite(site as Parameters<SQLiteStore['saveWebsite']>[0]);
      log.push(`Websites: ${sites.length}`);
    }
    const media = Array.isArray(input.media_assets) ? input.media_assets : [];
    if (media.length > 0) {
      for (const asset of media) await this.saveMedia(asset as Parameters<SQLiteStore['saveMedia']>[0]);
      log.push(`Media Assets: ${media.length}`);
    }
    return { success: true, log };
  },

  async importDataOnly(this: SQLiteStore, raw: Rec): Promise<DataImportResult> {
    if (!this.isReady()) await this.init();
    const version = Number(raw.schema_version ?? 0) || 0;
    const wasLegacy = version === 0;
    let input = raw;
    if (wasLegacy) {
      console.warn('⚠️ Legacy Backup Detected (Schema 0). Running migration adapter...');
      input = legacyAdapted(raw);
    }
    const result: DataImportResult = {
      success: true,
      counts: {},
      errors: {},
      wasLegacy,
      realCounts: { travelers: 0, bookings: 0, movements: 0 },
    };

    if (isRecord(input.user_settings)) {
      try {
        await this.saveSettings(await settingsToSave(this, input.user_settings));
        result.counts.settings = 1;
      } catch (err) {
        result.errors.settings = messageOf(err);
      }
    }

    for (const [key, table] of DATA_COPY_ORDER) {
      let rows = input[key];
      if (key === 'movements' && rows === undefined) rows = input.accounting_movements;
      if (!Array.isArray(rows) || rows.length === 0) continue;
      if (key === 'websites') {
        // Records of the newer sites table go back there; older ones stay in `websites`.
        const newer = rows.filter((r) => isRecord(r) && WEB_SITES_ONLY.some((c) => c in r));
        const older = rows.filter((r) => !newer.includes(r));
        if (newer.length > 0) await copyTable(this, 'web_sites', newer, result);
        if (older.length > 0) await copyTable(this, 'websites', older, result);
        continue;
      }
      await copyTable(this, table, rows, result);
    }

    await this.ensureSettings();
    const count = async (table: string) =>
      Number((await this.query(`SELECT COUNT(*) AS c FROM ${table}`))[0]?.c ?? 0) || 0;
    result.realCounts = {
      travelers: await count('travelers'),
      bookings: await count('bookings'),
      movements: await count('accounting_movements'),
    };
    return result;
  },

  async merge(this: SQLiteStore, bytes: Uint8Array, onProgress?: (text: string) => void): Promise<void> {
    if (!this.isReady()) throw new Error('Database not initialized for merge');
    if (!isSqliteBytes(bytes)) throw new Error('Invalid database: not SQLite bytes');
    const other = Connection.open(await loadSqlEngine(), bytes);
    try {
      await this.transaction(
        (tx) => {
          for (const table of MERGE_TABLES) {
            onProgress?.(`Restaurando ${table}...`);
            const source = columnsIn({ query: (sql, p) => other.queryAll(sql, p) }, table);
            if (source.length === 0) continue;
            let rows = other.queryAll(`SELECT * FROM ${quoteIdent(table)}`);
            // The open database keeps its own owner and layout version.
            if (table === 'settings') rows = rows.filter((r) => !OWN_SETTINGS_KEYS.includes(String(r.key)));
            if (rows.length === 0) continue;
            if (table === 'user_settings') keepStoredCredentials(tx, rows);
            const target = new Set(columnsIn(tx, table));
            const unknown = source.find((c) => !target.has(c));
            if (unknown !== undefined)
              throw new Error(`Column ${unknown} of ${table} is not in the open database`);
            const sql = `INSERT OR REPLACE INTO ${quoteIdent(table)} (${source.map(quoteIdent).join(', ')}) VALUES (${source.map(() => '?').join(', ')})`;
            for (const row of rows)
              tx.executeWithParams(
                sql,
                source.map((c) => row[c]),
              );
          }
        },
        { foreignKeys: false },
      );
      logger.log('[DB] Merge restore completed successfully.');
    } catch (err) {
      logger.error('[DB] Merge restore failed', err);
      throw err;
    } finally {
      other.close();
    }
  },

  async getBootstrap(this: SQLiteStore, options: BootstrapOptions = {}): Promise<BootstrapSnapshot> {
    const propertyId = options.propertyId || storedActivePropertyId() || 'prop_default';
    const includeCancelled = Boolean(options.includeCancelled);
    const now = new Date();
    const from = options.from ?? UTC_DAY(new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1)));
    const to = options.to ?? UTC_DAY(new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + 1, 1)));
    const count = async (sql: string, params: unknown[] = []) => {
      try {
        return Number((await this.query(sql, params))[0]?.c ?? 0) || 0;
      } catch {
        return 0;
      }
    };
    const [property, apartments, web_config, reservations, pricing, assets, inbox] = await Promise.all([
      this.getProperties()
        .then((list) => list.find((p) => p.id === propertyId) ?? null)
        .catch(() => null),
      this.getApartments(propertyId).catch(() => []),
      (async () => {
        try {
          const rows = await this.query(
            'SELECT id FROM web_sites WHERE property_id = ? ORDER BY updated_at DESC LIMIT 1',
            [propertyId],
          );
          if (rows[0]) return await this.loadWebsite(String(rows[0].id));
        } catch {
          // falls back to the latest site
        }
        return this.getMyWebsite();
      })(),
      this.queryReservationsByRange(null, from, to, { propertyId, includeCancelled }).catch(() => []),
      Promise.all([
        count('SELECT COUNT(*) AS c FROM apartment_pricing_defaults'),
        count('SELECT COUNT(*) AS c FROM apartment_nightly_rates WHERE date >= ? AND date < ?', [from, to]),
      ]),
      count('SELECT COUNT(*) AS c FROM media_assets'),
      count("SELECT COUNT(*) AS c FROM email_ingest WHERE status IN ('NEW', 'PARSED', 'NEEDS_MANUAL')"),
    ]);
    return {
      propertyId,
      range: { from, to },
      property,
      apartments,
      web_config,
      pricing: { defaultsCount: pricing[0], nightlyOverridesCount: pricing[1] },
      reservations,
      assets: { count: assets },
      inbox: { count: inbox },
    };
  },
};

/**
 * A settings record from outside, as the settings save should get it: its credentials are
 * never taken; a credential stored now is kept when the record leaves its endpoint and user
 * unchanged, and cleared otherwise.
 */
async function settingsToSave(store: SQLiteStore, incoming: Rec): Promise<Rec> {
  const stored = (await store.query("SELECT * FROM user_settings WHERE id = 'default' LIMIT 1"))[0];
  const record: Rec = { ...incoming, id: 'default' };
  for (const field of CREDENTIAL_FIELDS) delete record[field];
  // The save keeps a stored credential it is told it could not read.
  record.unreadable_credentials = credentialsKeptBy(record, stored);
  return record;
}

/** Merged settings rows keep the open database's credentials by the same rule as imports. */
function keepStoredCredentials(tx: Transaction, rows: Row[]): void {
  for (const row of rows) {
    const stored = tx.query('SELECT * FROM user_settings WHERE id = ? LIMIT 1', [row.id])[0];
    const kept = credentialsKeptBy(row, stored);
    for (const field of CREDENTIAL_FIELDS) {
      if (field in row) row[field] = kept.includes(field) ? (stored?.[field] ?? null) : null;
    }
  }
}

function bindable(value: unknown): unknown {
  if (value === undefined) return null;
  return value;
}

/**
 * Copies records into a table in one transaction of its own: the keys that are columns of the
 * table, in the record's order; a record with none is skipped. A failure rolls the table
 * back and is recorded; the import goes on with the next table.
 */
async function copyTable(store: SQLiteStore, table: string, rows: unknown[], result: DataImportResult) {
  try {
    const written = await store.transaction(
      (tx) => {
        const columns = new Set(columnsIn(tx, table));
        if (columns.size === 0) throw new Error(`no such table: ${table}`);
        const present = (t: string, id: unknown) =>
          tx.query(`SELECT 1 FROM ${t} WHERE id = ? LIMIT 1`, [id]).length > 0;
        let count = 0;
        for (const row of rows) {
          if (!isRecord(row)) continue;
          let record = row;
          if (table === 'calendar_events' && !eventRefsExist(record, present)) continue;
          if (table === 'communication_accounts') {
            record = importedAccount(
              record,
              tx.query('SELECT config_json FROM communication_accounts WHERE id = ?', [record.id])[0],
            );
          }
          const keys = Object.keys(record).filter((k) => columns.has(k));
          if (keys.length === 0) continue;
          tx.executeRepeated(
            `INSERT OR REPLACE INTO ${table} (${keys.map(quoteIdent).join(', ')}) VALUES (${keys.map(() => '?').join(', ')})`,
            keys.map((k) => bindable(record[k])),
          );
          count++;
        }
        return count;
      },
      { foreignKeys: false },
    );
    result.counts[table] = (result.counts[table] ?? 0) + written;
  } catch (err) {
    result.success = false;
    result.errors[table] = messageOf(err);
    console.error(`Error importing table ${table}:`, err);
  }
}

/**
 * Whether a calendar event's references name rows that stand now. The booking mirror's
 * connection "manual" names no connection row by design.
 */
function eventRefsExist(event: Rec, present: (table: string, id: unknown) => boolean): boolean {
  if (
    !blank(event.connection_id) &&
    event.connection_id !== 'manual' &&
    !present('channel_connections', event.connection_id)
  )
    return false;
  if (!blank(event.booking_id) && !present('bookings', event.booking_id)) return false;
  if (!blank(event.apartment_id) && !present('apartments', event.apartment_id)) return false;
  return true;
}

type ExchangeMethods = typeof exchangeMethods;

declare module './store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends ExchangeMethods {}
}

/** Adds the exchange methods to every store (they call the families' methods). */
export function registerStoreExchange(): void {
  registerStoreMethods('exchange', exchangeMethods);
}
