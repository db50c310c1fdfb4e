// Addresses the dashboard opens outside the app: fixed https: bases, so stored data never
// chooses the scheme or the host.

const DEFAULT_SITES_BASE = 'https://sitios.varnelo.app';
const DEFAULT_HELP_URL = 'https://ayuda.varnelo.app/';

function httpsOr(setting: unknown, fallback: string, keepPath: boolean): string {
  if (typeof setting !== 'string' || setting === '') return fallback;
  try {
    const url = new URL(setting);
    if (url.protocol !== 'https:' || url.username || url.password) return fallback;
    return keepPath ? url.href : url.origin;
  } catch {
    return fallback;
  }
}

/** Where hosted public sites are served: the build setting when it is https:, else our own. */
export function sitesBase(setting: unknown = import.meta.env.VITE_SITES_BASE_URL): string {
  return httpsOr(setting, DEFAULT_SITES_BASE, false);
}

export function helpUrl(setting: unknown = import.meta.env.VITE_HELP_URL): string {
  return httpsOr(setting, DEFAULT_HELP_URL, true);
}

/** The site's path part: the slug (else the subdomain), trimmed, without leading "/". */
export function siteSlug(site: { slug?: unknown; subdomain?: unknown } | null): string {
  const raw = typeof site?.slug === 'string' && site.slug.trim() ? site.slug : site?.subdomain;
  return typeof raw === 'string' ? raw.trim().replace(/^\/+/, '') : '';
}

/** The public address of a slug, always under the base. */
export function siteAddress(slug: string, base: string = sitesBase()): string {
  return `${base}/${encodeURIComponent(slug)}`;
}
