import { SQLiteStore, ensureWebSitesSchema, registerStoreMethods, type Row } from '../store';
import { toDataUrl } from './media';
import { getMyWebsite } from './my-website';
import { readSite, type Website } from './site-row';

export type { Website } from './site-row';

/** A site as `loadWebsite` gives it: the JSON columns parsed. */
export interface LoadedWebsite extends Omit<
  Website,
  | 'theme_config'
  | 'booking_config'
  | 'features_json'
  | 'config_json'
  | 'sections_json'
  | 'property_ids_json'
  | 'allowed_origins_json'
> {
  is_published: boolean;
  theme_config: Record<string, unknown>;
  booking_config: Record<string, unknown>;
  features_json: Record<string, unknown>;
  config_json: Record<string, unknown>;
  sections_json: unknown[];
  property_ids_json: unknown[];
  allowed_origins_json: unknown[];
  seo_title: string;
  seo_description: string;
  slug: string;
}

/** A `media_assets` row; `data_base64` holds the image as a data URL. */
export interface MediaAsset {
  id: string;
  site_id?: string | null;
  filename?: string | null;
  mime_type?: string | null;
  size?: number | null;
  data_base64?: string | null;
  width?: number | null;
  height?: number | null;
  created_at?: number | null;
  [column: string]: unknown;
}

// Columns in the table's order, all but deleted_at (never written here).
const SITE_COLUMNS = [
  'id',
  'property_id',
  'name',
  'subdomain',
  'template_slug',
  'plan_type',
  'primary_domain',
  'public_token',
  'is_published',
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
  'created_at',
  'updated_at',
] as const;

const KEEP_ON_UPDATE = new Set(['id', 'created_at']);
const SAVE_SITE_SQL =
  `INSERT INTO web_sites (${SITE_COLUMNS.join(', ')}) VALUES (${SITE_COLUMNS.map(() => '?').join(', ')}) ` +
  `ON CONFLICT(id) DO UPDATE SET ${SITE_COLUMNS.filter((c) => !KEEP_ON_UPDATE.has(c))
    .map((c) => `${c} = excluded.${c}`)
    .join(', ')}`;

const OBJECT_COLUMNS = ['theme_config', 'booking_config', 'features_json', 'config_json'] as const;
const LIST_COLUMNS = ['sections_json', 'property_ids_json', 'allowed_origins_json'] as const;

const orNull = (v: unknown) => (v === undefined || v === '' ? null : v);
const isSet = (v: unknown) => v === true || (typeof v === 'number' && v !== 0);
const textOr = (v: unknown, fallback: string) => (v === undefined || v === null || v === '' ? fallback : v);

function siteValues(site: Website, now: number): unknown[] {
  const values: Record<(typeof SITE_COLUMNS)[number], unknown> = {
    id: site.id,
    property_id: site.property_id ?? null,
    name: site.name ?? null,
    // an empty sub-domain is none: two such sites must not collide on the unique index
    subdomain: site.subdomain || null,
    template_slug: site.template_slug ?? null,
    plan_type: site.plan_type ?? null,
    primary_domain: orNull(site.primary_domain) ?? null,
    public_token: site.public_token ?? null,
    is_published: isSet(site.is_published) ? 1 : 0,
    theme_config: textOr(site.theme_config, '{}'),
    seo_title: textOr(site.seo_title, ''),
    seo_description: textOr(site.seo_description, ''),
    sections_json: textOr(site.sections_json, '[]'),
    booking_config: textOr(site.booking_config, '{}'),
    property_ids_json: textOr(site.property_ids_json, '[]'),
    allowed_origins_json: textOr(site.allowed_origins_json, '[]'),
    features_json: textOr(site.features_json, '{}'),
    config_json: textOr(site.config_json, '{}'),
    // the slug always follows the sub-domain; a slug of the record is not taken
    slug: site.subdomain || '',
    created_at: site.created_at ?? now,
    updated_at: site.updated_at ?? now,
  };
  return SITE_COLUMNS.map((c) => values[c]);
}

function parseColumn(row: Row, column: string, empty: '{}' | '[]'): unknown {
  const text = row[column];
  if (text === null || text === undefined || text === '') return JSON.parse(empty);
  return JSON.parse(String(text));
}

function loadedSite(row: Row): LoadedWebsite {
  const site: Record<string, unknown> = { ...readSite(row) };
  for (const c of OBJECT_COLUMNS) site[c] = parseColumn(row, c, '{}');
  for (const c of LIST_COLUMNS) site[c] = parseColumn(row, c, '[]');
  for (const c of ['seo_title', 'seo_description', 'slug']) site[c] = row[c] ? String(row[c]) : '';
  return site as LoadedWebsite;
}

/** A media row as readers get it: the image always in data-URL form. */
function readMedia(row: Row): MediaAsset {
  return { ...(row as MediaAsset), data_base64: toDataUrl(row.mime_type, row.data_base64) };
}

const websiteMethods = {
  getMyWebsite,

  async saveWebsite(this: SQLiteStore, site: Website): Promise<void> {
    const params = siteValues(site, Date.now());
    await this.queueWrite('SAVE_WEBSITE', 'web_sites', (conn) => {
      ensureWebSitesSchema(conn);
      conn.run(SAVE_SITE_SQL, params);
    });
    await this.runWriteHook();
  },

  /** With an id the row parsed; without one, the most recently updated site as stored. */
  async loadWebsite(this: SQLiteStore, id?: string | null): Promise<LoadedWebsite | Website | null> {
    if (!id) return this.getMyWebsite();
    const row = (await this.query('SELECT * FROM web_sites WHERE id = ?', [id]))[0];
    return row ? loadedSite(row) : null;
  },

  async getWebsites(this: SQLiteStore): Promise<Website[]> {
    if (!(await this.tableExists('web_sites'))) return [];
    return (await this.query('SELECT * FROM web_sites ORDER BY created_at DESC')).map(readSite);
  },

  async deleteWebsite(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM web_sites WHERE id = ?', [id]);
    await this.runWriteHook();
  },

  async saveMedia(this: SQLiteStore, asset: MediaAsset): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO media_assets (id, site_id, filename, mime_type, size, data_base64, width, height, created_at) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
      [
        asset.id,
        asset.site_id ?? null,
        asset.filename ?? null,
        asset.mime_type ?? null,
        asset.size ?? null,
        toDataUrl(asset.mime_type, asset.data_base64),
        asset.width || null,
        asset.height || null,
        asset.created_at ?? null,
      ],
    );
    await this.runWriteHook();
  },

  async getSiteMedia(this: SQLiteStore, ownerId: string): Promise<MediaAsset[]> {
    const rows = await this.query('SELECT * FROM media_assets WHERE site_id = ? ORDER BY created_at DESC', [
      ownerId,
    ]);
    return rows.map(readMedia);
  },

  async deleteMedia(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM media_assets WHERE id = ?', [id]);
    await this.runWriteHook();
  },

  async getAllMediaAssets(this: SQLiteStore): Promise<MediaAsset[]> {
    if (!(await this.tableExists('media_assets'))) {
      console.warn('⚠️ Tabla omitted: media_assets (no existe)');
      return [];
    }
    return (await this.query('SELECT * FROM media_assets')).map(readMedia);
  },
};

type WebsiteMethods = typeof websiteMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends WebsiteMethods {}
}

/** Adds the site and media methods to every store; the app entry calls it once. */
export function registerWebsiteStore(): void {
  registerStoreMethods('website', websiteMethods);
}
