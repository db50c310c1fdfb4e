import { execFileSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';

// Every call runs the real host command in a process of its own.
import { SQLiteStore } from '../store';
import { bytesFromSql } from '../store/test-helpers';
import { buildFullBackupZip } from './backup';
import { memoryKeys, type KeyStore } from './browser-keys';
import { cliHost, type RecordingHost } from './host-cli.test-support';
import { seededStore } from './test-fixtures';
import { REFUSE_SAVE, WorkspaceManager } from './WorkspaceManager';

let host: RecordingHost;
let keys: KeyStore;
let wm: WorkspaceManager;
let dir: string;

beforeEach(() => {
  host = cliHost();
  keys = memoryKeys();
  wm = new WorkspaceManager(host, keys);
  dir = mkdtempSync(join(tmpdir(), 'vn-ws-'));
});

async function propertiesOf(bytes: Uint8Array) {
  const store = new SQLiteStore();
  await store.load(bytes, { projectId: 'workspace' });
  return store.query('SELECT id, name FROM properties ORDER BY id');
}

describe('workspace manager over the real host commands', () => {
  it('sets up a new folder with a database holding only the default property, then opens it', async () => {
    const opened = await wm.setupWorkspace(dir);
    expect(keys.get('vn_workspace_path')).toBe(dir);
    expect(readdirSync(dir).sort()).toEqual(['backups', 'database.sqlite', 'media', 'workspace.json']);
    expect(await propertiesOf(opened.dbBytes)).toEqual([{ id: 'prop_default', name: 'Propiedad principal' }]);
    expect(wm.describe(opened.workspaceJson, dir)).toMatchObject({ id: expect.stringMatching(/^ws_/) });
  });

  it('setting up a folder that holds a workspace opens it and writes nothing', async () => {
    await wm.setupWorkspace(dir);
    const before = readFileSync(join(dir, 'database.sqlite'));
    host.calls.length = 0;
    await new WorkspaceManager(host, memoryKeys()).setupWorkspace(dir);
    expect(host.calls).toEqual(['setup_workspace', 'open_workspace']);
    expect(readFileSync(join(dir, 'database.sqlite')).equals(before)).toBe(true);
  });

  it.each([
    [
      'a database that is no SQLite',
      () => writeFileSync(join(dir, 'database.sqlite'), 'not a database at all, really'),
    ],
    ['a folder where the database should be', () => mkdirSync(join(dir, 'database.sqlite'))],
  ])('a workspace with %s is reported and kept', async (_label, damage) => {
    damage();
    const snapshot = () =>
      existsSync(join(dir, 'database.sqlite', '.'))
        ? 'dir'
        : readFileSync(join(dir, 'database.sqlite'), 'utf8');
    const before = snapshot();
    await expect(wm.setupWorkspace(dir)).rejects.toThrow(/database\.sqlite/);
    await expect(wm.openWorkspace(dir)).rejects.toThrow(/database\.sqlite/);
    expect(snapshot()).toBe(before);
    expect(host.calls).not.toContain('save_workspace');
  });

  it('an open asked ahead is the next open of its folder, once, and of no other folder', async () => {
    await wm.setupWorkspace(dir);
    const empty = mkdtempSync(join(tmpdir(), 'vn-ws-'));
    host.calls.length = 0;
    const early = new WorkspaceManager(host, memoryKeys());
    early.readAhead(dir);
    const opened = await early.openWorkspace(dir);
    expect(host.calls).toEqual(['open_workspace']);
    expect(await propertiesOf(opened.dbBytes)).toEqual([{ id: 'prop_default', name: 'Propiedad principal' }]);
    await early.openWorkspace(dir);
    expect(host.calls).toHaveLength(2);
    // Asked ahead for another folder: this open asks for its own.
    early.readAhead(empty);
    expect((await early.openWorkspace(dir)).path).toBe(dir);
    expect(host.calls).toHaveLength(4);
    // A failed answer is the open's failure, as if it had asked itself.
    const asked = await early.openWorkspace(empty).catch((err: unknown) => err);
    expect(asked).toBeInstanceOf(Error);
    early.readAhead(empty);
    await expect(early.openWorkspace(empty)).rejects.toEqual(asked);
    expect(host.calls).toHaveLength(6);
    rmSync(empty, { recursive: true, force: true });
  });

  it('saves, backs up, lists, restores (with the host safety backup) and resets', async () => {
    await wm.setupWorkspace(dir);
    const store = await seededStore('workspace');
    const seeded = await store.export();
    await wm.saveCurrentWorkspace(seeded);
    expect(readFileSync(join(dir, 'database.sqlite')).equals(Buffer.from(seeded))).toBe(true);

    const { filename } = await wm.createBackup();
    expect(filename).toMatch(/^backup_\d{8}_\d{6}\.varnelo$/);
    expect(await wm.listBackups()).toEqual([filename]);
    expect(keys.get('varnelo_last_backup_date')).toBeTruthy();
    expect(execFileSync('unzip', ['-Z1', join(dir, 'backups', filename)], { encoding: 'utf8' })).toContain(
      'database.sqlite',
    );

    const reset = await wm.resetWorkspace();
    expect(await propertiesOf(reset)).toEqual([{ id: 'prop_default', name: 'Propiedad principal' }]);
    expect(readFileSync(join(dir, 'database.sqlite')).equals(Buffer.from(reset))).toBe(true);
    expect((await wm.listBackups()).some((n) => n.startsWith('autobackup_before_reset_'))).toBe(true);

    const restored = await wm.restoreBackup(filename);
    expect(Buffer.from(restored).equals(Buffer.from(seeded))).toBe(true);
    expect((await wm.listBackups()).some((n) => n.startsWith('autobackup_before_restore_'))).toBe(true);
    expect(keys.get('varnelo_last_restore_date')).toBeTruthy();
  });

  it('external restores keep a safety backup of the database they replace', async () => {
    await wm.setupWorkspace(dir);
    const original = readFileSync(join(dir, 'database.sqlite'));
    const store = await seededStore('workspace');
    const { bytes } = await buildFullBackupZip(store);
    const imported = await wm.importExternalBackupZip(new Blob([bytes as BlobPart]));
    expect(readFileSync(join(dir, 'database.sqlite')).equals(Buffer.from(imported))).toBe(true);
    const backups = await wm.listBackups();
    expect(backups).toHaveLength(1);

    // the safety copy holds the database as it was before
    const back = await wm.restoreBackup(backups[0]!);
    expect(Buffer.from(back).equals(original)).toBe(true);

    const plain = await bytesFromSql('CREATE TABLE t(x);');
    await wm.importSqliteFile(plain);
    expect((await wm.listBackups()).length).toBeGreaterThanOrEqual(3);

    const onlyDb = zipSync({ 'db.sqlite': plain });
    expect(Buffer.from(await wm.importExternalBackupZip(onlyDb)).equals(Buffer.from(plain))).toBe(true);
    await expect(wm.importExternalBackupZip(zipSync({ 'x.txt': new Uint8Array(1) }))).rejects.toThrow(
      "El archivo no contiene 'database.sqlite'.",
    );
  });

  it('a backup whose entry lies about its size is refused in the words of the file picker, with no safety copy', async () => {
    await wm.setupWorkspace(dir);
    const db = await bytesFromSql(`CREATE TABLE t(x); INSERT INTO t VALUES ('${'x'.repeat(20000)}');`);
    // deflated, then the declared size (local header and central directory) set below the real one
    const zip = zipSync({ 'database.sqlite': db }, { level: 6 });
    const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
    let central = zip.length - 4;
    while (view.getUint32(central, true) !== 0x02014b50) central--;
    view.setUint32(22, 4096, true);
    view.setUint32(central + 24, 4096, true);
    writeFileSync(join(dir, 'backups', 'lies.zip'), zip);
    const before = readFileSync(join(dir, 'database.sqlite'));

    const vault = await wm.restoreBackup('lies.zip').catch((e: unknown) => e as Error);
    const picker = await wm.importExternalBackupZip(zip).catch((e: unknown) => e as Error);
    expect(vault).toBeInstanceOf(Error);
    expect((vault as Error).message).toBe(
      "El archivo ZIP está dañado: la entrada 'database.sqlite' ocupa más de lo que declara.",
    );
    expect((vault as Error).message).toBe((picker as Error).message);
    expect(readFileSync(join(dir, 'database.sqlite')).equals(before)).toBe(true);
    expect(readdirSync(join(dir, 'backups'))).toEqual(['lies.zip']);
  });

  it('host failures read as Spanish sentences with the cause, also a safety backup that failed', async () => {
    await wm.setupWorkspace(dir);
    await expect(wm.restoreBackup('backup_20990101_000000.varnelo')).rejects.toThrow(
      'No se pudo restaurar la copia de seguridad. Causa: el archivo de la copia ya no está en la carpeta de copias.',
    );
    // a file where the backups folder should be: no safety copy, so nothing is replaced
    const before = readFileSync(join(dir, 'database.sqlite'));
    rmSync(join(dir, 'backups'), { recursive: true });
    writeFileSync(join(dir, 'backups'), 'not a folder');
    await expect(wm.importSqliteFile(await bytesFromSql('CREATE TABLE t(x);'))).rejects.toThrow(
      /^No se restauró: la copia de seguridad previa falló\. \S/,
    );
    expect(readFileSync(join(dir, 'database.sqlite')).equals(before)).toBe(true);

    const held = new WorkspaceManager(
      { isDesktop: () => true, invoke: () => Promise.reject('Workspace is already open in another window') },
      memoryKeys(),
    );
    await expect(held.openWorkspace(dir)).rejects.toThrow(
      'Este espacio de trabajo ya está abierto en otra ventana de Varnelo.',
    );
  });

  it.each([
    ['15 bytes', new Uint8Array(15)],
    ['16 bytes of another header', new TextEncoder().encode('SQLite format 4\u0000')],
  ])('refuses to send %s without calling the host', async (_label, bytes) => {
    await expect(wm.saveWorkspace(dir, bytes)).rejects.toThrow(REFUSE_SAVE);
    expect(host.calls).toEqual([]);
  });

  it('without a remembered path: lists nothing and calls nothing; display names', async () => {
    expect(await wm.listBackups()).toEqual([]);
    await expect(wm.createBackup()).rejects.toThrow('No hay workspace seleccionado');
    expect(host.calls).toEqual([]);
    expect(wm.getWorkspaceDisplayName()).toBe('Workspace');
    wm.setWorkspacePath('D:\\Datos\\Alquileres\\');
    expect(wm.getWorkspaceDisplayName()).toBe('Alquileres');
    const outside = new WorkspaceManager(
      { isDesktop: () => false, invoke: () => Promise.reject('x') },
      memoryKeys(),
    );
    await expect(outside.openWorkspace(dir)).rejects.toThrow(/escritorio/);
  });
});
