/* Prints figures; asserts nothing about speed. */
import { IDBFactory } from 'fake-indexeddb';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, vi } from 'vitest';
import { SQLiteStore } from '../web/store';
import {
  FileHome,
  FolderHome,
  ProjectFileProvider,
  ProjectManager,
  ProjectPersistence,
  WorkspaceHome,
  WorkspaceManager,
  cliHost,
  memoryKeys,
} from '../web/project/test-helpers';

const line = (text: string) => process.stdout.write(`project ${text}\n`);
const MEDIA_MB = 20;

/** A linked file that is written nowhere. */
class NullFileProvider extends ProjectFileProvider {
  constructor() {
    super({}, new IDBFactory());
  }
  holdTestFile(): void {
    this.fileName = 'bench.varnelo';
    this.fileHandle = {} as FileSystemFileHandle;
  }
  override async canWrite(): Promise<boolean> {
    return true;
  }
  override async saveProjectFile(): Promise<void> {}
}

async function addMedia(store: SQLiteStore): Promise<void> {
  const chunk = `data:application/octet-stream;base64,${'A'.repeat(64 * 1024)}`;
  for (let i = 0; i < MEDIA_MB * 16; i++)
    await store.executeWithParams('INSERT INTO media_assets (id, filename, data_base64) VALUES (?, ?, ?)', [
      `m${i}`,
      `m${i}.bin`,
      chunk,
    ]);
}

type Opener = (pm: ProjectManager) => Promise<void>;

const homes: Array<[string, Opener]> = [
  [
    'workspace',
    async (pm) => {
      const keys = memoryKeys();
      const host = cliHost();
      const workspace = new WorkspaceManager(host, keys);
      const home = new WorkspaceHome(workspace, host, keys);
      pm.registerHome(home);
      const dir = mkdtempSync(join(tmpdir(), 'vn-bench-'));
      await workspace.setupWorkspace(dir);
      await home.open(pm, dir);
    },
  ],
  [
    'folder',
    async (pm) => {
      const keys = memoryKeys();
      const host = cliHost();
      const sync = { syncUp: async () => undefined, syncDown: async () => undefined };
      const home = new FolderHome(host, () => pm, sync, undefined, keys);
      pm.registerHome(home);
      const dir = mkdtempSync(join(tmpdir(), 'vn-bench-'));
      await home.folders.createProject(dir, { name: 'Bench' });
      await home.open(dir);
    },
  ],
  [
    'linked file',
    async (pm) => {
      const provider = new NullFileProvider();
      pm.registerHome(
        new FileHome(
          () => pm,
          provider,
          () => false,
          memoryKeys(),
          3_600_000,
        ),
      );
      await pm.createBlankProject();
      provider.holdTestFile();
      pm.setStorageMode('file');
    },
  ],
  ['library', (pm) => pm.createBlankProject().then(() => undefined)],
];

test('exports per save', async () => {
  for (const [name, open] of homes) {
    const pm = new ProjectManager({
      persistence: new ProjectPersistence(new IDBFactory()),
      autoSaveMs: 3_600_000,
      isDesktop: () => true,
      notifyError: () => undefined,
    });
    await open(pm);
    await addMedia(pm.getStore());
    const exports = vi.spyOn(SQLiteStore.prototype, 'export');
    const t = performance.now();
    await pm.saveProject();
    const ms = performance.now() - t;
    line(
      `exports per save (${name}, ${MEDIA_MB} MB): ${exports.mock.calls.length}; save ${ms.toFixed(0)} ms`,
    );
    exports.mockRestore();
    await pm.closeProject();
  }
});
