import { notifyDataChanged, type SQLiteStore } from '../store';
import type { ProjectMode, SaveOptions, StoredProject } from './ProjectPersistence';
import { readExchangeFile, type ExchangeFile } from './exchange-file';
import {
  importDataOnly,
  importStructureOnly,
  type DataImportResult,
  type ImportProgress,
  type ImportSource,
  type StructureImportResult,
} from './json-exchange';
import { DEMO_PROJECT_ID, openDemo } from './demo';
import * as exporting from './exports';
import type { ProjectHome } from './homes/context';
import { underProjectLock } from './locking';
import * as open from './open';
import { progressReporter, type ChannelSyncSchedule, type ChosenFile } from './ops';
import { ManagerParts, type ManagerFace, type ProjectManagerOptions } from './parts';
import { restoreFullBackup } from './restore';
import * as save from './save';
import type { SaveStatus } from './save-status';
import type { FileSaveState, ProjectStats, StorageMode } from './session';

/**
 * Owner of the one open project: its identity, its store, where it is kept, and the periodic
 * save. This is the one face of its parts (`parts.ts`) and of the modules doing the work:
 * opening and closing (`open.ts`), saving (`save.ts`), restore, demo and exports.
 *
 * Every open, create, import, switch, close and save runs one at a time, so a save always
 * exports the database of the identity it writes under. An open first stops the periodic
 * save, prepares the new database beside the current one, and only when it is ready swaps
 * it in and takes the new identity; when it fails the previous project stays open and its
 * periodic save resumes.
 */
export class ProjectManager implements ManagerFace {
  private readonly core: ManagerParts;
  private initializing: Promise<void> | null = null;

  constructor(options: ProjectManagerOptions = {}) {
    this.core = new ManagerParts(options, this);
  }

  /** Runs `work` after every earlier manager operation has ended. */
  private exclusive<T>(work: () => Promise<T>): Promise<T> {
    return this.core.serial.run(work);
  }

  // Read by the pages (the state itself lives in the session and the save tracker)

  get currentProjectId(): string | null {
    return this.core.session.id;
  }
  get currentProjectMode(): ProjectMode {
    return this.core.session.mode;
  }
  get lastSyncedAt(): number | null {
    return this.core.session.lastSyncedAt;
  }
  get autoSaveInterval(): ReturnType<typeof setInterval> | null {
    return this.core.periodic.handle;
  }
  get currentCounts(): ProjectStats {
    return this.core.session.counts;
  }
  get storageMode(): StorageMode {
    return this.core.session.storageMode;
  }
  get fileSaveState(): FileSaveState {
    return this.core.session.fileSaveState;
  }
  get isSavingToFile(): boolean {
    return this.core.session.isSavingToFile;
  }
  get fileSaveStartedAt(): number | null {
    return this.core.session.fileSaveStartedAt;
  }

  // Extension points for the other storage homes and services.

  registerHome(home: ProjectHome): void {
    this.core.homes.register(home);
  }

  /** The channel-sync scheduler: a restore sets it to manual through it, so it stops at once. */
  connectChannelSchedule(schedule: ChannelSyncSchedule): void {
    this.core.channelSchedule = schedule;
  }

  /** Called whenever the open project, its store or its state changes; returns the unsubscribe. */
  subscribe(listener: () => void): () => void {
    return this.core.session.changes.add(listener);
  }

  /** Called whenever the save state changes (see `getSaveStatus`); returns the unsubscribe. */
  onSaveStatus(listener: () => void): () => void {
    return this.core.saves.changes.add(listener);
  }

  // Immediate reads

  getStore(): SQLiteStore {
    return this.core.session.store;
  }
  isProjectLoaded(): boolean {
    return this.core.session.id !== null;
  }
  getCurrentProjectId(): string | null {
    return this.core.session.id;
  }
  getCurrentMode(): ProjectMode {
    return this.core.session.mode;
  }
  getProjectName(): string {
    return this.core.session.displayName;
  }
  getProjectStats(): ProjectStats {
    return this.core.session.counts;
  }
  isProjectEmpty(): boolean {
    return this.core.session.isEmpty;
  }
  /** `isProjectEmpty` after a count that sees every write made so far. */
  async countProjectEmpty(): Promise<boolean> {
    await this.core.session.counted();
    return this.core.session.isEmpty;
  }
  /** The error of the last open that failed with no project open afterwards, else null. */
  getLastOpenError(): unknown {
    return this.core.session.lastOpenError;
  }
  getActivePropertyId(): string {
    return this.core.session.activePropertyId;
  }
  setActivePropertyId(id: string): void {
    this.core.session.setActivePropertyId(id);
  }
  getStorageMode(): StorageMode {
    return this.core.session.storageMode;
  }
  setStorageMode(mode: StorageMode): void {
    this.core.session.setStorageMode(mode);
    this.core.session.changes.emit();
  }
  getFileSaveState(): FileSaveState {
    return this.core.homes.fileSaveState() ?? this.core.session.fileSaveState;
  }
  getFileDisplayName(): string {
    return this.core.homes.fileDisplayName() ?? 'Sin archivo';
  }
  /** The open project's save state: an error stays until a save succeeds. */
  getSaveStatus(): SaveStatus {
    return this.core.saves.status(this.isProjectLoaded());
  }
  /** Changes not yet written, or a save still running: leaving the page now would lose them. */
  hasUnsavedWork(): boolean {
    return this.core.saves.hasUnsavedWork(this.isProjectLoaded());
  }
  /** Why the last save failed (shown on the save badge), or null. */
  getSaveError(): string | null {
    return this.core.saves.errorText(this.isProjectLoaded());
  }
  /** True while a close saves: homes then start no upload of their own. */
  get uploadsHeld(): boolean {
    return this.core.library.uploadsHeld;
  }
  /** A project's record in the library, or null. */
  libraryRecord(id: string): Promise<StoredProject | null> {
    return this.core.library.record(id);
  }
  /** The home the open project lives in (null: the browser's library). */
  getCurrentHome(): string | null {
    return this.core.session.home;
  }

