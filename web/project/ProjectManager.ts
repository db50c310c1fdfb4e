import { toast } from 'sonner';
import { SQLiteStore, logger, notifyDataChanged, type ProjectCounts } from '../store';
import { alertAsync, confirmAsync, isDesktopRuntime } from '../host';
import { DEFAULT_PROPERTY_ID, seedDefaultProperty } from '../pricing';
import {
  NewerCopyError,
  ProjectPersistence,
  type ProjectMode,
  type SaveOptions,
  type StoredProject,
} from './ProjectPersistence';
import { buildFullBackupZip, exportStamp, sqliteDownloadName } from './backup';
import {
  buildDataOnlyExport,
  buildStructureOnlyExport,
  importDataOnly,
  importStructureOnly,
  type DataImportResult,
  type StructureImportResult,
} from './json-exchange';
import { LinkedFileError } from './linked-file';
import { checkImportedSqlite } from './sqlite-check';
import { KEYS, browserKeys } from './browser-keys';
import { DEMO_PROJECT_ID, DEMO_PROJECT_NAME, generateDemo, type DemoGenerator } from './demo';
import { downloadBlob } from './downloads';
import { localeDate, progressReporter, type ManagerOps } from './ops';
import { restoreFullBackup } from './restore';
import type { HomeContext, ProjectHome } from './homes/context';

export type StorageMode = 'idb' | 'file';
export type FileSaveState = 'idle' | 'saving' | 'saved' | 'error';
/** The open project's save state, for the save badge. */
export type SaveStatus = 'saved' | 'dirty' | 'saving' | 'error';

export interface SqliteLoadOptions {
  projectId: string;
  name?: string;
  mode: ProjectMode;
  setAsActive?: boolean;
  startAutoSave?: boolean;
  persistToIdb?: boolean;
  /** The home the bytes came from (its name); saves go there. None: the library. */
  home?: string;
  /**
   * Called once the bytes are the open project, before any other manager operation can
   * run: the home records there where the project lives, so no save finds it half-switched.
   */
  onOpened?: () => void;
  /**
   * `lastModified` of the library copy these bytes stand for (a linked file's project):
   * later library saves never replace a copy that another tab wrote after it.
   */
  libraryBase?: number | null;
}

/** The library operations the manager needs (the browser's `ProjectPersistence`). */
export type ProjectLibrary = Pick<
  ProjectPersistence,
  'saveProject' | 'loadProject' | 'deleteProject' | 'listProjects'
>;

/** Upload and download of the open project to the sync server (cloud synchronisation). */
export interface SyncPort {
  syncUp(): Promise<unknown>;
  syncDown(): Promise<unknown>;
}

export interface ProjectManagerOptions {
  persistence?: ProjectLibrary;
  createStore?: () => SQLiteStore;
  sync?: SyncPort;
  demoGenerator?: DemoGenerator;
  isDesktop?: () => boolean;
  autoSaveMs?: number;
  /** Shows a save failure to the user (an error toast). */
  notifyError?: (message: string) => void;
  /** Asks whether to go on although the unsaved changes could not be saved (they are lost). */
  confirmDiscard?: (message: string) => Promise<boolean>;
}

export const AUTO_SAVE_MS = 30_000;
export const CLOSE_UPLOAD_MS = 30_000;
const NO_FILE_ACCESS = 'File System Access API no está disponible en este navegador (requiere Chrome/Edge).';

const { get: readKey, set: writeKey, remove: removeKey } = browserKeys;

const causeOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

const REPLACING =
  'El proyecto abierto se está sustituyendo por una copia restaurada; vuelve a abrir el workspace.';
const DISCARD_QUESTION = '¿Continuar de todos modos? Se perderán los cambios sin guardar.';

/** The user kept the project open because its unsaved changes could not be saved. */
export class KeptOpenError extends Error {
  override readonly name = 'KeptOpenError';
}

/** What a failed save says to the user. */
export function saveFailureText(err: unknown): string {
  if (err instanceof NewerCopyError || err instanceof LinkedFileError) return err.message;
  return `No se pudo guardar el proyecto: ${causeOf(err)}`;
}

const noSync: SyncPort = {
  syncUp: async () => undefined,
  syncDown: async () => undefined,
};

/**
 * Owner of the one open project: its identity, its store, where it is kept, and the periodic
 * save.
 *
 * Every open, create, import, switch, close and save runs one at a time (`exclusive`), so a
 * save always exports the database of the identity it writes under. An open first stops the
 * periodic save, prepares the new database beside the current one, and only when it is
 * ready swaps it in and takes the new identity; when it fails the previous project stays
 * open and its periodic save resumes.
 */
export class ProjectManager implements HomeContext {
  currentProjectId: string | null = null;
  currentProjectMode: ProjectMode = 'real';
  lastSyncedAt: number | null = null;
  autoSaveInterval: ReturnType<typeof setInterval> | null = null;
  currentCounts: Pick<ProjectCounts, 'bookings' | 'accounting'> = { bookings: 0, accounting: 0 };
  storageMode: StorageMode = 'idb';
  fileSaveState: FileSaveState = 'idle';
  isSavingToFile = false;

