// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { SQLiteStore } from '../store';
import { buildFullBackupZip } from './backup';
import { buildDataOnlyExport } from './json-exchange';
import { FileHome, FolderHome, WorkspaceHome } from './homes';
import { memoryKeys, type KeyStore } from './browser-keys';
import { cliHost, type RecordingHost } from './host-cli.test-support';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { seededStore } from './test-fixtures';
import { WorkspaceManager } from './WorkspaceManager';

let host: RecordingHost;
let keys: KeyStore;
let dir: string;
let pm: ProjectManager;
let workspace: WorkspaceManager;
let workspaceHome: WorkspaceHome;
let folderHome: FolderHome;
let uploads: string[];

beforeEach(() => {
  localStorage.clear();
  host = cliHost();
  keys = memoryKeys();
  dir = mkdtempSync(join(tmpdir(), 'vn-homes-'));
  uploads = [];
  const sync = {
    syncUp: async () => void uploads.push('up'),
    syncDown: async () => undefined,
  };
  pm = new ProjectManager({
    persistence: new ProjectPersistence(new IDBFactory()),
    sync,
    isDesktop: () => true,
    autoSaveMs: 3_600_000,
  });
  workspace = new WorkspaceManager(host, keys);
  workspaceHome = new WorkspaceHome(workspace, host, keys);
  folderHome = new FolderHome(host, () => pm, sync, undefined, keys);
  pm.registerHome(workspaceHome);
  pm.registerHome(folderHome);
  pm.registerHome(new FileHome(() => pm));
});

const asFile = (bytes: Uint8Array, name: string) => ({ name, arrayBuffer: async () => bytes.slice().buffer });
const diskDb = () => readFileSync(join(dir, 'database.sqlite'));
const propertyNames = async (store: SQLiteStore) =>
  (await store.query('SELECT name FROM properties ORDER BY id')).map((r) => r.name);

async function openSeededWorkspace(): Promise<void> {
  await workspace.setupWorkspace(dir);
  const store = await seededStore('workspace');
  await workspace.saveCurrentWorkspace(await store.export());
  await workspaceHome.open(pm, dir);
}

