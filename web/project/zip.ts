// ZIP archives of the web application: written with stored entries (fflate), read by our
// own central-directory reader. Sizes declared in an outside archive are checked against the
// cap before anything is inflated, and never trusted while it inflates.
import { Inflate, zipSync, type Zippable } from 'fflate';

export type ZipEntries = ReadonlyArray<readonly [name: string, data: Uint8Array]>;

/** One archive with stored (uncompressed) entries, in the given order. */
export function writeStoredZip(entries: ZipEntries, mtime: Date = new Date()): Uint8Array {
  const files: Zippable = {};
  for (const [name, data] of entries) {
    if (name in files) throw new Error(`Entrada ZIP repetida: ${name}`);
    files[name] = data;
  }
  return zipSync(files, { level: 0, mtime });
}

export interface ZipEntryInfo {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  crc: number;
  localOffset: number;
}

export const NOT_A_ZIP = 'El archivo no es un ZIP válido.';
export const CORRUPT_ZIP = 'El archivo ZIP está dañado.';

const u16 = (b: Uint8Array, o: number) => b[o]! | (b[o + 1]! << 8);
const u32 = (b: Uint8Array, o: number) =>
  (b[o]! | (b[o + 1]! << 8) | (b[o + 2]! << 16) | (b[o + 3]! << 24)) >>> 0;

export function isZipBytes(bytes: Uint8Array): boolean {
  return (
    bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04
  );
}