  private store: SQLiteStore;
  private readonly persistence: ProjectLibrary;
  private readonly createStore: () => SQLiteStore;
  private readonly sync: SyncPort;
  private readonly demoGenerator: DemoGenerator | undefined;
  private readonly isDesktop: () => boolean;
  private readonly autoSaveMs: number;
  private readonly homes: ProjectHome[] = [];
  private readonly listeners = new Set<() => void>();
  private lock: Promise<unknown> = Promise.resolve();
  private initializing: Promise<void> | null = null;
  private lastOpenError: unknown = null;
  /** Where the open project lives: the name of its home, or null for the library. */
  private currentHome: string | null = null;
  /** While set, saves start no background upload (the close uploads once, after its save). */
  private holdUploads = false;
  private uploadAfterSwitch: SQLiteStore | null = null;
  private downloadAfterOpen: string | null = null;
  private readonly notifyError: (message: string) => void;
  private readonly confirmDiscard: (message: string) => Promise<boolean>;
  private readonly statusListeners = new Set<() => void>();
  /** The open project has changes no save has written yet. */
  private dirty = false;
  /** Counts the store's writes, so a save clears `dirty` only when nothing was written meanwhile. */
  private writeSeq = 0;
  /** The open project's home copy is being replaced from outside (a restore): no save writes there. */
  private replacing = false;
  /**
   * `lastModified` of the library copy each project's saves are based on: the copy this tab
   * loaded, or its own last write. A save never replaces a newer copy of another tab.
   */
  private readonly libraryBases = new Map<string, number>();
  private savesRunning = 0;
  /** Why the last save of the open project failed; cleared by the next successful save. */
  private saveError: string | null = null;
  /** The failure was shown to the user; shown again only after a save succeeded. */
  private saveErrorShown = false;
  /** What restore and demo may ask of the manager. */
  private readonly ops: ManagerOps = {
    keys: browserKeys,
    getStore: () => this.store,
    pauseAutoSave: () => this.pauseAutoSave(),
    waitForFileSave: () => this.waitForFileSave(),
    openPrepared: (identity, prepare, fresh) => this.openPrepared(identity, prepare, fresh),
    persist: (store, id, mode, name) => this.persistRecord(store, id, mode, name),
  };

  constructor(options: ProjectManagerOptions = {}) {
    this.persistence = options.persistence ?? new ProjectPersistence();
    this.createStore = options.createStore ?? (() => new SQLiteStore());
    this.sync = options.sync ?? noSync;
    this.demoGenerator = options.demoGenerator;
    this.isDesktop = options.isDesktop ?? isDesktopRuntime;
    this.autoSaveMs = options.autoSaveMs ?? AUTO_SAVE_MS;
    this.notifyError = options.notifyError ?? ((message) => void toast.error(message));
    this.confirmDiscard = options.confirmDiscard ?? confirmAsync;
    this.store = this.newStore();
  }

  // Extension points for the other storage homes and services.

  registerHome(home: ProjectHome): void {
    if (!this.homes.some((h) => h.name === home.name)) this.homes.push(home);
  }

  /** Called whenever the open project, its store or its state changes; returns the unsubscribe. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private changed(): void {
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch (err) {
        logger.error('[ProjectManager] listener failed', err);
      }
    }
  }

  private newStore(): SQLiteStore {
    const store = this.createStore();
    store.setWriteHook(() => this.scheduleAutoSaveFile());
    // Writes to a store still being prepared belong to no open project yet.
    store.setDirtyHook(() => {
      if (store === this.store) this.markDirty();
    });
    return store;
  }

  private markDirty(): void {
    this.writeSeq++;
    if (this.dirty) return;
    this.dirty = true;
    this.statusChanged();
  }

  /** Called whenever the save state changes (see `getSaveStatus`); returns the unsubscribe. */
  onSaveStatus(listener: () => void): () => void {
    this.statusListeners.add(listener);
    return () => {
      this.statusListeners.delete(listener);
    };
  }

  private statusChanged(): void {
    for (const listener of [...this.statusListeners]) {
      try {
        listener();
      } catch (err) {
        logger.error('[ProjectManager] save status listener failed', err);
      }
    }
  }

  /** Runs `work` after every earlier manager operation has ended. */
  private exclusive<T>(work: () => Promise<T>): Promise<T> {
    const run = this.lock.then(work, work);
    this.lock = run.catch(() => undefined);
    return run;
  }

  // Immediate reads

  getStore(): SQLiteStore {
    return this.store;
  }

  isProjectLoaded(): boolean {
    return this.currentProjectId !== null;
  }

  getCurrentProjectId(): string | null {
    return this.currentProjectId;
  }

  getCurrentMode(): ProjectMode {
    return this.currentProjectMode;
  }

