// Feed URLs carry the platform's access token in their path or query: logs keep only the
// scheme, the host and the path with its long segments masked.

const LONG_SEGMENT = 12;
const URL_IN_TEXT = /\b[a-z][a-z0-9+.-]*:\/\/[^\s"'<>`]+/gi;

function maskSegment(segment: string): string {
  return segment.length >= LONG_SEGMENT ? `${segment.slice(0, 3)}***` : segment;
}

/** A URL as it may be logged: no query, no fragment, no credentials, long path segments masked. */
export function redactUrl(url: string): string {
  const match = /^([a-z][a-z0-9+.-]*:)(\/\/)?([^/?#]*)([^?#]*)/i.exec(url.trim());
  if (!match) return '[url]';
  const [, scheme, slashes = '', authority, path] = match;
  const host = authority.includes('@') ? authority.slice(authority.lastIndexOf('@') + 1) : authority;
  return `${scheme}${slashes}${host}${path.split('/').map(maskSegment).join('/')}`;
}

/** A text with every URL in it redacted. */
export function redactUrls(text: string): string {
  return text.replace(URL_IN_TEXT, (u) => redactUrl(u));
}

/** A JSON-like value with every URL in its texts redacted. */
export function redactValue(value: unknown, depth = 0): unknown {
  if (typeof value === 'string') return redactUrls(value);
  if (depth > 6 || value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map((v) => redactValue(v, depth + 1));
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value)) out[k] = redactValue(v, depth + 1);
  return out;
}
