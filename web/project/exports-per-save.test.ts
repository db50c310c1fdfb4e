// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SQLiteStore } from '../store';
import { FileHome, FolderHome, WorkspaceHome } from './homes';
import { memoryKeys } from './browser-keys';
import { cliHost } from './host-cli.test-support';
import { ProjectFileProvider } from './ProjectFileProvider';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { WorkspaceManager } from './WorkspaceManager';

vi.setConfig({ testTimeout: 30_000 });

/** A linked file held in memory. */
class MemoryFileProvider extends ProjectFileProvider {
  writes = 0;
  constructor() {
    super({}, new IDBFactory());
  }
  holdTestFile(): void {
    this.fileName = 'casa.varnelo';
    this.fileHandle = {} as FileSystemFileHandle;
  }
  override async canWrite(): Promise<boolean> {
    return true;
  }
  override async saveProjectFile(): Promise<void> {
    this.writes++;
  }
}

let pm: ProjectManager;
let library: ProjectPersistence;

beforeEach(() => {
  localStorage.clear();
  library = new ProjectPersistence(new IDBFactory());
  pm = new ProjectManager({ persistence: library, autoSaveMs: 3_600_000, isDesktop: () => true });
});
afterEach(() => vi.restoreAllMocks());

/** Database exports and library writes of one save of the open project, after a change. */
async function countOneSave(): Promise<{ exports: number; libraryWrites: number }> {
  await pm.getStore().executeWithParams("UPDATE properties SET name = 'Editada'");
  const exports = vi.spyOn(SQLiteStore.prototype, 'export');
  const libraryWrites = vi.spyOn(library, 'saveProject');
  await pm.saveProject();
  return { exports: exports.mock.calls.length, libraryWrites: libraryWrites.mock.calls.length };
}

describe('a save exports the database once', () => {
  it.each([
    [
      'workspace',
      async () => {
        const keys = memoryKeys();
        const host = cliHost();
        const workspace = new WorkspaceManager(host, keys);
        const home = new WorkspaceHome(workspace, host, keys);
        pm.registerHome(home);
        const dir = mkdtempSync(join(tmpdir(), 'vn-exports-'));
        await workspace.setupWorkspace(dir);
        await home.open(pm, dir);
      },
    ],
    [
      'folder',
      async () => {
        const keys = memoryKeys();
        const host = cliHost();
        const sync = { syncUp: async () => undefined, syncDown: async () => undefined };
        const home = new FolderHome(host, () => pm, sync, undefined, keys);
        pm.registerHome(home);
        const dir = mkdtempSync(join(tmpdir(), 'vn-exports-'));
        await home.folders.createProject(dir, { name: 'A' });
        await home.open(dir);
      },
    ],
    [
      'linked file',
      async () => {
        const provider = new MemoryFileProvider();
        pm.registerHome(
          new FileHome(
            () => pm,
            provider,
            () => false,
            memoryKeys(),
            60_000,
          ),
        );
        await pm.createBlankProject();
        provider.holdTestFile();
        pm.setStorageMode('file');
      },
    ],
    ['library', () => pm.createBlankProject().then(() => undefined)],
  ])('%s', async (_home, open) => {
    await open();
    const counts = await countOneSave();
    expect(counts).toEqual({ exports: 1, libraryWrites: 1 });
  });
});