  getProjectName(): string {
    if (!this.currentProjectId) return 'Sin Proyecto';
    return this.currentProjectMode === 'demo' ? 'DEMO MODE' : 'Mi Proyecto';
  }

  getProjectStats(): Pick<ProjectCounts, 'bookings' | 'accounting'> {
    return this.currentCounts;
  }

  isProjectEmpty(): boolean {
    return this.currentCounts.bookings === 0 && this.currentCounts.accounting === 0;
  }

  /** The error of the last open that failed with no project open afterwards, else null. */
  getLastOpenError(): unknown {
    return this.lastOpenError;
  }

  getActivePropertyId(): string {
    return readKey(KEYS.activePropertyId) || DEFAULT_PROPERTY_ID;
  }

  setActivePropertyId(id: string): void {
    writeKey(KEYS.activePropertyId, id);
    notifyDataChanged('all');
  }

  getStorageMode(): StorageMode {
    return this.storageMode;
  }

  setStorageMode(mode: StorageMode): void {
    this.storageMode = mode;
    this.changed();
  }

  getFileSaveState(): FileSaveState {
    for (const h of this.homes) {
      const state = h.fileSaveState?.();
      if (state) return state;
    }
    return this.fileSaveState;
  }

  getFileDisplayName(): string {
    for (const h of this.homes) {
      const name = h.fileDisplayName?.();
      if (name) return name;
    }
    return 'Sin archivo';
  }

  /** The open project's save state: an error stays until a save succeeds. */
  getSaveStatus(): SaveStatus {
    if (!this.currentProjectId) return 'saved';
    if (this.saveError !== null) return 'error';
    if (this.savesRunning > 0) return 'saving';
    return this.dirty ? 'dirty' : 'saved';
  }

  /** Changes not yet written, or a save still running: leaving the page now would lose them. */
  hasUnsavedWork(): boolean {
    return this.currentProjectId !== null && (this.dirty || this.savesRunning > 0);
  }

  /** Why the last save failed (shown on the save badge), or null. */
  getSaveError(): string | null {
    return this.currentProjectId ? this.saveError : null;
  }

  /** True while a close saves: homes then start no upload of their own. */
  get uploadsHeld(): boolean {
    return this.holdUploads;
  }

  /** A project's record in the library, or null. */
  async libraryRecord(id: string): Promise<StoredProject | null> {
    return (await this.persistence.loadProject(id).catch(() => null)) ?? null;
  }

  /** The home the open project lives in (null: the browser's library). */
  getCurrentHome(): string | null {
    return this.currentHome;
  }

  /**
   * Runs `work` on the open store while project `id` stays open: no open, switch or close
   * runs in between, so a read-then-write never lands in another project's database. Gives
   * null (and runs nothing) when `id` is no longer the open project.
   */
  withProjectStore<T>(id: string | null, work: (store: SQLiteStore) => Promise<T>): Promise<T | null> {
    return this.exclusive(async () =>
      id !== null && this.currentProjectId === id && this.store.isReady() ? work(this.store) : null,
    );
  }

  /** Completes when no linked-file rewrite is running. */
  async waitForFileSave(): Promise<void> {
    for (const h of this.homes) await h.waitIdle?.();
  }

  fileSavingChanged(saving: boolean): void {
    this.isSavingToFile = saving;
  }

  forceResetSavingState(): void {
    for (const h of this.homes) h.resetSavingState?.();
    this.isSavingToFile = false;
    this.fileSaveState = 'idle';
    notifyDataChanged('all');
  }

  /** Writes what any home still holds back for the open project. */
  private async flushHomes(): Promise<void> {
    for (const h of this.homes) {
      try {
        await h.flush?.(this);
      } catch (err) {
        logger.error(`[ProjectManager] ${h.name} flush failed`, err);
      }
    }
  }

  /** Whether projects kept in a file on disk can be opened here (File System Access). */
  supportsFileProjects(): boolean {
    return this.homes.some((h) => h.openFromFile && h.createFile);
  }

  async openProjectFromFile(): Promise<boolean> {
    const home = this.homes.find((h) => h.openFromFile);
    if (!home?.openFromFile) throw new Error(NO_FILE_ACCESS);
    return home.openFromFile(this);
  }

  async createNewProjectFileAndInit(fileName = 'proyecto.varnelo'): Promise<boolean> {
    const home = this.homes.find((h) => h.createFile);
    if (!home?.createFile) throw new Error(NO_FILE_ACCESS);
    return home.createFile(this, fileName);
  }

  setActiveContext(id: string, mode: ProjectMode): void {
    writeKey(KEYS.activeProjectId, id);
    writeKey(KEYS.activeProjectMode, mode);
  }

  ensureActiveProjectContext(): void {
    if (this.currentProjectId) return;
    this.currentProjectId = `proj_restored_${Date.now()}`;
    this.currentProjectMode = 'real';
    this.setActiveContext(this.currentProjectId, 'real');
    this.changed();
  }

  async openProject(): Promise<false> {
    return false;
  }

