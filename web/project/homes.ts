// The homes a project can live in besides the browser's library: the desktop workspace,
// a desktop project folder and a linked project file. Each records where the project it
// opened lives, and its saves go there (never to whatever path is remembered for start-up).
import { APP_VERSION, logger, notifyDataChanged } from '../store';
import { buildFullBackupZip, extractBackupDatabase, fileKind } from './backup';
import { bytesToBase64 } from './base64';
import { KEYS, browserKeys, type KeyStore } from './browser-keys';
import { call, type HostCommands } from './host';
import { LinkedFileError, LinkedFileWriter } from './linked-file';
import { newProjectDatabase } from './new-database';
import { ProjectFileProvider, linkedFileProjectId, type OpenedFile } from './ProjectFileProvider';
import { ProjectFolderManager } from './project-folder';
import type { FileSaveState, ProjectHome, ProjectManager } from './ProjectManager';
import { checkImportedSqlite } from './sqlite-check';
import { WorkspaceManager } from './WorkspaceManager';

const localeDate = () => new Date().toLocaleDateString();

// Desktop workspace

export class WorkspaceHome implements ProjectHome {
  readonly name = 'workspace';
  /** The folder of the open workspace project (recorded when it was opened). */
  private location: string | null = null;

  constructor(
    readonly workspace: WorkspaceManager,
    private readonly host: HostCommands,
    private readonly keys: KeyStore = browserKeys,
  ) {}

  getLocation(): string | null {
    return this.location;
  }

  /** Opens the workspace at `path` as the current project. */
  async open(manager: ProjectManager, path: string, onStep?: (text: string) => void): Promise<void> {
    const opened = await this.workspace.openWorkspace(path);
    const { id, name } = this.workspace.describe(opened.workspaceJson, path);
    this.keys.set(KEYS.workspaceProjectId, id);
    this.keys.set(KEYS.workspaceName, name);
    onStep?.('Cargando base de datos...');
    await this.load(manager, opened.dbBytes, path);
  }

  /** Makes bytes now in the workspace at `path` (or the remembered one) the current project. */
  async load(
    manager: ProjectManager,
    bytes: Uint8Array,
    path = this.workspace.getWorkspacePath(),
  ): Promise<void> {
    if (!path) throw new Error('No hay workspace seleccionado');
    try {
      await this.loadBytes(manager, bytes, path);
    } catch (err) {
      const cause = err instanceof Error ? err.message : String(err);
      throw new Error(
        `No se pudo abrir la base de datos del workspace (${cause}). El archivo se conserva sin cambios.`,
      );
    }
  }

  private async loadBytes(manager: ProjectManager, bytes: Uint8Array, path: string): Promise<void> {
    await manager.loadProjectFromSqliteBytes(bytes, {
      projectId: this.keys.get(KEYS.workspaceProjectId) || 'workspace',
      name: this.keys.get(KEYS.workspaceName) || this.workspace.getWorkspaceDisplayName(path),
      mode: 'real',
      setAsActive: false,
      startAutoSave: true,
      persistToIdb: false,
      home: this.name,
      onOpened: () => {
        this.location = path;
      },
    });
  }

  async openRemembered(manager: ProjectManager): Promise<boolean> {
    if (!this.host.isDesktop()) return false;
    const path = this.workspace.getWorkspacePath();
    if (!path) return false;
    await this.open(manager, path);
    return true;
  }

  async save(manager: ProjectManager): Promise<boolean> {
    const path = this.location;
    if (!path) return false;
    const bytes = await manager.getStore().export();
    await this.workspace.saveWorkspace(path, bytes);
    await manager
      .snapshotCurrentProjectToIdb(`Workspace ${this.workspace.getWorkspaceDisplayName(path)}`, bytes)
      .catch(() => undefined);
    return true;
  }

  /** Resets the workspace and opens its new empty database, so no later save writes the old one back. */
  async reset(manager: ProjectManager): Promise<void> {
    const bytes = await this.workspace.resetWorkspace();
    await this.load(manager, bytes);
  }
}

// Desktop project folder

export class FolderHome implements ProjectHome {
  readonly name = 'folder';
  readonly folders: ProjectFolderManager;
  private location: string | null = null;
  private opening: string | null = null;
  private readonly sync: { syncUp(): Promise<unknown> };

  constructor(
    private readonly host: HostCommands,
    private readonly manager: () => ProjectManager,
    sync: { syncDown(): Promise<unknown>; syncUp(): Promise<unknown> },
    openDialog?: (o: {
      directory: true;
      multiple: false;
      title: string;
    }) => Promise<string | string[] | null>,
    private readonly keys: KeyStore = browserKeys,
  ) {
    this.sync = sync;
    this.folders = new ProjectFolderManager({
      host,
      keys,
      openDialog,
      syncDown: () => sync.syncDown(),
      load: async ({ bytes, projectId, name }) => {
        await this.manager().loadProjectFromSqliteBytes(bytes, {
          projectId,
          name,
          mode: 'real',
          setAsActive: false,
          startAutoSave: true,
          persistToIdb: false,
          home: this.name,
          onOpened: () => {
            this.location = this.opening;
          },
        });
      },
    });
  }

