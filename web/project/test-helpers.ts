// The project room's test kit: what tests and benchmark runs outside the room drive the
// managers and homes with.
import { IDBFactory } from 'fake-indexeddb';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { FileHome, FolderHome, WorkspaceHome } from './homes';
import { memoryKeys } from './browser-keys';
import { cliHost } from './host-cli.test-support';
import { ProjectFileProvider } from './ProjectFileProvider';
import type { ProjectLibrary, ProjectManager } from './ProjectManager';
import type { StoredProject } from './ProjectPersistence';
import { WorkspaceManager } from './WorkspaceManager';

export { FileHome, FolderHome, WorkspaceHome } from './homes';
export { memoryKeys } from './browser-keys';
export { cliHost } from './host-cli.test-support';
export { ProjectFileProvider } from './ProjectFileProvider';
export { ProjectManager } from './ProjectManager';
export { ProjectPersistence } from './ProjectPersistence';
export { WorkspaceManager } from './WorkspaceManager';
export { demoGenerator, seededRandom } from './demo-generator';
export { buildDataOnlyExport, buildDataOnlyExportParts, importDataOnly } from './json-exchange';
/** A linked file held nowhere: it only counts its writes. */
export class MemoryFileProvider extends ProjectFileProvider {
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

export type HomeOpener = (pm: ProjectManager) => Promise<void>;

/**
 * Opens a new project in each home a save can go to (workspace and project folder through the
 * real host commands, a linked file in memory, the library), registering the home on `pm`.
 */
export const homeOpeners: Array<[string, HomeOpener]> = [
  [
    'workspace',
    async (pm) => {
      const keys = memoryKeys();
      const host = cliHost();
      const workspace = new WorkspaceManager(host, keys);
      const home = new WorkspaceHome(workspace, host, keys);
      pm.registerHome(home);
      const dir = mkdtempSync(join(tmpdir(), 'vn-home-'));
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
      const dir = mkdtempSync(join(tmpdir(), 'vn-home-'));
      await home.folders.createProject(dir, { name: 'A' });
      await home.open(dir);
    },
  ],
  [
    'linked file',
    async (pm) => {
      const provider = new MemoryFileProvider();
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

/** An in-memory library that records every write. */
export function memoryLibrary() {
  const records = new Map<string, StoredProject>();
  const writes: { id: string; data: Uint8Array; name: string }[] = [];
  const lib: ProjectLibrary = {
    async saveProject(id, name, data, mode, bookingsCount, accountingCount) {
      writes.push({ id, data, name });
      const lastModified = Date.now();
      records.set(id, {
        id,
        name,
        data,
        mode,
        lastModified,
        sizeBytes: data.byteLength,
        bookingsCount,
        accountingCount,
      });
      return lastModified;
    },
    async loadProject(id) {
      return records.get(id) ?? null;
    },
    async deleteProject(id) {
      records.delete(id);
    },
    async listProjects() {
      return [...records.values()].map(({ data: _d, ...e }) => e);
    },
  };
  return { lib, records, writes };
}