  // Periodic save

  startAutoSave(): void {
    this.stopAutoSave();
    const id = this.currentProjectId;
    this.autoSaveInterval = setInterval(() => {
      // A timer left over from another project never saves this one.
      if (this.currentProjectId !== id) return;
      this.saveInBackground();
    }, this.autoSaveMs);
  }

  /** Saves unsaved changes without a caller to report to: a failure is shown once. */
  saveInBackground(): void {
    if (!this.dirty) return;
    this.saveProject().catch((err: unknown) => {
      console.warn('Auto-save failed', err);
      this.tellSaveFailure(err);
    });
  }

  /** A home's own background write failed (a linked-file rewrite): shown like a failed save. */
  reportBackgroundSaveFailure(err: unknown): void {
    if (!this.currentProjectId) return;
    this.saveError = saveFailureText(err);
    this.statusChanged();
    this.tellSaveFailure(err);
  }

  /** A home's own background write succeeded: the project is saved where it lives. */
  reportBackgroundSaved(): void {
    if (this.saveError === null) return;
    this.saveError = null;
    this.saveErrorShown = false;
    this.statusChanged();
  }

  /** Shows a failed background save once; the badge keeps showing it until a save succeeds. */
  private tellSaveFailure(err: unknown): void {
    if (this.saveErrorShown) return;
    this.saveErrorShown = true;
    this.notifyError(saveFailureText(err));
  }

  private stopAutoSave(): void {
    if (this.autoSaveInterval !== null) clearInterval(this.autoSaveInterval);
    this.autoSaveInterval = null;
  }

  private pauseAutoSave(): () => void {
    const resume = this.autoSaveInterval !== null;
    this.stopAutoSave();
    return () => {
      if (resume && this.currentProjectId && this.autoSaveInterval === null) this.startAutoSave();
    };
  }

  /** The write hook of the store; the linked project file (when one is open) reacts to it. */
  scheduleAutoSaveFile(): void {
    for (const h of this.homes) h.onWrite?.(this);
  }

  // Opening

  /** Opens the remembered project, if any. Runs once per page; later calls share the first. */
  initialize(): Promise<void> {
    this.initializing ??= this.runInitialize();
    return this.initializing;
  }

  private async runInitialize(): Promise<void> {
    for (const home of this.homes) {
      if (!home.openRemembered) continue;
      try {
        if (await home.openRemembered(this)) return;
      } catch (err) {
        logger.error(`[ProjectManager] ${home.name} start-up open failed`, err);
      }
    }
    const id = readKey(KEYS.activeProjectId);
    const mode = readKey(KEYS.activeProjectMode);
    if (id && mode) {
      if (!(await this.loadProject(id))) {
        removeKey(KEYS.activeProjectId);
        removeKey(KEYS.activeProjectMode);
      }
    }
  }

  /**
   * The one way a new database becomes the open project. `prepare` opens it (in the current
   * store with `load`, which replaces the database only when the open succeeded, or in a
   * fresh store it returns); the identity changes only after that. On failure the previous
   * project, identity and periodic save stay as they were.
   */
  private async switchTo(
    prepare: () => Promise<SQLiteStore>,
    identity: { id: string; mode: ProjectMode },
    after: {
      autoSave: boolean;
      active: boolean;
      leaveFileMode: boolean;
      home?: string | null;
      opened?: () => void;
    },
  ): Promise<void> {
    await this.saveBeforeLeaving();
    const resume = this.autoSaveInterval !== null;
    this.stopAutoSave();
    // A pending rewrite of the linked file is written before the project changes.
    await this.flushHomes();
    let next: SQLiteStore;
    try {
      next = await prepare();
    } catch (err) {
      if (!this.currentProjectId) this.lastOpenError = err;
      if (resume && this.currentProjectId) this.startAutoSave();
      this.changed();
      throw err;
    }
    const previous = this.store;
    if (next !== previous) {
      this.store = next;
      void previous.close().catch(() => {});
    }
    this.currentProjectId = identity.id;
    this.currentProjectMode = identity.mode;
    this.lastSyncedAt = Date.now();
    this.lastOpenError = null;
    this.saveError = null;
    this.saveErrorShown = false;
    this.dirty = false;
    this.replacing = false;
    this.statusChanged();
    this.currentHome = after.home ?? null;
    after.opened?.();
    if (after.leaveFileMode) this.leaveFileMode();
    await this.refreshCounts();
    if (after.active) this.setActiveContext(identity.id, identity.mode);
    if (after.autoSave) this.startAutoSave();
    if (this.uploadAfterSwitch === next) this.sync.syncUp().catch(() => {});
    this.uploadAfterSwitch = null;
    this.changed();
  }

  private leaveFileMode(): void {
    for (const h of this.homes) h.leaveFileMode?.(this);
    this.storageMode = 'idb';
    this.fileSaveState = 'idle';
  }