  getLocation(): string | null {
    return this.location;
  }

  async open(path: string): Promise<void> {
    this.opening = path;
    try {
      await this.folders.openProject(path);
    } finally {
      this.opening = null;
    }
  }

  async openRemembered(): Promise<boolean> {
    if (!this.host.isDesktop()) return false;
    const path = this.folders.getLastOpenedProjectPath();
    if (!path) return false;
    const valid = await this.folders.validateProject(path);
    if (!valid.ok) {
      logger.warn('[ProjectFolder] remembered folder is not valid', valid.error);
      return false;
    }
    await this.open(path);
    return true;
  }

  async save(manager: ProjectManager): Promise<boolean> {
    const path = this.location;
    if (!path || !manager.currentProjectId) return false;
    const bytes = await manager.getStore().export();
    let descriptor: Record<string, unknown> | null = null;
    try {
      const parsed: unknown = JSON.parse(this.keys.get(KEYS.lastProjectJson) ?? '');
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed))
        descriptor = parsed as Record<string, unknown>;
    } catch {
      descriptor = null;
    }
    // The remembered descriptor belongs to the last folder opened; another folder's is not ours.
    if (this.keys.get(KEYS.lastProjectPath) !== path) descriptor = null;
    const now = Date.now();
    const next = {
      ...(descriptor ?? {
        schema: 1,
        id: manager.currentProjectId,
        name: 'Proyecto',
        createdAt: now,
        dbFile: 'db.sqlite',
      }),
    } as Record<string, unknown>;
    if (!next.id) next.id = manager.currentProjectId;
    next.updatedAt = now;
    next.appVersion = APP_VERSION;
    const projectJson = JSON.stringify(next, null, 2);
    try {
      await call(this.host, 'write_project_folder', {
        path,
        projectJson,
        dbBase64: bytesToBase64(bytes),
        overwrite: true,
      });
    } catch (err) {
      logger.error('Writing the project folder through the host failed', err);
      throw err;
    }
    if (this.keys.get(KEYS.lastProjectPath) === path) this.keys.set(KEYS.lastProjectJson, projectJson);
    const name = typeof next.name === 'string' && next.name ? next.name : `Proyecto ${localeDate()}`;
    await manager.snapshotCurrentProjectToIdb(name, bytes).catch(() => undefined);
    if (manager.currentProjectMode === 'real' && !manager.uploadsHeld)
      this.sync.syncUp().catch(() => undefined);
    return true;
  }
}

// Linked project file (browser, File System Access)

export const NOT_A_PROJECT_FILE = 'El archivo no es un proyecto .varnelo (ZIP) válido.';
export const SQLITE_NOT_LINKABLE =
  'El archivo elegido es una base de datos SQLite (.sqlite), no un proyecto .varnelo. Usa "Importar" para abrirla como proyecto nuevo.';
export const FILE_MISSING_DB = "El archivo no contiene 'database.sqlite'. ¿Es un archivo .varnelo válido?";

export class FileHome implements ProjectHome {
  readonly name = 'file';
  readonly writer: LinkedFileWriter;

  constructor(
    private readonly manager: () => ProjectManager,
    readonly provider: ProjectFileProvider = new ProjectFileProvider(),
    private readonly isDesktop: () => boolean = () => false,
    private readonly keys: KeyStore = browserKeys,
    delayMs?: number,
  ) {
    this.writer = new LinkedFileWriter({
      delayMs,
      isActive: () => this.manager().getStorageMode() === 'file' && this.provider.hasOpenFile(),
      build: async () => {
        const pm = this.manager();
        // The rewrite keeps the library copy current too; it schedules no further rewrite.
        // Both are made from one export of the database.
        const database = await pm.getStore().export();
        await pm.persistCurrentProject(this.provider.getProjectDisplayName(), {}, database);
        return (await buildFullBackupZip(pm.getStore(), new Date(), database)).bytes;
      },
      write: (bytes) => this.provider.saveProjectFile(bytes),
      onStateChange: () => {
        const pm = this.manager();
        pm.isSavingToFile = this.writer?.saving ?? false;
      },
      exclusive: (work) => {
        const pm = this.manager();
        const id = pm.getCurrentProjectId();
        return id ? pm.underProjectLock(id, work) : work();
      },
      // The file stays linked and shown in error: the next save tries (and asks) again.
      onFailure: (err, permission) => {
        if (permission)
          this.keys.set(KEYS.fsaLastError, String((err as Error)?.message ?? err).slice(0, 400));
        this.manager().reportBackgroundSaveFailure(err);
      },
      onWritten: () => this.manager().reportBackgroundSaved(),
    });
  }

  private available(): boolean {
    return !this.isDesktop() && this.provider.supportsFileSystemAccess();
  }

  // Hooks of the manager