  /** Runs `work` on the open store while project `id` stays open (nothing else runs meanwhile); else null. */
  withProjectStore<T>(id: string | null, work: (store: SQLiteStore) => Promise<T>): Promise<T | null> {
    return open.withOpenStore(this.core, id, work);
  }

  // The linked file

  /** Completes when no linked-file rewrite is running. */
  waitForFileSave(): Promise<void> {
    return this.core.homes.waitIdle();
  }
  fileSavingChanged(saving: boolean): void {
    this.core.session.fileSavingChanged(saving);
  }
  forceResetSavingState(): void {
    this.core.homes.resetSavingState();
    this.core.session.resetFileSaving();
    notifyDataChanged('all');
  }
  /** Whether projects kept in a file on disk can be opened here (File System Access). */
  supportsFileProjects(): boolean {
    return this.core.homes.supportsFiles();
  }
  openProjectFromFile(): Promise<boolean> {
    return this.core.homes.openFromFile(this);
  }
  createNewProjectFileAndInit(fileName = 'proyecto.varnelo'): Promise<boolean> {
    return this.core.homes.createFile(this, fileName);
  }
  /** The write hook of the store; the linked project file (when one is open) reacts to it. */
  scheduleAutoSaveFile(): void {
    this.core.homes.onWrite(this);
  }

  // Identity

  setActiveContext(id: string, mode: ProjectMode): void {
    this.core.session.rememberActive(id, mode);
  }
  ensureActiveProjectContext(): void {
    if (this.core.session.ensureIdentity()) this.core.session.changes.emit();
  }
  async openProject(): Promise<false> {
    return false;
  }

  // Periodic save

  startAutoSave(): void {
    this.core.periodic.start();
  }
  /** Saves unsaved changes without a caller to report to: a failure is shown once. */
  saveInBackground(): void {
    if (!this.core.saves.hasChanges) return;
    this.saveProject().catch((err: unknown) => {
      console.warn('Auto-save failed', err);
      this.core.saves.tell(err);
    });
  }
  /** A home's own background write failed (a linked-file rewrite): shown like a failed save. */
  reportBackgroundSaveFailure(err: unknown): void {
    if (this.core.session.id) this.core.saves.backgroundFailed(err);
  }
  /** A home's own background write succeeded: the project is saved where it lives. */
  reportBackgroundSaved(): void {
    this.core.saves.backgroundSaved();
  }

  // Opening

  /** Whether start-up has a project to open (a linked file, known only on trying, aside). */
  remembersProject(): boolean {
    return this.core.homes.remembersProject() || this.core.session.rememberedActive() !== null;
  }
  /** Opens the remembered project, if any. Runs once per page; later calls share the first. */
  initialize(): Promise<void> {
    this.initializing ??= this.runInitialize();
    return this.initializing;
  }
  private async runInitialize(): Promise<void> {
    if (await this.core.homes.openRemembered(this)) return;
    const id = this.core.session.rememberedActive();
    if (id && !(await this.loadProject(id))) this.core.session.forgetActive();
  }
  async loadProject(id: string): Promise<boolean> {
    const opened = await this.exclusive(() => open.openLibraryProject(this.core, id));
    // The open awaits its download, outside the manager's lock (a download saves).
    if (opened) await this.core.library.downloadIfMarked(id);
    return opened;
  }
  loadLegacyIdbProjectReadOnly(id: string): Promise<boolean> {
    return this.exclusive(() => open.openLibraryProject(this.core, id, true));
  }
  loadProjectFromSqliteBytes(bytes: Uint8Array, options: open.SqliteLoadOptions): Promise<void> {
    return this.exclusive(() => open.openBytes(this.core, bytes, options));
  }
  createBlankProject(): Promise<true> {
    return this.exclusive(() => open.openBlank(this.core));
  }
  importProjectFromFile(file: ChosenFile): Promise<void> {
    return this.exclusive(() => open.openImportedSqlite(this.core, file));
  }

  // The demo

