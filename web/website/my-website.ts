import type { Row, SQLiteStore } from '../store';
import type { Website } from './store';

/** A site row as listed: `is_published` as a boolean, the JSON columns left as text. */
export function readSite(row: Row): Website & { is_published: boolean } {
  return { ...(row as Website), is_published: row.is_published === 1 || row.is_published === '1' };
}

/** The most recently updated site, or null when there is none. */
export async function getMyWebsite(this: SQLiteStore): Promise<(Website & { is_published: boolean }) | null> {
  const row = (await this.query('SELECT * FROM web_sites ORDER BY updated_at DESC LIMIT 1'))[0];
  return row ? readSite(row) : null;
}
