// The full backup ZIP: the database plus readable copies of connections, properties,
// settings and sites, and the media files. Also the content of a linked project file.
import {
  APP_VERSION,
  CREDENTIAL_FIELDS,
  DB_SCHEMA_VERSION,
  isSqliteBytes,
  type Row,
  type SQLiteStore,
} from '../store';
import { isZipBytes, readNamedEntry, writeStoredZip, NOT_A_ZIP, type NamedEntry } from './zip';
import type { ZipEntryReply, ZipEntryRequest } from './zip.worker';

/** Largest database a backup may hold when read back (no decompression bomb). */
export const MAX_DATABASE_BYTES = 1024 * 1024 * 1024;

export interface BackupMetadata {
  app: 'Varnelo';
  version: string;
  schema_version: number;
  exported_at: string;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** backup_YYYYMMDD_HHMMSS.varnelo from the local clock. */
export function backupFileName(now: Date = new Date()): string {
  const date = `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
  return `backup_${date}_${time}.varnelo`;
}

/** "YYYY-MM-DDTHH-MM-SS" of the UTC time, for the JSON export names. */
export function exportStamp(now: Date = new Date()): string {
  return now.toISOString().slice(0, 19).replace(/[:.]/g, '-');
}

export function sqliteDownloadName(now: Date = new Date()): string {
  return `varnelo-${now.toISOString().slice(0, 10)}.sqlite`;
}

const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));

function withoutCredentials(row: Row): Row {
  const copy: Row = { ...row };
  for (const field of CREDENTIAL_FIELDS) delete copy[field];
  return copy;
}

type MaybeFamily = {
  getProperties?: () => Promise<unknown[]>;
  getAllApartments?: () => Promise<unknown[]>;
};

async function readProperties(store: SQLiteStore): Promise<unknown[]> {
  const family = store as unknown as MaybeFamily;
  if (typeof family.getProperties === 'function') return family.getProperties.call(store);
  return store.query('SELECT * FROM properties');
}

async function readApartments(store: SQLiteStore): Promise<unknown[]> {
  const family = store as unknown as MaybeFamily;
  if (typeof family.getAllApartments === 'function') return family.getAllApartments.call(store);
  return store.query('SELECT * FROM apartments');
}

function parseMaybeJson(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return value;
  }
}

/**
 * A media file name as a bare ZIP entry name: no path separators, no "..", no NUL or other
 * control characters; empty or clashing names get a unique form.
 */
export function safeMediaName(raw: unknown, id: unknown, taken: Set<string>): string {
  let name = typeof raw === 'string' ? raw : '';
  // eslint-disable-next-line no-control-regex
  name = name.replace(/[\u0000-\u001f\u007f/\\]/g, '_').replace(/\.{2,}/g, '.');
  name = name
    .replace(/^[.\s]+/, '')
    .trim()
    .slice(0, 180);
  if (!name)
    name = `asset_${typeof id === 'string' || typeof id === 'number' ? String(id).replace(/[^A-Za-z0-9_-]/g, '_') : 'media'}`;
  let candidate = name;
  for (let n = 2; taken.has(candidate.toLowerCase()); n++) {
    const dot = name.lastIndexOf('.');
    candidate = dot > 0 ? `${name.slice(0, dot)}_${n}${name.slice(dot)}` : `${name}_${n}`;
  }
  taken.add(candidate.toLowerCase());
  return candidate;
}

function decodeDataUrl(text: string): Uint8Array | null {
  const comma = text.indexOf(',');
  const payload = (comma >= 0 ? text.slice(comma + 1) : text).replace(/\s+/g, '');
  try {
    const binary = atob(payload);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

export interface FullBackup {
  bytes: Uint8Array;
  filename: string;
}

/**
 * Builds the archive from the store as it stands (the caller saves first). The readable
 * copies are best effort: a failed read leaves out the entries not yet added.
 */
/** `exported`: the store's database already exported by the caller (one export per save). */
export async function buildFullBackupZip(
  store: SQLiteStore,
  now: Date = new Date(),
  exported?: Uint8Array,
): Promise<FullBackup> {
  const database = exported ?? (await store.export());
  const metadata: BackupMetadata = {
    app: 'Varnelo',
    version: APP_VERSION,
    schema_version: DB_SCHEMA_VERSION,
    exported_at: now.toISOString(),
  };
  const entries: Array<[string, Uint8Array]> = [
    ['database.sqlite', database],
    ['metadata.json', json(metadata)],
  ];

  try {
    const connections = (await store.query('SELECT * FROM channel_connections')).map((c) => ({
      ...c,
      enabled: c.enabled === null || c.enabled === undefined ? true : Number(c.enabled) !== 0,
      force_direct: Number(c.force_direct ?? 0) !== 0,
    }));
    entries.push(['connections.json', json(connections)]);
    const [properties, apartments] = await Promise.all([readProperties(store), readApartments(store)]);
    entries.push(['mappings.json', json({ properties, apartments })]);
    const [settings, userSettings] = await Promise.all([
      store.query('SELECT * FROM settings'),
      store.query('SELECT * FROM user_settings'),
    ]);
    entries.push(['settings.json', json({ settings, user_settings: userSettings.map(withoutCredentials) })]);
    const sites = await store.query(
      'SELECT id, name, subdomain, sections_json, theme_config FROM web_sites ORDER BY COALESCE(updated_at, created_at, 0) DESC',
    );
    entries.push([
      'webspec.json',
      json(
        sites.map((s) => ({
          id: s.id,
          name: s.name,
          subdomain: s.subdomain,
          sections: parseMaybeJson(s.sections_json),
          theme: s.theme_config,
        })),
      ),
    ]);
  } catch {
    // the database entry is what a restore needs; the readable copies are extras
  }

  try {
    const assets = await store.query(
      'SELECT id, filename, data_base64 FROM media_assets WHERE data_base64 IS NOT NULL',
    );
    const media: Array<[string, Uint8Array]> = [['media/', new Uint8Array(0)]];
    const taken = new Set<string>();
    for (const asset of assets) {
      const data = typeof asset.data_base64 === 'string' ? decodeDataUrl(asset.data_base64) : null;
      if (!data) continue;
      media.push([`media/${safeMediaName(asset.filename, asset.id, taken)}`, data]);
    }
    entries.push(...media);
  } catch (err) {
    if (/no such table/i.test(String((err as Error)?.message ?? err))) {
      console.debug('[Backup] media_assets table not found, skipping media export.');
    }
  }

  return { bytes: writeStoredZip(entries, now), filename: backupFileName(now) };
}

export const RESTORE_MISSING_DB = "El archivo no contiene 'database.sqlite'. ¿Es un backup .varnelo válido?";
export const RESTORE_SHORT_DB = "'database.sqlite' está vacío o incompleto.";
export const RESTORE_NOT_SQLITE =
  "'database.sqlite' no parece un archivo SQLite válido (backup corrupto o formato incorrecto).";

export interface ExtractMessages {
  missing: string;
  short?: string;
  notSqlite: string;
  /** Entry names tried, in order. */
  names?: readonly string[];
}

const RESTORE_MESSAGES: ExtractMessages = {
  missing: RESTORE_MISSING_DB,
  short: RESTORE_SHORT_DB,
  notSqlite: RESTORE_NOT_SQLITE,
};

export const ZIP_READ_FAILED = 'No se pudo leer el archivo ZIP: ';

/**
 * The first of `names` that the archive holds, read in a worker where the page can start one
 * (a large or hostile archive then never freezes the page), in place elsewhere. A worker that
 * cannot start at all falls back to reading in place: the caps hold there too.
 */
export async function readZipEntryOffThread(
  zip: Uint8Array,
  names: readonly string[],
  cap: number,
): Promise<NamedEntry | null> {
  if (typeof Worker !== 'function') return readNamedEntry(zip, names, cap);
  let worker: Worker;
  try {
    worker = new Worker(new URL('./zip.worker.ts', import.meta.url), { type: 'module' });
  } catch (err) {
    console.warn('[ZIP] no worker, reading in the page:', err);
    return readNamedEntry(zip, names, cap);
  }
  let started = false;
  const reply = await new Promise<ZipEntryReply | 'not-started'>((resolve) => {
    worker.onmessage = (event: MessageEvent<ZipEntryReply>) => {
      if ('ready' in event.data) started = true;
      else resolve(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      resolve(started ? { ok: false, message: ZIP_READ_FAILED + (event.message || 'error') } : 'not-started');
    };
    worker.onmessageerror = () => resolve({ ok: false, message: `${ZIP_READ_FAILED}respuesta ilegible` });
    worker.postMessage({ zip, names, cap } satisfies ZipEntryRequest);
  }).finally(() => worker.terminate());
  if (reply === 'not-started') {
    console.warn('[ZIP] the worker did not start, reading in the page');
    return readNamedEntry(zip, names, cap);
  }
  if ('ready' in reply) throw new Error(`${ZIP_READ_FAILED}respuesta inesperada`);
  if (!reply.ok) throw new Error(reply.message);
  return reply.entry;
}

/** The database entry of a backup ZIP, capped and header-checked. */
export async function extractBackupDatabase(
  zip: Uint8Array,
  messages: ExtractMessages = RESTORE_MESSAGES,
): Promise<Uint8Array> {
  if (!isZipBytes(zip)) throw new Error(NOT_A_ZIP);
  const entry = await readZipEntryOffThread(
    zip,
    messages.names ?? ['database.sqlite', 'db.sqlite'],
    MAX_DATABASE_BYTES,
  );
  if (!entry) throw new Error(messages.missing);
  const bytes = entry.bytes;
  if (bytes.length < 16 && messages.short) throw new Error(messages.short);
  if (!isSqliteBytes(bytes)) throw new Error(messages.notSqlite);
  return bytes;
}

export type FileKind = 'zip' | 'sqlite' | 'other';

/** What a file is by its first bytes. */
export function fileKind(bytes: Uint8Array): FileKind {
  if (isZipBytes(bytes)) return 'zip';
  if (isSqliteBytes(bytes)) return 'sqlite';
  return 'other';
}
