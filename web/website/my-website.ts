import type { SQLiteStore } from '../store';
import { readSite, type Website } from './site-row';

/** The most recently updated site, or null when there is none. */
export async function getMyWebsite(this: SQLiteStore): Promise<(Website & { is_published: boolean }) | null> {
  const row = (await this.query('SELECT * FROM web_sites ORDER BY updated_at DESC LIMIT 1'))[0];
  return row ? readSite(row) : null;
}
