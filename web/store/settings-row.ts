import type { Connection } from './engine';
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

const VALUE_OR_NULL = [
  'business_name',
  'business_description',
  'fiscal_name',
  'fiscal_id',
  'fiscal_type',
  'fiscal_address',
  'fiscal_city',
  'fiscal_postal_code',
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
  'personal_email',
  'technical_reservations_email',
  'email_outgoing_from',
  'smtp_host',
  'smtp_port',
  'smtp_user',
  'cloudflare_worker_url',
  'webdav_url',
  'webdav_user',
] as const;

const orNull = (v: unknown) => (v === undefined || v === null || v === '' || v === 0 ? null : v);
const flag = (v: unknown) => (v === true || (typeof v === 'number' && v !== 0) ? 1 : 0);
const orDefault = (v: unknown, d: unknown) => (v === undefined || v === null || v === '' || v === 0 ? d : v);

/**
 * The 46 columns of the settings row as the write rule stores them. `credentials` holds the
 * protected forms of the three credential fields (absent → NULL).
 */
export function settingsColumns(
  record: Readonly<Record<string, unknown>>,
  credentials: Partial<Record<CredentialField, string | null>>,
  now = Date.now(),
): Record<string, unknown> {
  const r = record;
  const v = Object.fromEntries(VALUE_OR_NULL.map((k) => [k, orNull(r[k])]));
  return {
    id: r.id || 'default',
    business_name: v.business_name,
    business_description: v.business_description,
    fiscal_name: v.fiscal_name,
    fiscal_id: v.fiscal_id,
    fiscal_type: v.fiscal_type,
    fiscal_address: v.fiscal_address,
    fiscal_city: v.fiscal_city,
    fiscal_postal_code: v.fiscal_postal_code,
    fiscal_country: orDefault(r.fiscal_country, 'España'),
    owners_json: Array.isArray(r.owners) ? JSON.stringify(r.owners) : null,
    contact_email: v.contact_email,
    accountant_email: v.accountant_email,
    technical_channel_email: v.technical_channel_email,
    contact_phone: v.contact_phone,
    contact_website: v.contact_website,
    social_instagram: v.social_instagram,
    social_facebook: v.social_facebook,
    social_tiktok: v.social_tiktok,
    social_x: v.social_x,
    social_youtube: v.social_youtube,
    default_currency: orDefault(r.default_currency, 'EUR'),
    default_timezone: orDefault(r.default_timezone, 'Europe/Madrid'),
    date_format: orDefault(r.date_format, 'DD/MM/YYYY'),
    personal_email: v.personal_email,
    technical_reservations_email: v.technical_reservations_email,
    allow_manual_completion: r.allow_manual_completion === false || r.allow_manual_completion === 0 ? 0 : 1,
    enable_minimal_bookings_from_ical: flag(r.enable_minimal_bookings_from_ical),
    require_details_to_close: flag(r.require_details_to_close),
    hold_minutes: orDefault(r.hold_minutes, 15),
    email_outgoing_from: v.email_outgoing_from,
    smtp_host: v.smtp_host,
    smtp_port: v.smtp_port,
    smtp_user: v.smtp_user,
    smtp_pass: credentials.smtp_pass ?? null,
    smtp_secure: flag(r.smtp_secure),
    marketing_send_mode: orDefault(r.marketing_send_mode, 'manual'),
    ui_scale: orDefault(r.ui_scale, 1),
    cloudflare_worker_url: v.cloudflare_worker_url,
    cloudflare_admin_api_key: credentials.cloudflare_admin_api_key ?? null,
    webdav_url: v.webdav_url,
    webdav_user: v.webdav_user,
    webdav_pass: credentials.webdav_pass ?? null,
    webdav_sync_enabled: flag(r.webdav_sync_enabled),
    created_at: orDefault(r.created_at, now),
    updated_at: now,
  };
}
