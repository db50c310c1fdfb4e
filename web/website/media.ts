// Media rows keep their image as a data URL ("data:<type>;base64,<payload>"). Older rows may
// hold the bare payload; every reader goes through `mediaSrc`, which accepts both.

/** The raster types a public page may show; SVG and anything else could carry script. */
export const RASTER_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/avif'] as const;

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;
const DATA_URL = /^data:([^;,]*)((?:;[^;,]*)*),(.*)$/s;

export interface MediaLike {
  mime_type?: unknown;
  data_base64?: unknown;
}

const isRaster = (type: string) => (RASTER_TYPES as readonly string[]).includes(type);

/** The stored form of an image: a bare payload gains the data-URL header of its type. */
export function toDataUrl(mimeType: unknown, data: unknown): string | null {
  if (typeof data !== 'string' || data === '') return null;
  if (data.startsWith('data:')) return data;
  return `data:${String(mimeType ?? '').trim() || 'application/octet-stream'};base64,${data}`;
}

/**
 * The address an image can be shown at: its data URL, when it is Base64 of a raster type.
 * Null for anything else (SVG, HTML, a broken payload).
 */
export function mediaSrc(asset: MediaLike | null | undefined): string | null {
  const url = toDataUrl(asset?.mime_type, asset?.data_base64);
  if (!url) return null;
  const m = DATA_URL.exec(url);
  if (!m) return null;
  const type = m[1]!.trim().toLowerCase();
  const params = m[2]!
    .toLowerCase()
    .split(';')
    .map((p) => p.trim());
  const payload = m[3]!.replace(/\s+/g, '');
  if (!isRaster(type) || !params.includes('base64') || !payload || !BASE64.test(payload)) return null;
  return `data:${type};base64,${payload}`;
}
