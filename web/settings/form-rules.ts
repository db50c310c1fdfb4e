import type { UserSettings } from '../store';

/** The settings columns this page edits; every other column is kept as the database holds it. */
export const EDITED_COLUMNS = [
  'business_name',
  'business_description',
  'fiscal_name',
  'fiscal_id',
  'fiscal_type',
  'fiscal_address',
  'fiscal_city',
  'fiscal_postal_code',
  'fiscal_country',
  'owners',
  'contact_email',
  'accountant_email',
  'technical_channel_email',
  'contact_phone',
  'contact_website',
  'social_instagram',
  'social_facebook',
  'social_tiktok',
  'social_x',
  'social_youtube',
  'default_currency',
  'default_timezone',
  'date_format',
  'personal_email',
  'technical_reservations_email',
  'allow_manual_completion',
  'require_details_to_close',
  'email_outgoing_from',
  'smtp_host',
  'smtp_port',
  'smtp_user',
  'smtp_pass',
  'marketing_send_mode',
  'webdav_sync_enabled',
  'webdav_url',
  'webdav_user',
  'webdav_pass',
] as const;

const EDITED_CREDENTIALS = new Set<string>(['smtp_pass', 'webdav_pass']);

/**
 * The record a save writes: the row as it stands now, with the page's own fields over it.
 * Columns the page does not edit (the interface scale, the hold time, the worker key…) may
 * have been written by another part of the app since the page read the row.
 */
export function mergeForSave(copy: UserSettings, stored: UserSettings): UserSettings {
  const merged: UserSettings = { ...stored, id: copy.id || stored.id || 'default' };
  for (const column of EDITED_COLUMNS) {
    if (column in copy) (merged as Record<string, unknown>)[column] = copy[column];
  }
  // an unreadable credential left empty keeps its stored value (the vault's rule)
  merged.unreadable_credentials = [
    ...(copy.unreadable_credentials ?? []).filter((f) => EDITED_CREDENTIALS.has(f)),
    ...(stored.unreadable_credentials ?? []).filter((f) => !EDITED_CREDENTIALS.has(f)),
  ];
  return merged;
}

/** The address a social link may open: only web addresses, as the browser reads them. */
export function webLink(value: unknown): string | null {
  if (typeof value !== 'string' || !value.trim()) return null;
  try {
    const url = new URL(value.trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

/** The origins typed one per line: trimmed, blank lines dropped. */
export function originsFromText(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

/** A stored JSON list of origins as lines; empty when the text is not a JSON list. */
export function originsToText(json: unknown): string {
  try {
    const value: unknown = JSON.parse(String(json ?? '[]'));
    return Array.isArray(value) ? value.map(String).join('\n') : '';
  } catch {
    return '';
  }
}

/** The range typed in days: an empty, zero or non-numeric entry is 365. */
export function rangeDays(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n > 0 ? n : 365;
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

/** A worker address the publisher accepts: https:, or http: on this machine; no user in it. */
export function allowedWorkerUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  return url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK.has(url.hostname));
}

/** The fiscal columns of the settings row and the fiscal record's fields they stand for. */
const FISCAL_COLUMNS = [
  ['fiscal_type', 'tipo_fiscal'],
  ['fiscal_name', 'nombre_razon_social'],
  ['fiscal_id', 'nif_cif'],
  ['fiscal_address', 'domicilio_fiscal'],
] as const;

type FiscalRecord = Partial<Record<(typeof FISCAL_COLUMNS)[number][1], string | null>>;

/** The settings as the profile tab shows them: the fiscal identity is the fiscal record's. */
export function withFiscalRecord<T extends Record<string, unknown>>(
  settings: T,
  fiscal: FiscalRecord | null,
): T {
  if (!fiscal) return settings;
  const shown: Record<string, unknown> = { ...settings };
  for (const [column, field] of FISCAL_COLUMNS) shown[column] = fiscal[field] ?? '';
  return shown as T;
}

/** The fiscal record's identity fields from the profile tab's copy. */
export function fiscalIdentityOf(copy: Record<string, unknown>): FiscalRecord {
  const identity: FiscalRecord = {};
  for (const [column, field] of FISCAL_COLUMNS) {
    const v = copy[column];
    identity[field] = typeof v === 'string' ? v : null;
  }
  return identity;
}