  private async refreshCounts(): Promise<void> {
    try {
      const counts = await this.store.getCounts();
      this.currentCounts = { bookings: counts.bookings, accounting: counts.accounting };
    } catch (err) {
      logger.error('[ProjectManager] counts failed', err);
      this.currentCounts = { bookings: 0, accounting: 0 };
    }
  }

  /** Runs `prepare` on a store the app does not see yet; a failure closes it, then rethrows. */
  private async prepareStore(
    store: SQLiteStore,
    prepare: (store: SQLiteStore) => Promise<void>,
  ): Promise<SQLiteStore> {
    try {
      await prepare(store);
    } catch (err) {
      await store.close().catch(() => {});
      throw err;
    }
    return store;
  }

  /** A fresh store with an empty database of its own, opened for `projectId`. */
  private freshStore(projectId: string): Promise<SQLiteStore> {
    return this.prepareStore(this.newStore(), (store) => store.init({ projectId }));
  }

  /** A new database, prepared beside the open one, becomes the open library project. */
  private openPrepared(
    identity: { id: string; mode: ProjectMode },
    prepare: (store: SQLiteStore) => Promise<void>,
    fresh = false,
  ): Promise<void> {
    return this.switchTo(
      async () => this.prepareStore(fresh ? await this.freshStore(identity.id) : this.newStore(), prepare),
      identity,
      { autoSave: true, active: true, leaveFileMode: true },
    );
  }

  async loadProject(id: string): Promise<boolean> {
    const opened = await this.exclusive(() => this.loadProjectNow(id));
    // The open awaits its download, outside the manager's lock (a download saves).
    if (opened && this.downloadAfterOpen === id) {
      this.downloadAfterOpen = null;
      await this.sync.syncDown().catch(() => undefined);
    }
    return opened;
  }

  private async loadProjectNow(id: string): Promise<boolean> {
    try {
      const record = await this.persistence.loadProject(id);
      if (!record) return false;
      const desktop = this.isDesktop();
      await this.switchTo(
        async () => {
          await this.store.load(record.data, { projectId: record.id });
          return this.store;
        },
        { id: record.id, mode: record.mode === 'demo' ? 'demo' : 'real' },
        { autoSave: !desktop, active: true, leaveFileMode: true },
      );
      this.libraryBases.set(record.id, record.lastModified);
      if (!desktop && record.mode !== 'demo') this.downloadAfterOpen = record.id;
      await this.logRevertProbe();
      notifyDataChanged('all');
      return true;
    } catch (err) {
      logger.error('Error loading project:', err);
      return false;
    }
  }

  private async logRevertProbe(): Promise<void> {
    const bookingId = readKey(KEYS.debugRevertBookingId);
    if (!bookingId) return;
    try {
      const row = (
        await this.store.query('SELECT id, total_price, check_in, field_sources FROM bookings WHERE id = ?', [
          bookingId,
        ])
      )[0];
      console.log('[REVERT:LOAD_COMPLETE]', row?.id, row?.total_price, row?.check_in, row?.field_sources);
    } catch {
      // diagnostics only
    }
  }

  loadLegacyIdbProjectReadOnly(id: string): Promise<boolean> {
    return this.exclusive(async () => {
      try {
        const record = await this.persistence.loadProject(id);
        if (!record) return false;
        await this.switchTo(
          async () => {
            await this.store.load(record.data, { projectId: record.id });
            return this.store;
          },
          { id: record.id, mode: record.mode === 'demo' ? 'demo' : 'real' },
          { autoSave: false, active: false, leaveFileMode: false },
        );
        this.libraryBases.set(record.id, record.lastModified);
        notifyDataChanged('all');
        return true;
      } catch (err) {
        logger.error('[ProjectManager] loadLegacyIdbProjectReadOnly failed', err);
        return false;
      }
    });
  }

  loadProjectFromSqliteBytes(bytes: Uint8Array, options: SqliteLoadOptions): Promise<void> {
    return this.exclusive(async () => {
      await this.switchTo(
        async () => {
          await this.store.load(bytes, { projectId: options.projectId });
          return this.store;
        },
        { id: options.projectId, mode: options.mode },
        {
          autoSave: options.startAutoSave === true,
          active: options.setAsActive === true,
          leaveFileMode: false,
          home: options.home ?? null,
          opened: options.onOpened,
        },
      );
      if (typeof options.libraryBase === 'number')
        this.libraryBases.set(options.projectId, options.libraryBase);
      else if (options.libraryBase === null) this.libraryBases.delete(options.projectId);
      if (options.persistToIdb) {
        await this.persistCurrentProject(options.name ?? 'Proyecto').catch((err: unknown) =>
          logger.error('[ProjectManager] library copy failed', err),
        );
      }
      notifyDataChanged('all');
    });
  }

  createBlankProject(): Promise<true> {
    return this.exclusive(async () => {
      const id = `proj_${Date.now()}`;
      await this.openPrepared(
        { id, mode: 'real' },
        async (store) => {
          await seedDefaultProperty(store, id);
          await this.persistRecord(store, id, 'real', `Proyecto Nuevo ${localeDate()}`);
        },
        true,
      );
      notifyDataChanged('all');
      return true as const;
    });
  }

