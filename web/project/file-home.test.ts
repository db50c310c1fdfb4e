// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FileHome } from './homes';
import { ProjectFileProvider } from './ProjectFileProvider';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { LINKED_FILE_NOT_WRITTEN, LinkedFileError } from './linked-file';
import { SQLiteStore } from '../store';
import { listZipEntries, readZipEntry } from './zip';

/** A linked file held in memory: every rewrite is recorded. */
class MemoryFileProvider extends ProjectFileProvider {
  writes: Uint8Array[] = [];
  /** How writing fails: the permission is not granted, or the write itself is refused. */
  denied: 'permission' | 'write' | null = null;
  constructor() {
    super({}, new IDBFactory());
  }
  holdTestFile(): void {
    this.fileName = 'casa.varnelo';
    this.fileHandle = {} as FileSystemFileHandle;
  }
  override async canWrite(): Promise<boolean> {
    return this.denied !== 'permission';
  }
  override async saveProjectFile(bytes: Uint8Array): Promise<void> {
    if (this.denied === 'write')
      throw Object.assign(new Error('The request is not allowed by the user agent'), {
        name: 'NotAllowedError',
      });
    this.writes.push(bytes);
  }
}

async function bookingsIn(zip: Uint8Array): Promise<number> {
  const { SQLiteStore } = await import('../store');
  const entry = listZipEntries(zip).find((e) => e.name === 'database.sqlite')!;
  const store = new SQLiteStore();
  await store.load(readZipEntry(zip, entry, 1 << 30), { projectId: 'x' });
  return (await store.query('SELECT COUNT(*) AS n FROM bookings'))[0]!.n as number;
}

let pm: ProjectManager;
let provider: DiskFileProvider;
let home: FileHome;
let library: ProjectPersistence;
let told: string[];

beforeEach(async () => {
  localStorage.clear();
  told = [];
  library = new ProjectPersistence(new IDBFactory());
  pm = new ProjectManager({
    persistence: library,
    isDesktop: () => false,
    autoSaveMs: 3_600_000,
    notifyError: (m) => void told.push(m),
  });
  provider = new DiskFileProvider();
  home = new FileHome(
    () => pm,
    provider,
    () => false,
    undefined,
    60_000,
  );
  pm.registerHome(home);
  await pm.createBlankProject();
  provider.holdTestFile();
  pm.setStorageMode('file');
});
afterEach(() => vi.useRealTimers());

describe('linked file through the manager', () => {
  it.each([
    ['switching to another project', () => pm.createBlankProject()],
    ['closing the project', () => pm.closeProject()],
  ])('%s writes a pending rewrite first instead of dropping it', async (_label, leave) => {
    await pm
      .getStore()
      .executeWithParams(
        "INSERT INTO bookings (id, check_in, check_out, status) VALUES ('b1', '2026-01-01', '2026-01-02', 'confirmed')",
      );
    pm.scheduleAutoSaveFile(); // the write hook; the rewrite waits 60 s here
    expect(provider.writes).toHaveLength(0);
    await leave();
    expect(provider.writes).toHaveLength(1);
    expect(await bookingsIn(provider.writes[0]!)).toBe(1);
    expect(pm.getStorageMode()).toBe('idb');
  });

  it('exports wait for a running rewrite and report the file state', async () => {
    pm.scheduleAutoSaveFile();
    expect(pm.getFileSaveState()).toBe('idle');
    expect(pm.getFileDisplayName()).toBe('casa.varnelo');
    const { blob, filename } = await pm.exportFullBackupZip();
    expect(filename).toMatch(/^backup_\d{8}_\d{6}\.varnelo$/);
    expect(blob.size).toBeGreaterThan(0);
  });
});

describe('a linked file that can no longer be written', () => {
  it.each(['permission', 'write'] as const)(
    'is said so (%s refused), stays in error and linked, and the library copy keeps the change',
    async (denied) => {
      await pm.saveProject();
      expect(pm.getFileSaveState()).toBe('saved');
      provider.denied = denied;
      await pm
        .getStore()
        .executeWithParams(
          "INSERT INTO bookings (id, check_in, check_out, status) VALUES ('b1', '2026-01-01', '2026-01-02', 'confirmed')",
        );
      const saving = pm.saveProject();
      await expect(saving).rejects.toBeInstanceOf(LinkedFileError);
      await expect(saving).rejects.toThrow(LINKED_FILE_NOT_WRITTEN);
      expect(pm.getStorageMode()).toBe('file');
      expect(pm.getFileDisplayName()).toBe('casa.varnelo');
      expect(pm.getFileSaveState()).toBe('error');
      expect(pm.getSaveStatus()).toBe('error');
      expect(pm.getSaveError()).toMatch(new RegExp(`^${LINKED_FILE_NOT_WRITTEN}`));
      const record = await library.loadProject(pm.getCurrentProjectId()!);
      const store = new SQLiteStore();
      await store.load(record!.data, { projectId: 'x' });
      expect((await store.query('SELECT id FROM bookings')).map((r) => r.id)).toEqual(['b1']);

      // its data can still be taken out
      expect((await pm.exportFullBackupZip()).blob.size).toBeGreaterThan(0);

      // once it can be written again, the next save writes it and clears the error
      provider.denied = null;
      await pm.saveProject();
      expect(pm.getFileSaveState()).toBe('saved');
      expect(pm.getSaveStatus()).toBe('saved');
      expect(await bookingsIn(provider.writes.at(-1)!)).toBe(1);
    },
  );
});

