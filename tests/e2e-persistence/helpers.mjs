/* global window, indexedDB, document */
// Page-side helpers of the persistence tests. Everything here uses the browser's own APIs
// (OPFS, IndexedDB, the SQLite engine the boot page loads); the app exposes no test hooks.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SHOTS = process.env.RESULTS_DIR
  ? join(process.env.RESULTS_DIR, 'e2e-persistence-screens')
  : join(tmpdir(), 'varnelo-e2e-persistence-screens');
mkdirSync(SHOTS, { recursive: true });

/**
 * Answers the File System Access pickers with real file handles from the origin-private file
 * system: `window.__pick = { open: name | 'abort', save: name | 'abort' }`.
 */
export const PICKER_SCRIPT = () => {
  const abort = () => Object.assign(new Error('The user aborted a request.'), { name: 'AbortError' });
  const root = () => navigator.storage.getDirectory();
  window.showOpenFilePicker = async () => {
    const name = window.__pick?.open;
    if (!name || name === 'abort') throw abort();
    return [await (await root()).getFileHandle(name)];
  };
  window.showSaveFilePicker = async (options) => {
    const name = window.__pick?.save ?? options?.suggestedName;
    if (!name || name === 'abort') throw abort();
    return (await root()).getFileHandle(name, { create: true });
  };
};

/** Runs `check` until it stops throwing and answers its value; past `timeout` ms, its last failure. */
export async function eventually(check, timeout = 120_000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (err) {
      if (Date.now() > end) throw err;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

/** Writes bytes (a plain array) to an OPFS file. */
export async function writeOpfs(page, name, bytes) {
  await page.evaluate(
    async ([n, data]) => {
      const dir = await navigator.storage.getDirectory();
      const handle = await dir.getFileHandle(n, { create: true });
      const w = await handle.createWritable();
      await w.write(new Uint8Array(data));
      await w.close();
    },
    [name, [...bytes]],
  );
}

/** Bytes of an OPFS file, or null. */
export async function readOpfs(page, name) {
  const data = await page.evaluate(async (n) => {
    try {
      const dir = await navigator.storage.getDirectory();
      const file = await (await dir.getFileHandle(n)).getFile();
      return [...new Uint8Array(await file.arrayBuffer())];
    } catch {
      return null;
    }
  }, name);
  return data ? Uint8Array.from(data) : null;
}

/**
 * The library record of a project (data as a plain array), or null; `stored` tells how the
 * record held its database ('blob', or 'bytes' as pages before the Blob wrote it). The bytes
 * cross from the page as Base64, much faster than a list of numbers for a large database.
 */
export async function libraryRecord(page, id) {
  const record = await page.evaluate(
    (key) =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open('VarneloPersistence');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains('projects')) return resolve(null);
          const get = db.transaction('projects').objectStore('projects').get(key);
          get.onsuccess = async () => {
            const r = get.result;
            db.close();
            if (!r) return resolve(null);
            const blob = r.data instanceof Blob;
            const bytes = new Uint8Array(blob ? await r.data.arrayBuffer() : r.data);
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000)
              text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            resolve({ ...r, data: btoa(text), stored: blob ? 'blob' : 'bytes' });
          };
          get.onerror = () => reject(get.error);
        };
      }),
    id,
  );
  return record && { ...record, data: [...Buffer.from(record.data, 'base64')] };
}

/**
 * Puts a record into the library as `libraryRecord` gave it (its data any bytes): its database
 * a Blob as the app stores it, or inline bytes where `stored` is 'bytes' (as pages before the
 * Blob wrote it).
 */
export async function putLibraryRecord(page, { data, ...record }) {
  await page.evaluate(
    ({ stored, ...r }) =>
      new Promise((resolve, reject) => {
        const text = atob(r.data);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
        const req = indexedDB.open('VarneloPersistence');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const db = req.result;
          const tx = db.transaction('projects', 'readwrite');
          tx.objectStore('projects').put({ ...r, data: stored === 'bytes' ? bytes : new Blob([bytes]) });
          tx.oncomplete = () => (db.close(), resolve());
          tx.onerror = () => reject(tx.error);
        };
      }),
    { ...record, data: Buffer.from(data).toString('base64') },
  );
}

/** Runs one query on database bytes with the page's SQLite engine. */
export async function queryBytes(page, bytes, sql) {
  return page.evaluate(
    async ([data, q]) => {
      const SQL = await window.initSqlJs({
        locateFile: (f) => new URL(`vendor/sqljs/${f}`, document.baseURI).href,
      });
      const db = new SQL.Database(new Uint8Array(data));
      try {
        const res = db.exec(q)[0];
        return res ? res.values : [];
      } finally {
        db.close();
      }
    },
    [[...bytes], sql],
  );
}

/** The database entry of a stored ZIP (our own archives), found by name. */
export function zipEntry(zip, wanted) {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  let eocd = zip.length - 22;
  while (eocd >= 0 && view.getUint32(eocd, true) !== 0x06054b50) eocd--;
  let p = view.getUint32(eocd + 16, true);
  const count = view.getUint16(eocd + 10, true);
  for (let i = 0; i < count; i++) {
    const size = view.getUint32(p + 20, true);
    const nameLen = view.getUint16(p + 28, true);
    const extra = view.getUint16(p + 30, true);
    const comment = view.getUint16(p + 32, true);
    const local = view.getUint32(p + 42, true);
    const name = new TextDecoder().decode(zip.subarray(p + 46, p + 46 + nameLen));
    if (name === wanted) {
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      return zip.subarray(start, start + size);
    }
    p += 46 + nameLen + extra + comment;
  }
  return null;
}

export async function sha16(name) {
  const { createHash } = await import('node:crypto');
  return `proj_file_${createHash('sha256').update(name, 'utf8').digest('hex').slice(0, 16)}`;
}
