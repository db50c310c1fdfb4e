// The only addresses a document may put on the page. Documents come from storage and from
// the project's data, so neither a script address nor a page-making data URL gets through.
import { mediaSrc } from '../media';

// control characters and blanks: a browser strips some of them before reading the scheme
const hasControl = (v: string) => [...v].some((c) => c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f);
const unsafe = (v: string) => hasControl(v) || /\s/.test(v);

/** An address a link may carry: "#…", http(s), mailto or tel; else null. */
export function safeHref(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  if (value.startsWith('#')) return hasControl(value) ? null : value;
  if (unsafe(value)) return null;
  return /^(https?:\/\/|mailto:|tel:)/i.test(value) ? value : null;
}

/** An image address: an app path, http(s) or a raster data URL; else null. */
export function safeImageSrc(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  if (value.startsWith('data:')) return mediaSrc({ data_base64: value });
  if (unsafe(value)) return null;
  if (/^https?:\/\//i.test(value)) return value;
  // an app path: no scheme, no host, no climbing out
  if (/^\/?[A-Za-z0-9_-][A-Za-z0-9_./-]*$/.test(value) && !value.split('/').includes('..')) return value;
  return null;
}