/** The central directory of an archive (entries in stored order). */
export function listZipEntries(bytes: Uint8Array): ZipEntryInfo[] {
  let eocd = -1;
  const stop = Math.max(0, bytes.length - 22 - 0xffff);
  for (let i = bytes.length - 22; i >= stop; i--) {
    if (u32(bytes, i) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) throw new Error(NOT_A_ZIP);
  const count = u16(bytes, eocd + 10);
  let p = u32(bytes, eocd + 16);
  const entries: ZipEntryInfo[] = [];
  const decoder = new TextDecoder();
  for (let n = 0; n < count; n++) {
    if (p + 46 > bytes.length || u32(bytes, p) !== 0x02014b50) throw new Error(CORRUPT_ZIP);
    const nameLen = u16(bytes, p + 28);
    const extraLen = u16(bytes, p + 30);
    const commentLen = u16(bytes, p + 32);
    if (p + 46 + nameLen > bytes.length) throw new Error(CORRUPT_ZIP);
    entries.push({
      method: u16(bytes, p + 10),
      crc: u32(bytes, p + 16),
      compressedSize: u32(bytes, p + 20),
      size: u32(bytes, p + 24),
      name: decoder.decode(bytes.subarray(p + 46, p + 46 + nameLen)),
      localOffset: u32(bytes, p + 42),
    });
    p += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

export class ZipEntryTooLargeError extends Error {
  constructor(name: string, cap: number) {
    super(`La entrada '${name}' del ZIP supera el tamaño máximo admitido (${Math.round(cap / 1048576)} MB).`);
    this.name = 'ZipEntryTooLargeError';
  }
}

/** An entry that inflates past the size its directory declares: damaged or made to exhaust memory. */
export const entryOverrunMessage = (name: string) =>
  `El archivo ZIP está dañado: la entrada '${name}' ocupa más de lo que declara.`;

// Deflate of a real database stays far below this ratio: an entry declaring more is made to
// exhaust memory. Small entries pass whatever their ratio: they cost nothing.
export const MAX_INFLATE_RATIO = 100;
const RATIO_FLOOR = 16 * 1024 * 1024;
// The entry, its copy into the database engine and the engine's own pages are held at once.
const COPIES_HELD = 3;
const GIB = 1024 * 1024 * 1024;

const megabytes = (bytes: number) =>
  `${(bytes / 1048576).toLocaleString('es-ES', { maximumFractionDigits: 1 })} MB`;

/** An entry refused before it is inflated: absurdly compressed, or too large for this device. */
export class ZipEntryRefusedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ZipEntryRefusedError';
  }
}

/** The device's memory as the browser tells it (Chromium, rounded down, at most 8 GiB). */
function deviceMemory(): number | undefined {
  const gib = (globalThis.navigator as { deviceMemory?: number } | undefined)?.deviceMemory;
  return typeof gib === 'number' && gib > 0 ? gib * GIB : undefined;
}

/** Refuses, before anything is inflated, an entry no real database would be. */
export function checkInflatable(entry: ZipEntryInfo, memory: number | undefined = deviceMemory()): void {
  if (entry.method === 8 && entry.size > RATIO_FLOOR && entry.size > entry.compressedSize * MAX_INFLATE_RATIO)
    throw new ZipEntryRefusedError(
      `La copia no se ha restaurado: la entrada '${entry.name}' se expandiría de ${megabytes(entry.compressedSize)} ` +
        `a ${megabytes(entry.size)}, algo que ninguna base de datos real hace. El archivo está dañado o manipulado; ` +
        'no se ha cambiado nada.',
    );
  if (memory !== undefined && entry.size * COPIES_HELD > memory)
    throw new ZipEntryRefusedError(
      `La copia no se ha restaurado: la entrada '${entry.name}' ocupa ${megabytes(entry.size)} y no cabe en la ` +
        `memoria de este equipo (${megabytes(memory)}). No se ha cambiado nada.`,
    );
}

// Input per inflate step: deflate expands at most ~1032:1, so one step never produces more
// than ~17 MB before the running count is looked at again.
const INFLATE_CHUNK = 1 << 14;

/**
 * The bytes of one entry. An entry declared larger than `cap`, or one no real database would
 * be, is refused before anything is inflated, and inflating stops as soon as it passes the
 * declared size.
 */
export function readZipEntry(bytes: Uint8Array, entry: ZipEntryInfo, cap: number): Uint8Array {
  if (entry.size > cap) throw new ZipEntryTooLargeError(entry.name, cap);
  checkInflatable(entry);
  const p = entry.localOffset;
  if (p + 30 > bytes.length || u32(bytes, p) !== 0x04034b50) throw new Error(CORRUPT_ZIP);
  // without a data descriptor the local header repeats the sizes: both must agree
  if (
    (u16(bytes, p + 6) & 8) === 0 &&
    (u32(bytes, p + 18) !== entry.compressedSize || u32(bytes, p + 22) !== entry.size)
  )
    throw new Error(CORRUPT_ZIP);
  const start = p + 30 + u16(bytes, p + 26) + u16(bytes, p + 28);
  const end = start + entry.compressedSize;
  if (end > bytes.length) throw new Error(CORRUPT_ZIP);
  const raw = bytes.subarray(start, end);
  let out: Uint8Array;
  if (entry.method === 0) {
    if (raw.length !== entry.size) throw new Error(CORRUPT_ZIP);
    out = raw.slice();
  } else if (entry.method === 8) {
    out = inflateDeclared(raw, entry);
  } else {
    throw new Error(`La entrada '${entry.name}' usa una compresión no admitida.`);
  }
  if (crc32(out) !== entry.crc) throw new Error(CORRUPT_ZIP);
  return out;
}

class EntryOverrun extends Error {}

/** Inflates into a buffer of the declared size; one byte more ends it. */
function inflateDeclared(raw: Uint8Array, entry: ZipEntryInfo): Uint8Array {
  let out: Uint8Array;
  try {
    out = new Uint8Array(entry.size);
  } catch {
    throw new Error(`No hay memoria suficiente para leer la entrada '${entry.name}' del ZIP.`);
  }
  let total = 0;
  const inflater = new Inflate((chunk) => {
    if (total + chunk.length > out.length) throw new EntryOverrun();
    out.set(chunk, total);
    total += chunk.length;
  });
  try {
    for (let i = 0; i < raw.length; i += INFLATE_CHUNK) {
      inflater.push(raw.subarray(i, i + INFLATE_CHUNK), i + INFLATE_CHUNK >= raw.length);
    }
    if (raw.length === 0) inflater.push(new Uint8Array(0), true);
  } catch (err) {
    if (err instanceof EntryOverrun) throw new Error(entryOverrunMessage(entry.name));
    throw new Error(CORRUPT_ZIP);
  }
  if (total !== out.length) throw new Error(CORRUPT_ZIP);
  return out;
}

let crcTable: Uint32Array | null = null;

export function crc32(data: Uint8Array): number {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (let i = 0; i < data.length; i++) c = crcTable[(c ^ data[i]!) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** The first entry among `names` (in that preference order) that the archive holds. */
export function findEntry(entries: readonly ZipEntryInfo[], names: readonly string[]): ZipEntryInfo | null {
  for (const name of names) {
    const hit = entries.find((e) => e.name === name);
    if (hit) return hit;
  }
  return null;
}

export interface NamedEntry {
  name: string;
  bytes: Uint8Array;
}

/** The first of `names` that the archive holds, read as `readZipEntry` does; null when none. */
export function readNamedEntry(zip: Uint8Array, names: readonly string[], cap: number): NamedEntry | null {
  const entry = findEntry(listZipEntries(zip), names);
  return entry ? { name: entry.name, bytes: readZipEntry(zip, entry, cap) } : null;
}