describe('desktop homes with the real host commands', () => {
  it('start-up opens the remembered workspace, and a save writes it there', async () => {
    expect(pm.remembersProject()).toBe(false);
    await workspace.setupWorkspace(dir);
    expect(pm.remembersProject()).toBe(true);
    await pm.initialize();
    expect(pm.getCurrentHome()).toBe('workspace');
    expect(pm.getCurrentProjectId()).toMatch(/^ws_/);
    await pm.getStore().executeWithParams("UPDATE properties SET name = 'Editada'");
    await pm.saveProject();
    const check = new SQLiteStore();
    await check.load(new Uint8Array(diskDb()), { projectId: 'x' });
    expect(await propertyNames(check)).toEqual(['Editada']);
  });

  // Writing tens of megabytes into IndexedDB takes seconds: a save answers once the home on disk
  // holds the project, and the library copy is still written before a close ends.
  it.each([
    {
      home: 'workspace',
      copyName: /^Workspace /,
      open: async (manager: ProjectManager) => {
        manager.registerHome(new WorkspaceHome(workspace, host, keys));
        await workspace.setupWorkspace(dir);
        await manager.initialize();
        return () => readFileSync(join(dir, 'database.sqlite'));
      },
    },
    {
      home: 'folder',
      copyName: /^A$/,
      open: async (manager: ProjectManager) => {
        const sync = { syncUp: async () => undefined, syncDown: async () => undefined };
        const home = new FolderHome(host, () => manager, sync, undefined, keys);
        manager.registerHome(home);
        const a = join(dir, 'a');
        await home.folders.createProject(a, { name: 'A' });
        await home.open(a);
        return () => readFileSync(join(a, 'db.sqlite'));
      },
    },
  ])(
    'a $home save answers before its library copy is written; closing waits for the copy',
    async ({ home, copyName, open }) => {
      const persistence = new ProjectPersistence(new IDBFactory());
      pm = new ProjectManager({
        persistence,
        sync: { syncUp: async () => undefined, syncDown: async () => undefined },
        isDesktop: () => true,
        autoSaveMs: 3_600_000,
      });
      const onDisk = await open(pm);
      expect(pm.getCurrentHome()).toBe(home);
      let release!: () => void;
      const held = new Promise<void>((resolve) => (release = resolve));
      const copies: string[] = [];
      const write = persistence.saveProject.bind(persistence);
      persistence.saveProject = async (...args) => {
        await held;
        copies.push(args[1]);
        return write(...args);
      };
      await pm.getStore().executeWithParams("UPDATE properties SET name = 'Editada'");
      await pm.saveProject();
      const check = new SQLiteStore();
      await check.load(new Uint8Array(onDisk()), { projectId: 'x' });
      expect(await propertyNames(check)).toEqual(['Editada']);
      expect(copies).toEqual([]);

      let closed = false;
      const closing = pm.closeProject().then(() => (closed = true));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(closed).toBe(false);
      release();
      await closing;
      expect(copies.length).toBeGreaterThan(0);
      expect(copies.every((name) => copyName.test(name))).toBe(true);
    },
  );

  it('bookings a workspace kept under its folder id are listed after the reopen and after a data round trip', async () => {
    await workspace.setupWorkspace(dir);
    await pm.initialize();
    const folderId = pm.getCurrentProjectId()!;
    const store = pm.getStore();
    expect(store.getProjectScopeId()).not.toBe(folderId);
    // as the booking form stamped them before: under the project manager's id
    await store.executeWithParams(
      `INSERT INTO bookings (id, property_id, check_in, check_out, status, project_id) VALUES
        ('b-old', 'prop_default', '2026-05-01', '2026-05-03', 'confirmed', ?)`,
      [folderId],
    );
    await store.saveBooking({
      id: 'b-new',
      property_id: 'prop_default',
      check_in: '2026-06-01',
      check_out: '2026-06-02',
    });
    await pm.saveProject();
    const listed = async () => (await pm.getStore().getBookings()).map((b) => b.id).sort();

    await workspaceHome.open(pm, dir);
    expect(await listed()).toEqual(['b-new', 'b-old']);

    // a data file written before the fix carries the folder id on its rows
    const file = await buildDataOnlyExport(pm.getStore());
    for (const row of file.bookings as Record<string, unknown>[]) row.project_id = folderId;
    const result = await pm.importProjectDataOnly(JSON.stringify(file));
    expect(result.success).toBe(true);
    expect(await listed()).toEqual(['b-new', 'b-old']);
    expect((await pm.getStore().query('SELECT COUNT(*) AS n FROM bookings'))[0].n).toBe(2);
  });

  it('a library project never overwrites the workspace that is still remembered', async () => {
    await openSeededWorkspace();
    const before = diskDb();
    host.calls.length = 0;
    await pm.createBlankProject();
    await pm.saveProject();
    expect(pm.getCurrentHome()).toBeNull();
    expect(diskDb().equals(before)).toBe(true);
    expect(host.calls).not.toContain('save_workspace');
  });

  it('a full-backup restore becomes a library project; the next save does not undo it nor touch the workspace', async () => {
    await openSeededWorkspace();
    const before = diskDb();
    const other = await seededStore('other');
    await other.executeWithParams("UPDATE properties SET name = 'Del backup'");
    const { bytes } = await buildFullBackupZip(other);
    await pm.importFullBackupZip(asFile(bytes, 'b.varnelo'));
    expect(pm.getCurrentProjectId()).toMatch(/^proj_restored_/);
    await pm.saveProject();
    expect(await propertyNames(pm.getStore())).toContain('Del backup');
    expect(diskDb().equals(before)).toBe(true);
  });

  it('a failed restore brings back the previous database, identity and home', async () => {
    await openSeededWorkspace();
    const id = pm.getCurrentProjectId();
    // a backup whose database is damaged past its header, in a readable ZIP
    const db = await (await seededStore('x')).export();
    const { writeStoredZip } = await import('./zip');
    const damaged = db.slice();
    for (let i = 4096 * 3 + 8; i < 4096 * 3 + 40; i++) damaged[i] = 0xff;
    const bad = writeStoredZip([['database.sqlite', damaged]]);
    const progress: string[] = [];
    await expect(pm.importFullBackupZip(asFile(bad, 'bad.zip'), (t) => progress.push(t))).rejects.toThrow(
      /La base de datos del backup es inválida o está corrupta\. Detalles: /,
    );
    expect(progress.at(-1)).toMatch(/^ERROR: /);
    expect(pm.getCurrentProjectId()).toBe(id);
    expect(pm.getCurrentHome()).toBe('workspace');
    expect(await propertyNames(pm.getStore())).toContain('Casa Ñandú');
  });

  it('a workspace reset loads the new empty database, so the next save keeps the reset', async () => {
    await openSeededWorkspace();
    await workspaceHome.reset(pm);
    expect(await propertyNames(pm.getStore())).toEqual(['Propiedad principal']);
    await pm.saveProject();
    const check = new SQLiteStore();
    await check.load(new Uint8Array(diskDb()), { projectId: 'x' });
    expect(await propertyNames(check)).toEqual(['Propiedad principal']);
    expect((await workspace.listBackups()).some((n) => n.startsWith('autobackup_before_reset_'))).toBe(true);
  });

  it('a workspace restore of a local backup opens it; external restores keep a safety backup', async () => {
    await openSeededWorkspace();
    const { filename } = await workspace.createBackup();
    await pm.getStore().executeWithParams('DELETE FROM bookings');
    await pm.saveProject();
    await workspaceHome.load(pm, await workspace.restoreBackup(filename));
    expect((await pm.getStore().query('SELECT id FROM bookings')).length).toBe(1);
    const names = await workspace.listBackups();
    expect(names.some((n) => n.startsWith('autobackup_before_restore_'))).toBe(true);
  });

  it('a restore right after a change saves it into the safety copy, and nothing writes the old database back', async () => {
    workspace.setReplaceGuard(() => pm.prepareForReplace(workspaceHome.name));
    await openSeededWorkspace();
    const before = await propertyNames(pm.getStore());
    const { filename } = await workspace.createBackup();
    await pm.getStore().executeWithParams("UPDATE properties SET name = 'Sin guardar'");

    const restored = await workspace.restoreBackup(filename);
    const safety = (await workspace.listBackups()).find((n) => n.startsWith('autobackup_before_restore_'))!;
    const safetyDb = execFileSync('unzip', ['-p', join(dir, 'backups', safety), 'database.sqlite']);
    const inSafety = new SQLiteStore();
    await inSafety.load(new Uint8Array(safetyDb), { projectId: 'x' });
    expect(await propertyNames(inSafety)).toEqual(['Sin guardar']);

    // until the restored database is open, saves of the old one are refused, not written
    await expect(pm.saveProject()).rejects.toThrow(/restaurada/);
    expect(diskDb().equals(Buffer.from(restored))).toBe(true);
    await workspaceHome.load(pm, restored);
    expect(await propertyNames(pm.getStore())).toEqual(before);
    await pm.saveProject();
    const check = new SQLiteStore();
    await check.load(new Uint8Array(diskDb()), { projectId: 'x' });
    expect(await propertyNames(check)).toEqual(before);
  });

  it('a damaged workspace database is reported at start-up and kept', async () => {
    await workspace.setupWorkspace(dir);
    writeFileSync(
      join(dir, 'database.sqlite'),
      'SQLite format 3\u0000 then garbage that is no database at all '.repeat(40),
    );
    const before = diskDb();
    host.calls.length = 0;
    await pm.initialize();
    expect(pm.isProjectLoaded()).toBe(false);
    await expect(workspaceHome.open(pm, dir)).rejects.toThrow();
    expect(diskDb().equals(before)).toBe(true);
    expect(host.calls).not.toContain('save_workspace');
  });

  it('a project folder: saves go to the folder it was opened from; closing saves before it uploads', async () => {
    const a = join(dir, 'a');
    const b = join(dir, 'b');
    await folderHome.folders.createProject(b, { name: 'B' });
    await folderHome.open(a).catch(() => undefined); // not a project folder: nothing changes
    await folderHome.folders.createProject(a, { name: 'A' });
    await folderHome.open(a);
    expect(pm.getCurrentHome()).toBe('folder');
    const bBefore = readFileSync(join(b, 'db.sqlite'));
    await pm.getStore().executeWithParams("UPDATE properties SET name = 'A editada'");
    keys.set('vn_last_project_path', b); // remembered path changed elsewhere: saves still go to a
    uploads.length = 0;
    await pm.closeProject();
    expect(readFileSync(join(b, 'db.sqlite')).equals(bBefore)).toBe(true);
    const check = new SQLiteStore();
    await check.load(new Uint8Array(readFileSync(join(a, 'db.sqlite'))), { projectId: 'x' });
    expect(await propertyNames(check)).toEqual(['A editada']);
    expect(uploads).toEqual(['up']);
  });
});
