// The row of `web_sites` as the store and the site reads hand it out.
import type { Row } from '../store';

/** A `web_sites` row as stored: JSON columns are texts. */
export interface Website {
  id: string;
  property_id?: string | null;
  name?: string | null;
  subdomain?: string | null;
  template_slug?: string | null;
  plan_type?: string | null;
  primary_domain?: string | null;
  public_token?: string | null;
  is_published?: boolean | number | null;
  theme_config?: string | null;
  seo_title?: string | null;
  seo_description?: string | null;
  sections_json?: string | null;
  booking_config?: string | null;
  property_ids_json?: string | null;
  allowed_origins_json?: string | null;
  features_json?: string | null;
  config_json?: string | null;
  slug?: string | null;
  created_at?: number | null;
  updated_at?: number | null;
  deleted_at?: number | null;
  [column: string]: unknown;
}

/** A site row as listed: `is_published` as a boolean, the JSON columns left as text. */
export function readSite(row: Row): Website & { is_published: boolean } {
  return { ...(row as Website), is_published: row.is_published === 1 || row.is_published === '1' };
}