  async createDemoProject(onProgress?: (text: string) => void): Promise<true> {
    const report = progressReporter(onProgress);
    const stored = await this.persistence.loadProject(DEMO_PROJECT_ID).catch(() => null);
    if (stored) {
      report('Cargando proyecto demo existente...');
      if (await this.loadProject(DEMO_PROJECT_ID)) return true;
      await this.persistence.deleteProject(DEMO_PROJECT_ID).catch(() => {});
    }
    report('Inicializando nueva demo...');
    try {
      await this.exclusive(() => generateDemo(this.ops, this.demoGenerator, report));
    } catch (err) {
      logger.error('Error creating demo project:', err);
      throw err;
    }
    notifyDataChanged('all');
    return true;
  }

  async exitDemo(): Promise<void> {
    if (this.currentProjectMode === 'demo') await this.closeProject();
  }

  async resetDemo(): Promise<void> {
    await this.persistence.deleteProject(DEMO_PROJECT_ID);
    await this.createDemoProject();
  }

  importProjectFromFile(file: Pick<File, 'name' | 'arrayBuffer'>): Promise<void> {
    return this.exclusive(async () => {
      if (!file.name.endsWith('.sqlite')) throw new Error('Formato inválido.');
      const bytes = await checkImportedSqlite(new Uint8Array(await file.arrayBuffer()));
      const id = `proj_imp_${Date.now()}`;
      await this.openPrepared({ id, mode: 'real' }, async (store) => {
        await store.load(bytes, { projectId: id });
        await this.persistRecord(store, id, 'real', file.name.replace('.sqlite', ''));
      });
      notifyDataChanged('all');
    });
  }

  // Full backups, JSON exchange and downloads

  /**
   * The project's full backup ZIP, after a save. It waits for a running rewrite of the linked
   * file first; it does not download.
   */
  async exportFullBackupZip(): Promise<{ blob: Blob; filename: string }> {
    console.log('[EXPORT:FULL] Beginning export process...');
    await this.waitForFileSave();
    await this.saveKeepingLibraryCopy();
    const { bytes, filename } = await buildFullBackupZip(this.store);
    const blob = new Blob([bytes as BlobPart], { type: 'application/zip' });
    console.log(`[EXPORT:FULL] Created blob (${blob.size} bytes). Filename: ${filename}`);
    writeKey(KEYS.lastBackupDate, new Date().toISOString());
    return { blob, filename };
  }

  async serializeProjectToBytes(): Promise<Uint8Array> {
    const { blob } = await this.exportFullBackupZip();
    return new Uint8Array(await blob.arrayBuffer());
  }

  /** Restores a full backup as a new project of the library (see `restoreFullBackup`). */
  importFullBackupZip(
    file: Pick<File, 'name' | 'arrayBuffer'>,
    onProgress?: (text: string) => void,
  ): Promise<true> {
    const report = progressReporter(onProgress);
    return this.exclusive(() => restoreFullBackup(this.ops, file, report));
  }

  async loadProjectFromBytes(bytes: Uint8Array, options: { setAsActive?: boolean } = {}): Promise<void> {
    const file = new File([bytes as BlobPart], 'project.varnelo', { type: 'application/zip' });
    await this.importFullBackupZip(file);
    if (options.setAsActive === false) this.stopAutoSave();
  }

  static triggerDownload(blob: Blob, filename: string): void {
    downloadBlob(blob, filename, { revokeAfterMs: 30_000 });
    console.log(`[DOWNLOAD] Triggered: ${filename} (${blob.size} bytes)`);
  }

  triggerDownload(blob: Blob, filename: string): void {
    ProjectManager.triggerDownload(blob, filename);
  }

  /** Revoked once the click has handed the URL to the download. */
  private downloadNow(blob: Blob, filename: string): void {
    downloadBlob(blob, filename, { revokeAfterMs: 0 });
  }

  async downloadSqlite(): Promise<void> {
    await this.waitForFileSave();
    const bytes = await this.store.export();
    this.downloadNow(
      new Blob([bytes as BlobPart], { type: 'application/octet-stream' }),
      sqliteDownloadName(),
    );
  }

  async saveProjectAndExport(): Promise<void> {
    await this.saveKeepingLibraryCopy();
    await this.downloadSqlite();
  }

  /**
   * A save before an export: a linked file that cannot be written does not stop it (the
   * library copy was written, and the badge says the file lags), so its data can still be
   * taken out.
   */
  private async saveKeepingLibraryCopy(): Promise<void> {
    try {
      await this.saveProject();
    } catch (err) {
      if (!(err instanceof LinkedFileError)) throw err;
    }
  }

  downloadJson(filename: string, value: unknown): void {
    this.downloadNow(new Blob([JSON.stringify(value, null, 2)], { type: 'application/json' }), filename);
  }