describe('uploads of a new project', () => {
  it('start only once its database is the open one', async () => {
    const seen: (string | null)[] = [];
    const manager: ProjectManager = new ProjectManager({
      persistence: new ProjectPersistence(new IDBFactory()),
      isDesktop: () => false,
      autoSaveMs: 3_600_000,
      sync: {
        syncUp: async () =>
          void seen.push(manager.getStore().isReady() ? manager.getCurrentProjectId() : null),
        syncDown: async () => undefined,
      },
    });
    await manager.createBlankProject();
    expect(seen).toEqual([manager.getCurrentProjectId()]);
  });
});

/** A linked file on disk: reads give its bytes and time; every write gives it a later time. */
class DiskFileProvider extends MemoryFileProvider {
  file: { bytes: Uint8Array; lastModified: number } = { bytes: new Uint8Array(), lastModified: 1_000 };
  writePermission: 'granted' | 'prompt' = 'granted';
  override supportsFileSystemAccess(): boolean {
    return true;
  }
  override async restoreLastHandle(): Promise<boolean> {
    this.holdTestFile();
    return true;
  }
  /** Reading is always allowed; writing as `permission` says. */
  override async queryPermission(mode: 'read' | 'readwrite' = 'read'): Promise<'granted' | 'prompt'> {
    return mode === 'read' || this.writePermission === 'granted' ? 'granted' : 'prompt';
  }
  override async saveProjectFile(bytes: Uint8Array): Promise<void> {
    await super.saveProjectFile(bytes);
    this.file = { bytes, lastModified: this.file.lastModified + 1_000 };
  }
  override async openFileLastModified(): Promise<number> {
    return this.file.lastModified;
  }
  override async readOpenProjectFile() {
    return { ...this.file, name: 'casa.varnelo' };
  }
}

describe('reopening a linked file', () => {
  const addBooking = (id: string) =>
    pm
      .getStore()
      .executeWithParams(
        `INSERT INTO bookings (id, check_in, check_out, status) VALUES ('${id}', '2026-01-01', '2026-01-02', 'confirmed')`,
      );
  const bookings = async () =>
    (await pm.getStore().query('SELECT id FROM bookings ORDER BY id')).map((r) => r.id);
  const libraryTime = async () => (await library.loadProject(pm.getCurrentProjectId()!))?.lastModified;

  // The file's project, as a first open makes it (its id comes from the file).
  beforeEach(async () => {
    await pm.saveProject();
    expect(await home.openRemembered()).toBe(true);
    expect(pm.getCurrentProjectId()).toMatch(/^proj_file_/);
  });

  it('writes nothing at all when nothing changed, however often it is reopened', async () => {
    await addBooking('b1');
    await pm.saveProject();
    const writes = provider.writes.length;
    const before = await libraryTime();
    for (let i = 0; i < 3; i++) {
      expect(await home.openRemembered()).toBe(true);
      expect(home.writer.hasPending()).toBe(false);
    }
    expect(provider.writes).toHaveLength(writes);
    expect(await libraryTime()).toBe(before);
    expect(await bookings()).toEqual(['b1']);
  });

  it.each([
    ['an older copy put in its place opens as the file and is never overwritten', 'older'],
    ['a copy changed elsewhere opens as the file', 'newer'],
  ] as const)('%s', async (_label, when) => {
    await pm.saveProject();
    const empty = provider.file;
    await addBooking('b1');
    await pm.saveProject();
    // the copy with no booking goes back in the file's place
    provider.file = {
      bytes: empty.bytes,
      lastModified: when === 'older' ? empty.lastModified - 500 : Date.now() + 10_000,
    };
    const writes = provider.writes.length;
    expect(await home.openRemembered()).toBe(true);
    expect(await bookings()).toEqual([]);
    expect(home.writer.hasPending()).toBe(false);
    expect(provider.writes).toHaveLength(writes);
  });

  it('changes the file missed are opened from the library and written to the file', async () => {
    await pm.saveProject();
    provider.denied = 'write';
    await addBooking('b1');
    await expect(pm.saveProject()).rejects.toBeInstanceOf(LinkedFileError);
    provider.denied = null;
    expect(await home.openRemembered()).toBe(true);
    expect(await bookings()).toEqual(['b1']);
    expect(home.writer.hasPending()).toBe(true);
  });

  it('a file that cannot be written is said so right after opening', async () => {
    await pm.saveProject();
    provider.writePermission = 'prompt';
    told.length = 0;
    expect(await home.openRemembered()).toBe(true);
    expect(pm.getFileSaveState()).toBe('error');
    expect(pm.getSaveError()).toMatch(new RegExp(`^${LINKED_FILE_NOT_WRITTEN}`));
  });
});