  /**
   * Saves a linked-file project: its library copy, then the file. When the file cannot be
   * written the library copy is still written and the save fails with `LinkedFileError`.
   */
  async save(manager: ProjectManager): Promise<boolean> {
    if (manager.getStorageMode() !== 'file' || !this.provider.hasOpenFile()) return false;
    // Asked before the long export, while the click that saves still counts as the user's.
    if (!(await this.provider.canWrite())) {
      await manager.persistCurrentProject(this.provider.getProjectDisplayName());
      this.writer.fail();
      this.keys.set(KEYS.fsaLastError, 'write permission not granted');
      throw new LinkedFileError();
    }
    await this.writer.writeNow();
    return true;
  }

  onWrite(): void {
    this.writer.schedule();
  }

  async flush(): Promise<void> {
    await this.writer.flush();
  }

  waitIdle(): Promise<void> {
    return this.writer.waitIdle();
  }

  leaveFileMode(): void {
    this.writer.cancel();
    this.provider.clearHandle();
  }

  fileDisplayName(): string | null {
    return this.provider.hasOpenFile() ? this.provider.getProjectDisplayName() : null;
  }

  fileSaveState(): FileSaveState | null {
    return this.manager().getStorageMode() === 'file' ? this.writer.state : null;
  }

  resetSavingState(): void {
    this.writer.reset();
  }

  // Opening

  /** The database inside a linked file's bytes, told apart by the first bytes. */
  private async databaseOf(bytes: Uint8Array): Promise<Uint8Array> {
    const kind = fileKind(bytes);
    if (kind === 'sqlite') throw new Error(SQLITE_NOT_LINKABLE);
    if (kind !== 'zip') throw new Error(NOT_A_PROJECT_FILE);
    const db = await extractBackupDatabase(bytes, {
      missing: FILE_MISSING_DB,
      notSqlite: "'database.sqlite' no parece un archivo SQLite válido.",
      names: ['database.sqlite'],
    });
    return checkImportedSqlite(db);
  }

  /** Opens `bytes` as the project of the linked file `handle` and links the file. */
  private async openLinked(
    pm: ProjectManager,
    handle: FileSystemFileHandle,
    id: string,
    bytes: Uint8Array,
    persistToIdb: boolean,
    libraryBase: number | null = null,
  ): Promise<void> {
    await pm.loadProjectFromSqliteBytes(bytes, {
      projectId: id,
      name: handle.name,
      mode: 'real',
      setAsActive: true,
      startAutoSave: true,
      persistToIdb,
      home: this.name,
      libraryBase,
    });
    await this.provider.link(handle);
    pm.setStorageMode('file');
    this.writer.reset();
  }

  /**
   * Opens a file's project. The newer of the file and the library copy of the same project
   * wins; when the library copy is newer the file is rewritten from it.
   */
  private async openFile(file: OpenedFile, handle: FileSystemFileHandle): Promise<void> {
    const pm = this.manager();
    const fromFile = await this.databaseOf(file.bytes);
    const id = await linkedFileProjectId(file.name);
    const stored = await pm.libraryRecord(id);
    const libraryNewer = !!stored && stored.lastModified > file.lastModified;
    await this.openLinked(
      pm,
      handle,
      id,
      libraryNewer ? stored.data : fromFile,
      false,
      stored?.lastModified ?? null,
    );
    await pm.persistCurrentProject(file.name).catch(() => undefined);
    if (libraryNewer) this.writer.schedule();
  }

  async openRemembered(): Promise<boolean> {
    if (!this.available()) return false;
    if (!(await this.provider.restoreLastHandle())) return false;
    if ((await this.provider.queryPermission('read')) !== 'granted') {
      this.provider.clearHandle();
      return false;
    }
    try {
      const handle = this.provider.fileHandle!;
      await this.openFile(await this.provider.readOpenProjectFile(), handle);
      return true;
    } catch (err) {
      logger.error('[FileMode] start-up open failed', err);
      await this.provider.clearPersistedHandle();
      this.provider.clearHandle();
      this.manager().setStorageMode('idb');
      return false;
    }
  }

  async openFromFile(): Promise<boolean> {
    if (!this.available())
      throw new Error('File System Access API no está disponible en este navegador (requiere Chrome/Edge).');
    const picked = await this.provider.pickProjectFile();
    if (!picked) return false;
    await this.openFile(picked.file, picked.handle);
    notifyDataChanged('all');
    return true;
  }

  async createFile(_manager: ProjectManager, fileName: string): Promise<boolean> {
    if (!this.available())
      throw new Error('File System Access API no está disponible en este navegador (requiere Chrome/Edge).');
    const handle = await this.provider.pickNewFile(fileName);
    if (!handle) return false;
    const pm = this.manager();
    // The new project has the file's id from the start, so its library copy and the file agree.
    const id = await linkedFileProjectId(handle.name);
    const bytes = await newProjectDatabase(id);
    await this.openLinked(pm, handle, id, bytes, true);
    await this.provider.saveProjectFile((await buildFullBackupZip(pm.getStore())).bytes);
    notifyDataChanged('all');
    return true;
  }
}