  async exportProjectDataOnly(): Promise<void> {
    try {
      this.downloadJson(`varnelo_data_${exportStamp()}.json`, await buildDataOnlyExport(this.store));
    } catch (err) {
      logger.error('Export Data Failed', err);
      await alertAsync(`Error exportando datos: ${err instanceof Error ? err.message : String(err)}`);
    }
  }

  async exportProjectStructureOnly(): Promise<void> {
    try {
      this.downloadJson(
        `varnelo_structure_${exportStamp()}.json`,
        await buildStructureOnlyExport(this.store),
      );
    } catch (err) {
      logger.error('Export Structure Failed', err);
      await alertAsync(`Error exportando estructura: ${err instanceof Error ? err.message : String(err)}`);
    }
  }

  private importHooks() {
    return {
      ensureContext: () => this.ensureActiveProjectContext(),
      save: () => this.saveProject(),
      notify: () => notifyDataChanged('all'),
    };
  }

  importProjectDataOnly(text: string): Promise<DataImportResult> {
    return importDataOnly(this.store, text, this.importHooks());
  }

  importProjectStructureOnly(text: string): Promise<StructureImportResult> {
    return importStructureOnly(this.store, text, this.importHooks());
  }

  // The default property

  ensureDefaultProperty(): Promise<void> {
    if (!this.currentProjectId) {
      console.log('[INIT] Skipped property check (no active project context)');
      return Promise.resolve();
    }
    return seedDefaultProperty(this.store, this.currentProjectId);
  }

  // Saving

  saveProject(): Promise<void> {
    return this.exclusive(() => this.saveProjectNow());
  }

  /**
   * Runs `work` holding the project's lock across the tabs of this browser, so one tab
   * writes a project at a time (without Web Locks: at once).
   */
  async underProjectLock<T>(id: string, work: () => Promise<T>): Promise<T> {
    const locks = (globalThis.navigator as Navigator | undefined)?.locks;
    if (typeof locks?.request !== 'function') return work();
    let result!: T;
    await locks.request(`varnelo-project:${id}`, async () => {
      result = await work();
    });
    return result;
  }

  private async saveProjectNow(): Promise<void> {
    console.log('[SAVE:PM] begin', this.currentProjectId);
    const id = this.currentProjectId;
    if (!id) return;
    // Its copy is being replaced by a restore: writing it would undo the restore.
    if (this.replacing) throw new Error(REPLACING);
    const seq = this.writeSeq;
    this.savesRunning++;
    this.statusChanged();
    try {
      await this.underProjectLock(id, () => this.writeProject());
      if (this.currentProjectId === id) {
        this.saveError = null;
        this.saveErrorShown = false;
        if (this.writeSeq === seq) this.dirty = false;
      }
    } catch (err) {
      if (this.currentProjectId === id) {
        this.saveError = saveFailureText(err);
        // The library copy holds the changes; only the home lags behind.
        if (err instanceof LinkedFileError && this.writeSeq === seq) this.dirty = false;
      }
      throw err;
    } finally {
      this.savesRunning--;
      this.statusChanged();
    }
  }

  /**
   * Before the open project is replaced or closed: its unsaved changes are saved. When that
   * fails the user chooses between keeping the project open (`KeptOpenError`) and losing them.
   */
  private async saveBeforeLeaving(): Promise<void> {
    if (!this.currentProjectId || !this.dirty || this.replacing) return;
    try {
      await this.saveProjectNow();
    } catch (err) {
      logger.error('[ProjectManager] save before leaving failed', err);
      if (err instanceof LinkedFileError) {
        // Nothing is lost (the library copy holds the changes); the user learns the file lags.
        this.tellSaveFailure(err);
        return;
      }
      const text = saveFailureText(err);
      if (!(await this.confirmDiscard(`${text}\n\n${DISCARD_QUESTION}`).catch(() => false)))
        throw new KeptOpenError(text);
      this.dirty = false;
      this.statusChanged();
    }
  }

  /**
   * The desktop window is closing: unsaved changes are saved (and a pending linked-file
   * rewrite written) before it closes. Resolves when the window may close; rejects with
   * `KeptOpenError` when the save failed and the user chose to keep the window open.
   */
  async saveBeforeClose(): Promise<void> {
    await this.exclusive(() => this.saveBeforeLeaving());
    await this.exclusive(() => this.flushHomes());
  }

  /**
   * The open project's copy in `home` is about to be replaced from outside (a restore into
   * the workspace): unsaved changes are saved first, so the safety copy made before the
   * replacement holds them, and then no save writes there until the next open. Gives the
   * undo for a replacement that failed.
   */
  prepareForReplace(home: string): Promise<() => void> {
    return this.exclusive(async () => {
      if (!this.currentProjectId || this.currentHome !== home) return () => undefined;
      if (this.dirty) {
        // The user has confirmed that the restore overwrites the current data.
        await this.saveProjectNow().catch((err: unknown) =>
          logger.error('[ProjectManager] save before a restore failed', err),
        );
      }
      const resume = this.autoSaveInterval !== null;
      const id = this.currentProjectId;
      this.stopAutoSave();
      this.replacing = true;
      return () => {
        if (!this.replacing || this.currentProjectId !== id) return;
        this.replacing = false;
        if (resume) this.startAutoSave();
      };
    });
  }

