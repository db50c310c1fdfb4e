// What the open project gives out: its full backup, its database file and its JSON exports,
// each as a download.
import { alertAsync, downloadBlob } from '../host';
import { logger, type SQLiteStore } from '../store';
import { buildFullBackupZip, exportStamp, sqliteDownloadName } from './backup';
import { KEYS, type KeyStore } from './browser-keys';
import { buildDataOnlyExportParts, buildStructureOnlyExport } from './json-exchange';
import { LinkedFileError } from './linked-file';

export interface ExportPort {
  readonly keys: KeyStore;
  getStore(): SQLiteStore;
  waitForFileSave(): Promise<void>;
  saveProject(): Promise<void>;
}

/** A download the user may still be looking at: its URL outlives the click by half a minute. */
export function triggerDownload(blob: Blob, filename: string): void {
  downloadBlob(blob, filename, { revokeAfterMs: 30_000 });
  console.log(`[DOWNLOAD] Triggered: ${filename} (${blob.size} bytes)`);
}

/** Revoked once the click has handed the URL to the download. */
function downloadNow(blob: Blob, filename: string): void {
  downloadBlob(blob, filename, { revokeAfterMs: 0 });
}

export function downloadJson(filename: string, value: unknown): void {
  downloadNow(new Blob([JSON.stringify(value, null, 2)], { type: 'application/json' }), filename);
}

/**
 * A save before an export: a linked file that cannot be written does not stop it (the
 * library copy was written, and the badge says the file lags), so its data can still be
 * taken out.
 */
export async function saveKeepingLibraryCopy(port: ExportPort): Promise<void> {
  try {
    await port.saveProject();
  } catch (err) {
    if (!(err instanceof LinkedFileError)) throw err;
  }
}

/**
 * The project's full backup ZIP, after a save. It waits for a running rewrite of the linked
 * file first; it does not download.
 */
export async function exportFullBackup(port: ExportPort): Promise<{ blob: Blob; filename: string }> {
  console.log('[EXPORT:FULL] Beginning export process...');
  await port.waitForFileSave();
  await saveKeepingLibraryCopy(port);
  const { bytes, filename } = await buildFullBackupZip(port.getStore());
  const blob = new Blob([bytes as BlobPart], { type: 'application/zip' });
  console.log(`[EXPORT:FULL] Created blob (${blob.size} bytes). Filename: ${filename}`);
  port.keys.set(KEYS.lastBackupDate, new Date().toISOString());
  return { blob, filename };
}

export async function exportFullBackupBytes(port: ExportPort): Promise<Uint8Array> {
  const { blob } = await exportFullBackup(port);
  return new Uint8Array(await blob.arrayBuffer());
}

export async function downloadSqlite(port: ExportPort): Promise<void> {
  await port.waitForFileSave();
  const bytes = await port.getStore().export();
  downloadNow(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }), sqliteDownloadName());
}

const JSON_EXPORTS: Record<
  'data' | 'structure',
  { file: string; build: (store: SQLiteStore) => Promise<BlobPart[]>; log: string; says: string }
> = {
  data: { file: 'varnelo_data', build: buildDataOnlyExportParts, log: 'Export Data Failed', says: 'datos' },
  structure: {
    file: 'varnelo_structure',
    build: async (store: SQLiteStore) => [JSON.stringify(await buildStructureOnlyExport(store), null, 2)],
    log: 'Export Structure Failed',
    says: 'estructura',
  },
};

/** Downloads the data or the structure as JSON; a failure is told to the user. */
export async function exportJson(store: SQLiteStore, kind: keyof typeof JSON_EXPORTS): Promise<void> {
  const { file, build, log, says } = JSON_EXPORTS[kind];
  try {
    const parts = await build(store);
    downloadNow(new Blob(parts, { type: 'application/json' }), `${file}_${exportStamp()}.json`);
  } catch (err) {
    logger.error(log, err);
    await alertAsync(`Error exportando ${says}: ${err instanceof Error ? err.message : String(err)}`);
  }
}