  createDemoProject(onProgress?: (text: string) => void): Promise<true> {
    return openDemo(this.core.demo, progressReporter(onProgress));
  }
  async exitDemo(): Promise<void> {
    if (this.core.session.mode === 'demo') await this.closeProject();
  }
  async resetDemo(): Promise<void> {
    await this.core.library.delete(DEMO_PROJECT_ID);
    await this.createDemoProject();
  }

  // Full backups, JSON exchange and downloads

  /** The project's full backup ZIP, after a save; it does not download. */
  exportFullBackupZip(): Promise<{ blob: Blob; filename: string }> {
    return exporting.exportFullBackup(this.core.exports);
  }
  serializeProjectToBytes(): Promise<Uint8Array> {
    return exporting.exportFullBackupBytes(this.core.exports);
  }
  /** Restores a full backup as a new project of the library (see `restoreFullBackup`). */
  importFullBackupZip(file: ChosenFile, onProgress?: (text: string) => void): Promise<true> {
    const report = progressReporter(onProgress);
    return this.exclusive(() => restoreFullBackup(this.core.ops, file, report));
  }
  async loadProjectFromBytes(bytes: Uint8Array, options: { setAsActive?: boolean } = {}): Promise<void> {
    const file = new File([bytes as BlobPart], 'project.varnelo', { type: 'application/zip' });
    await this.importFullBackupZip(file);
    if (options.setAsActive === false) this.core.periodic.stop();
  }
  static triggerDownload(blob: Blob, filename: string): void {
    exporting.triggerDownload(blob, filename);
  }
  triggerDownload(blob: Blob, filename: string): void {
    exporting.triggerDownload(blob, filename);
  }
  downloadSqlite(): Promise<void> {
    return exporting.downloadSqlite(this.core.exports);
  }
  async saveProjectAndExport(): Promise<void> {
    await exporting.saveKeepingLibraryCopy(this.core.exports);
    await this.downloadSqlite();
  }
  downloadJson(filename: string, value: unknown): void {
    exporting.downloadJson(filename, value);
  }
  exportProjectDataOnly(): Promise<void> {
    return exporting.exportJson(this.core.session.store, 'data');
  }
  exportProjectStructureOnly(): Promise<void> {
    return exporting.exportJson(this.core.session.store, 'structure');
  }
  /** A JSON exchange file parsed off the page's thread, for a restore to read in stretches. */
  openExchangeFile(file: string | Blob): Promise<ExchangeFile> {
    return readExchangeFile(file);
  }
  importProjectDataOnly(
    source: ImportSource,
    progress?: (p: ImportProgress) => void,
  ): Promise<DataImportResult> {
    return importDataOnly(this.core.session.store, source, { ...this.core.importHooks, progress });
  }
  importProjectStructureOnly(source: ImportSource): Promise<StructureImportResult> {
    return importStructureOnly(this.core.session.store, source, this.core.importHooks);
  }

  // The default property

  ensureDefaultProperty(): Promise<void> {
    return this.core.session.ensureDefaultProperty();
  }

  // Saving

  saveProject(): Promise<void> {
    return this.exclusive(() => save.saveNow(this.core));
  }
  /** Runs `work` holding the project's lock across the tabs of this browser. */
  underProjectLock<T>(id: string, work: () => Promise<T>): Promise<T> {
    return underProjectLock(id, work);
  }
  /** The window is closing: saves and flushes first; `KeptOpenError` when the user keeps it open. */
  async saveBeforeClose(): Promise<void> {
    await this.exclusive(() => save.saveBeforeLeaving(this.core));
    await this.exclusive(() => this.core.homes.flush(this));
  }
  /** The copy in `home` is about to be replaced from outside (see `holdForReplace`); gives the undo. */
  prepareForReplace(home: string): Promise<() => void> {
    return this.exclusive(() => save.holdForReplace(this.core, home));
  }
  /** Writes the open project to the library; `bytes`: the database already exported for this save. */
  persistCurrentProject(name: string, options: SaveOptions = {}, bytes?: Uint8Array): Promise<void> {
    return save.persistOpenProject(this.core, name, options, bytes);
  }
  /** The library copy the other homes keep at each save (never uploads). */
  snapshotCurrentProjectToIdb(name: string, bytes?: Uint8Array): Promise<void> {
    return save.snapshotOpenProject(this.core, name, bytes);
  }

  // Closing

  /** Closes the open project; false when the user kept it open because its changes could not be saved. */
  closeProject(): Promise<boolean> {
    return open.closeOpenProject(this.core);
  }
}

export { AUTO_SAVE_MS } from './periodic-save';
export { KeptOpenError } from './save';
export { saveFailureText, type SaveStatus } from './save-status';
export type { FileSaveState, StorageMode } from './session';
export type { SqliteLoadOptions } from './open';
export type { ProjectLibrary, SyncPort } from './library';
export type { ProjectManagerOptions } from './parts';
export type { StoredProject };
export type { DemoGenerator } from './demo';
export type { ProjectHome };
