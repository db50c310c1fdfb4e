import { SQLiteStore, registerStoreMethods, type Row } from '../store';

/** A row of `web_sites`, `is_published` as a boolean. */
export interface WebSite {
  id: string;
  name?: string | null;
  subdomain?: string | null;
  slug?: string | null;
  status?: string | null;
  is_published: boolean;
  updated_at?: number | null;
  [column: string]: unknown;
}

const readSite = (row: Row): WebSite => ({ ...row, is_published: Number(row.is_published) === 1 }) as WebSite;

const websiteMethods = {
  /** The site edited last, or null when there is none (or no table yet). */
  async getMyWebsite(this: SQLiteStore): Promise<WebSite | null> {
    let rows: Row[];
    try {
      rows = await this.query('SELECT * FROM web_sites ORDER BY updated_at DESC LIMIT 1');
    } catch (err) {
      if (/no such table/i.test(String(err))) return null;
      throw err;
    }
    return rows[0] ? readSite(rows[0]) : null;
  },
};

type WebsiteMethods = typeof websiteMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends WebsiteMethods {}
}

/** Adds the website methods to every store; the app entry calls it once. */
export function registerWebsiteStore(): void {
  registerStoreMethods('website', websiteMethods);
}
