import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { constants, deflateRawSync } from 'node:zlib';
import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { SQLiteStore } from '../store';
import { openStore, bytesFromSql } from '../store/test-helpers';
import {
  backupFileName,
  buildFullBackupZip,
  extractBackupDatabase,
  fileKind,
  RESTORE_MISSING_DB,
  RESTORE_NOT_SQLITE,
  RESTORE_SHORT_DB,
} from './backup';
import { checkImportedSqlite, DAMAGED_SQLITE } from './sqlite-check';
import { dumpAll, seededStore } from './test-fixtures';
import {
  checkInflatable,
  CORRUPT_ZIP,
  crc32,
  entryOverrunMessage,
  listZipEntries,
  readZipEntry,
  ZipEntryRefusedError,
  ZipEntryTooLargeError,
  NOT_A_ZIP,
} from './zip';

const text = (b: Uint8Array) => new TextDecoder().decode(b);

describe('full backup ZIP', () => {
  it('holds stored entries in order, readable by unzip, without credentials, with safe media names', async () => {
    const store = await seededStore();
    await store.executeWithParams("UPDATE user_settings SET smtp_pass = 'enc:secret', webdav_user = 'ana'");
    const now = new Date(2026, 1, 25, 7, 30, 39);
    const { bytes, filename } = await buildFullBackupZip(store, now);
    expect(filename).toBe('backup_20260225_073039.varnelo');

    const entries = listZipEntries(bytes);
    expect(entries.map((e) => e.name)).toEqual([
      'database.sqlite',
      'metadata.json',
      'connections.json',
      'mappings.json',
      'settings.json',
      'webspec.json',
      'media/',
      'media/_._etc_passwd',
      'media/foto.png',
      'media/foto_2.png',
    ]);
    expect(entries.every((e) => e.method === 0)).toBe(true);
    for (const e of entries) expect(e.name.slice(6)).not.toMatch(/[/\\\0]|\.\./);

    const metadata = JSON.parse(text(readZipEntry(bytes, entries[1]!, 1e6)));
    expect(Object.keys(metadata)).toEqual(['app', 'version', 'schema_version', 'exported_at']);
    expect(metadata).toMatchObject({ app: 'Varnelo', schema_version: 2, exported_at: now.toISOString() });
    const connections = JSON.parse(text(readZipEntry(bytes, entries[2]!, 1e6)));
    expect(connections[0]).toMatchObject({ id: 'cc_1', enabled: true, force_direct: false });
    const settings = text(readZipEntry(bytes, entries[4]!, 1e6));
    expect(settings).not.toContain('smtp_pass');
    expect(settings).toContain('"webdav_user": "ana"');
    const webspec = JSON.parse(text(readZipEntry(bytes, entries[5]!, 1e6)));
    expect(webspec[0]).toEqual({
      id: 'ws_1',
      name: 'Web',
      subdomain: 'casa',
      sections: [{ type: 'hero' }],
      theme: '{"color":"#123"}',
    });
    expect(text(readZipEntry(bytes, entries[7]!, 1e6))).toBe('hola');

    // An outside tool reads the same archive and writes the media nowhere but media/.
    const dir = mkdtempSync(join(tmpdir(), 'vn-zip-'));
    writeFileSync(join(dir, 'b.varnelo'), bytes);
    const listing = execFileSync('unzip', ['-Z1', join(dir, 'b.varnelo')], { encoding: 'utf8' });
    expect(listing.trim().split('\n')).toHaveLength(10);
    execFileSync('unzip', ['-tq', join(dir, 'b.varnelo')]);
  });

  it('restores to the same database', async () => {
    const store = await seededStore();
    const { bytes } = await buildFullBackupZip(store);
    const db = await checkImportedSqlite(await extractBackupDatabase(bytes));
    const restored = new SQLiteStore();
    await restored.load(db, { projectId: 'p1' });
    expect(await dumpAll(restored)).toEqual(await dumpAll(store));
  });

  it('leaves out media when the table is missing, keeping database and metadata', async () => {
    const store = await openStore();
    await store.executeWithParams('DROP TABLE media_assets');
    const names = listZipEntries((await buildFullBackupZip(store)).bytes).map((e) => e.name);
    expect(names).toContain('database.sqlite');
    expect(names).toContain('metadata.json');
    expect(names.some((n) => n.startsWith('media'))).toBe(false);
  });

  it('local-clock file names have two digits per field', () => {
    expect(backupFileName(new Date(2026, 0, 2, 3, 4, 5))).toBe('backup_20260102_030405.varnelo');
  });
});

