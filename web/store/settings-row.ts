import type { Connection } from './engine';
import { tableDef, type ColumnDef } from './schema';
import { upsertOn } from './upsert';

/** The record stored when a database has no settings row. */
export function defaultSettingsRecord(now = Date.now()): Record<string, unknown> {
  return {
    id: 'default',
    fiscal_country: 'España',
    default_currency: 'EUR',
    default_timezone: 'Europe/Madrid',
    date_format: 'DD/MM/YYYY',
    ui_scale: 1,
    created_at: now,
    updated_at: now,
  };
}

/** Ensures the "default" row at open (no credentials involved, so it needs no vault). */
export function ensureSettingsRow(conn: Connection): void {
  if (conn.queryAll("SELECT id FROM user_settings WHERE id = 'default' LIMIT 1").length > 0) return;
  upsertOn(conn, 'user_settings', settingsColumns(defaultSettingsRecord(), {}));
}

export const CREDENTIAL_FIELDS = ['smtp_pass', 'cloudflare_admin_api_key', 'webdav_pass'] as const;
export type CredentialField = (typeof CREDENTIAL_FIELDS)[number];

/** Endpoint and user that a stored credential belongs to. */
export const CREDENTIAL_OWNERS: Record<CredentialField, readonly string[]> = {
  smtp_pass: ['smtp_host', 'smtp_port', 'smtp_user'],
  webdav_pass: ['webdav_url', 'webdav_user'],
  cloudflare_admin_api_key: ['cloudflare_worker_url'],
};

const blankAsNull = (v: unknown) => (v === undefined || v === null || v === '' ? null : String(v));

/**
 * The stored credentials an incoming settings row may keep: those set now whose endpoint
 * and user the row leaves as they are. Any other credential is cleared by the row.
 */
export function credentialsKeptBy(
  incoming: Readonly<Record<string, unknown>>,
  stored: Readonly<Record<string, unknown>> | undefined,
): CredentialField[] {
  if (!stored) return [];
  return CREDENTIAL_FIELDS.filter((field) => {
    const secret = stored[field];
    if (secret === null || secret === undefined || secret === '') return false;
    return CREDENTIAL_OWNERS[field].every((k) => blankAsNull(incoming[k]) === blankAsNull(stored[k]));
  });
}

const orNull = (v: unknown) => (v === undefined || v === null || v === '' || v === 0 ? null : v);
const flag = (v: unknown) => (v === true || (typeof v === 'number' && v !== 0) ? 1 : 0);
const orDefault = (v: unknown, d: unknown) => (v === undefined || v === null || v === '' || v === 0 ? d : v);

/** The value a column's SQL default stands for ('España', 15, 1.0). */
function defaultValue(literal: string): string | number {
  return literal.startsWith("'") ? literal.slice(1, -1).replaceAll("''", "'") : Number(literal);
}

type Written = (
  record: Readonly<Record<string, unknown>>,
  credentials: Partial<Record<CredentialField, string | null>>,
  now: number,
) => unknown;

const isCredential = (name: string): name is CredentialField =>
  (CREDENTIAL_FIELDS as readonly string[]).includes(name);

/**
 * How the write rule stores a column, read from its layout: a column with a default falls
 * back to it (a 0/1 integer is a flag), one without is stored as given or NULL.
 */
function writeRule(column: ColumnDef): Written {
  const { name } = column;
  if (column.primaryKey) return (r) => r[name] || defaultValue(column.default ?? "''");
  if (isCredential(name)) return (_r, credentials) => credentials[name] ?? null;
  if (name === 'owners_json') return (r) => (Array.isArray(r.owners) ? JSON.stringify(r.owners) : null);
  if (name === 'created_at') return (r, _c, now) => orDefault(r.created_at, now);
  if (name === 'updated_at') return (_r, _c, now) => now;
  if (column.default === undefined) return (r) => orNull(r[name]);
  if (column.type === 'INTEGER' && column.default === '0') return (r) => flag(r[name]);
  if (column.type === 'INTEGER' && column.default === '1')
    return (r) => (r[name] === false || r[name] === 0 ? 0 : 1);
  const fallback = defaultValue(column.default);
  return (r) => orDefault(r[name], fallback);
}

const SETTINGS_COLUMNS = tableDef('user_settings').columns.map((c) => [c.name, writeRule(c)] as const);

/**
 * Every column of the settings row, in layout order, as the write rule stores it.
 * `credentials` holds the protected forms of the three credential fields (absent → NULL).
 */
export function settingsColumns(
  record: Readonly<Record<string, unknown>>,
  credentials: Partial<Record<CredentialField, string | null>>,
  now = Date.now(),
): Record<string, unknown> {
  return Object.fromEntries(
    SETTINGS_COLUMNS.map(([name, written]) => [name, written(record, credentials, now)]),
  );
}
