// A JSON exchange file parsed whole, and what the page learns of it before its rows: shared
// by the parsing worker and the page's own fallback.

/** What a file holds, known once it is parsed. */
export interface ExchangeFileHead {
  /** Its top-level keys, in the file's order. */
  readonly keys: readonly string[];
  readonly appVersion: unknown;
  readonly schemaVersion: unknown;
  /** The number of elements of each top-level list. */
  readonly lengths: Readonly<Record<string, number>>;
}

export type FileRequest = { source: string | Blob } | { key: string; from: number; count: number };

export type FileReply =
  | { ready: true }
  | { ok: true; head: ExchangeFileHead }
  | { ok: true; rows: unknown[] }
  | { ok: false; message: string };

export const NOT_AN_EXPORT = 'El archivo JSON no contiene un objeto de exportación';

export function parsedFile(text: string): Record<string, unknown> {
  const value: unknown = JSON.parse(text);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error(NOT_AN_EXPORT);
  return value as Record<string, unknown>;
}

export function fileHead(file: Record<string, unknown>): ExchangeFileHead {
  const lengths: Record<string, number> = {};
  for (const [key, value] of Object.entries(file)) if (Array.isArray(value)) lengths[key] = value.length;
  return {
    keys: Object.keys(file),
    appVersion: file.app_version,
    schemaVersion: file.schema_version,
    lengths,
  };
}