const MIB = 1024 * 1024;

/** Raw deflate of `mib` MiB of zeros, made of independent 1 MiB blocks (about 1 KB each). */
function zerosDeflate(mib: number): Uint8Array {
  const block = deflateRawSync(new Uint8Array(MIB), { level: 9, finishFlush: constants.Z_FULL_FLUSH });
  const out = new Uint8Array(block.length * mib + 2);
  for (let i = 0; i < mib; i++) out.set(block, i * block.length);
  out.set([0x03, 0x00], block.length * mib); // an empty final block
  return out;
}

/** A one-entry ZIP of deflated `data` that declares `size` and `crc`, in both headers. */
function forgedZip(name: string, data: Uint8Array, size: number, crc = 0): Uint8Array {
  const nameBytes = new TextEncoder().encode(name);
  const local = 30 + nameBytes.length;
  const central = 46 + nameBytes.length;
  const zip = new Uint8Array(local + data.length + central + 22);
  const v = new DataView(zip.buffer);
  const common = (o: number) => {
    v.setUint16(o, 20, true); // version needed
    v.setUint16(o + 4, 8, true); // deflate
    v.setUint32(o + 10, crc, true);
    v.setUint32(o + 14, data.length, true);
    v.setUint32(o + 18, size, true);
    v.setUint16(o + 22, nameBytes.length, true);
  };
  v.setUint32(0, 0x04034b50, true);
  common(4);
  zip.set(nameBytes, 30);
  zip.set(data, local);
  const cd = local + data.length;
  v.setUint32(cd, 0x02014b50, true);
  v.setUint16(cd + 4, 20, true);
  common(cd + 6);
  zip.set(nameBytes, cd + 46);
  const end = cd + central;
  v.setUint32(end, 0x06054b50, true);
  v.setUint16(end + 8, 1, true);
  v.setUint16(end + 10, 1, true);
  v.setUint32(end + 12, central, true);
  v.setUint32(end + 16, cd, true);
  return zip;
}

