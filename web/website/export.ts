import { zipSync } from 'fflate';
import type { SQLiteStore } from '../store';
import { WebSpec, describeIssues } from './contract';
import { websiteStore } from './ports';
import type { Website } from './store';

const parsed = (text: unknown, empty: string, column: string): unknown => {
  const value = text === null || text === undefined || text === '' ? empty : String(text);
  try {
    return JSON.parse(value);
  } catch (err) {
    throw new Error(`${column}: ${err instanceof Error ? err.message : String(err)}`);
  }
};

/** A stored site in the single-object form the runtime reads from `webspec.json`, checked. */
export function toWebSpec(site: Website): WebSpec {
  const sections = parsed(site.sections_json, '[]', 'sections_json');
  const spec = {
    name: String(site.name ?? ''),
    seo: { title: String(site.seo_title ?? '') },
    theme_config: parsed(site.theme_config, '{}', 'theme_config'),
    sections: Array.isArray(sections)
      ? sections.map((s: Record<string, unknown> | null) =>
          s && typeof s === 'object' ? { ...s, id: String(s.id ?? ''), type: String(s.type ?? '') } : s,
        )
      : sections,
  };
  const checked = WebSpec.safeParse(spec);
  if (!checked.success) throw new Error(describeIssues(checked.error));
  return spec as WebSpec;
}

/** The ZIP's file name: the site's slug (else its name) kept to [a-z0-9-]. */
export function siteZipName(site: Website): string {
  const base = String(site.subdomain || site.slug || site.name || '')
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9-]+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-|-$/g, '');
  return `${base || 'sitio'}.zip`;
}

export interface SiteZip {
  filename: string;
  bytes: Uint8Array;
}

/** The stored site as a static folder (runtime, fonts, webspec.json) zipped. */
export async function exportSiteZip(siteId: string, store: SQLiteStore = websiteStore()): Promise<SiteZip> {
  try {
    const row = (await store.query('SELECT * FROM web_sites WHERE id = ?', [siteId]))[0] as
      Website | undefined;
    if (!row) throw new Error('el sitio no existe');
    const spec = toWebSpec(row);
    const { runtimeFiles } = await import('./runtime-files');
    const files: Record<string, Uint8Array> = {
      ...runtimeFiles(),
      'webspec.json': new TextEncoder().encode(`${JSON.stringify(spec, null, 2)}\n`),
    };
    return { filename: siteZipName(row), bytes: zipSync(files, { level: 6 }) };
  } catch (err) {
    throw new Error(`No se pudo exportar el sitio: ${err instanceof Error ? err.message : String(err)}`);
  }
}