  private async writeProject(): Promise<void> {
    // Saves go where the open project lives; remembered paths only choose what start-up opens.
    // In file mode that is the home keeping the linked file.
    const home = this.currentHome
      ? this.homes.find((h) => h.name === this.currentHome)
      : this.storageMode === 'file'
        ? this.homes.find((h) => h.fileSaveState)
        : undefined;
    if (home?.save && (await home.save(this))) {
      this.lastSyncedAt = Date.now();
      return;
    }
    // The dated name is only for a record that has none yet: saves never rename a project.
    const name = this.currentProjectMode === 'demo' ? DEMO_PROJECT_NAME : `Proyecto ${localeDate()}`;
    await this.persistCurrentProject(name, { keepName: true });
    this.lastSyncedAt = Date.now();
    if (this.storageMode === 'file' && !this.isSavingToFile) this.scheduleAutoSaveFile();
  }

  /**
   * Writes the open project to the library under its own id (a real project is then
   * uploaded). `bytes`: the database its caller already exported for this save.
   */
  async persistCurrentProject(name: string, options: SaveOptions = {}, bytes?: Uint8Array): Promise<void> {
    const id = this.currentProjectId;
    if (!id) return;
    await this.persistRecord(this.store, id, this.currentProjectMode, name, options, bytes);
  }

  /**
   * The library copy kept by the other homes at each save; never uploads. `bytes`: the
   * database the home has just exported and written.
   */
  async snapshotCurrentProjectToIdb(name: string, bytes?: Uint8Array): Promise<void> {
    const id = this.currentProjectId;
    if (!id) return;
    const store = this.store;
    bytes ??= await store.export();
    const counts = await store.getCounts();
    await this.persistence.saveProject(
      id,
      name,
      bytes,
      this.currentProjectMode,
      counts.bookings,
      counts.accounting,
    );
  }

  private async persistRecord(
    store: SQLiteStore,
    id: string,
    mode: ProjectMode,
    name: string,
    options: SaveOptions = {},
    exported?: Uint8Array,
  ): Promise<void> {
    const bytes = exported ?? (await store.export());
    const counts = await store.getCounts();
    if (store === this.store)
      this.currentCounts = { bookings: counts.bookings, accounting: counts.accounting };
    console.log('[SAVE:PM] exporting_sqlite_bytes', bytes.byteLength);
    const written = await this.persistence.saveProject(
      id,
      name,
      bytes,
      mode,
      counts.bookings,
      counts.accounting,
      {
        ...options,
        base: this.libraryBases.get(id) ?? null,
      },
    );
    this.libraryBases.set(id, written);
    console.log('[SAVE:PM] persisted_ok');
    if (mode === 'real' && !this.holdUploads) {
      // A store still being prepared is uploaded once it is the open project's.
      if (store === this.store) this.sync.syncUp().catch(() => {});
      else this.uploadAfterSwitch = store;
    }
  }

  // Closing

  /** Closes the open project; false when the user kept it open because its changes could not be saved. */
  async closeProject(): Promise<boolean> {
    try {
      if (this.currentProjectId) {
        // Closing saves (and writes a pending file rewrite) before it uploads.
        this.holdUploads = true;
        try {
          await this.exclusive(() => this.saveBeforeLeaving());
        } catch (err) {
          if (err instanceof KeptOpenError) return false;
          logger.error('[ProjectManager] save before close failed', err);
        } finally {
          this.holdUploads = false;
        }
        await this.exclusive(() => this.flushHomes());
        // The upload is given at most CLOSE_UPLOAD_MS; the project closes either way.
        if (this.currentProjectMode === 'real')
          await Promise.race([
            this.sync.syncUp().catch(() => undefined),
            new Promise((resolve) => setTimeout(resolve, CLOSE_UPLOAD_MS)),
          ]);
      }
      await this.exclusive(async () => {
        this.stopAutoSave();
        this.currentHome = null;
        this.leaveFileMode();
        this.currentProjectId = null;
        this.currentProjectMode = 'real';
        this.lastSyncedAt = null;
        this.currentCounts = { bookings: 0, accounting: 0 };
        this.dirty = false;
        this.replacing = false;
        this.saveError = null;
        this.saveErrorShown = false;
        removeKey(KEYS.activeProjectId);
        removeKey(KEYS.activeProjectMode);
        const previous = this.store;
        this.store = this.newStore();
        await previous.close().catch(() => {});
        this.changed();
        this.statusChanged();
        notifyDataChanged('all');
      });
    } catch (err) {
      logger.error('[ProjectManager] close failed', err);
    }
    return true;
  }
}

export type { StoredProject };
export type { DemoGenerator } from './demo';
export type { ProjectHome };