describe('reading backups from outside', () => {
  const sqlite = async () => bytesFromSql('CREATE TABLE t(x); INSERT INTO t VALUES (1);');

  it.each([
    ['db.sqlite instead of database.sqlite', async () => zipSync({ 'db.sqlite': await sqlite() }), null],
    ['no database entry', async () => zipSync({ 'notes.txt': new Uint8Array([1]) }), RESTORE_MISSING_DB],
    ['a 10-byte database', async () => zipSync({ 'database.sqlite': new Uint8Array(10) }), RESTORE_SHORT_DB],
    [
      'another header',
      async () => zipSync({ 'database.sqlite': new Uint8Array(64).fill(65) }),
      RESTORE_NOT_SQLITE,
    ],
    ['a plain SQLite file', sqlite, NOT_A_ZIP],
  ])('%s', async (_label, make, error) => {
    const zip = await make();
    if (error) await expect(extractBackupDatabase(zip)).rejects.toThrow(error);
    else expect(fileKind(await extractBackupDatabase(zip))).toBe('sqlite');
  });

  it.each([
    // 1.5 MB of deflate that inflates to 1.5 GiB, declared as 4 KiB (the old reader inflated
    // up to its 1 GiB cap before it refused, and restored anything under the cap)
    [
      'declared 4 KiB, inflates to 1.5 GiB',
      () => zerosDeflate(1536),
      4096,
      entryOverrunMessage('database.sqlite'),
    ],
    [
      'declared 1 MiB, inflates to 64 MiB',
      () => zerosDeflate(64),
      MIB,
      entryOverrunMessage('database.sqlite'),
    ],
    // 1 MB that declares its true 1 GiB: refused by its ratio before anything is inflated
    [
      'declared 1 GiB from 1 MB',
      () => zerosDeflate(1024),
      1024 * MIB,
      /se expandiría de 1(,\d)? MB a 1\.?024 MB/,
    ],
    // refused on the declaration alone: the data is no deflate stream at all
    ['declared over the cap', () => new Uint8Array(64).fill(7), 2 * 1024 * MIB, ZipEntryTooLargeError],
    [
      'declared larger than it inflates',
      () => zerosDeflate(1),
      2 * MIB,
      CORRUPT_ZIP,
      crc32(new Uint8Array(MIB)),
    ],
  ])('a deflated entry %s is refused', async (_label, data, declared, error, crc?: number) => {
    const zip = forgedZip('database.sqlite', data(), declared, crc);
    await expect(extractBackupDatabase(zip)).rejects.toThrow(error);
  });

  it.each([
    ['deflated 150:1, past the small sizes', { size: 300 * MIB, compressedSize: 2 * MIB }, 8192 * MIB, true],
    ['deflated 150:1, small', { size: 15 * MIB, compressedSize: 0.1 * MIB }, 8192 * MIB, false],
    [
      'stored, whatever its size',
      { size: 300 * MIB, compressedSize: 300 * MIB, method: 0 },
      8192 * MIB,
      false,
    ],
    ['a real database, 4:1', { size: 300 * MIB, compressedSize: 75 * MIB }, 8192 * MIB, false],
    ['too large for the device', { size: 400 * MIB, compressedSize: 100 * MIB }, 1024 * MIB, true],
    ['no word from the device', { size: 400 * MIB, compressedSize: 100 * MIB }, undefined, false],
  ])('an entry %s: refused before inflating %s', (_label, sizes, memory, refused) => {
    const entry = { name: 'database.sqlite', method: 8, crc: 0, localOffset: 0, ...sizes };
    const check = () => checkInflatable(entry, memory);
    if (refused) expect(check).toThrow(ZipEntryRefusedError);
    else expect(check).not.toThrow();
  });

  it('reads a deflated entry of the size it declares, and checks the local header against the directory', async () => {
    const db = await sqlite();
    const padded = new Uint8Array(4 * MIB);
    padded.set(db);
    const zip = zipSync({ 'database.sqlite': padded }, { level: 9 });
    expect(listZipEntries(zip)[0]!.compressedSize).toBeLessThan(20_000);
    expect(Buffer.from(await extractBackupDatabase(zip)).equals(padded)).toBe(true);

    const forged = zip.slice();
    new DataView(forged.buffer).setUint32(22, 4096, true); // local size only
    expect(() => readZipEntry(forged, listZipEntries(forged)[0]!, 8 * MIB)).toThrow(CORRUPT_ZIP);
  });

  it('refuses a damaged archive', async () => {
    const zip = zipSync({ 'database.sqlite': await sqlite() }, { level: 0 });
    zip[60] = zip[60]! ^ 0xff;
    await expect(extractBackupDatabase(zip)).rejects.toThrow(/dañado/);
  });
});

describe('imported SQLite files', () => {
  it('drops foreign triggers so they never run during the open', async () => {
    const bytes = await bytesFromSql(
      'CREATE TABLE bookings(id TEXT PRIMARY KEY); CREATE TABLE log(x); CREATE TRIGGER "evil""t" AFTER UPDATE ON bookings BEGIN INSERT INTO log VALUES (\'ran\'); END;',
    );
    const checked = await checkImportedSqlite(bytes);
    const store = new SQLiteStore();
    await store.load(checked, { projectId: 'p1' });
    expect(await store.query("SELECT name FROM sqlite_master WHERE type = 'trigger'")).toEqual([]);
  });

  it('refuses a database that fails the integrity check', async () => {
    const store = await seededStore();
    const bytes = await store.export();
    // damage a b-tree page beyond the header
    const page = 4096 * 3;
    for (let i = page + 8; i < page + 40; i++) bytes[i] = 0xff;
    await expect(checkImportedSqlite(bytes)).rejects.toThrow(DAMAGED_SQLITE);
  });
});
