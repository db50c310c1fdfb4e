// The port between the manager and the homes: what a home may ask of the manager, and the
// hooks the manager calls on a home. A home reaches the manager only through it.
import type { SQLiteStore } from '../../store';
import type { SqliteLoadOptions } from '../sqlite-load-options';
import type { FileSaveState, StorageMode } from '../session';
import type { ProjectMode, SaveOptions, StoredProject } from '../ProjectPersistence';

export type { FileSaveState };

/** What a home may ask of the manager (the manager implements it). */
export interface HomeContext {
  getStore(): SQLiteStore;
  getCurrentProjectId(): string | null;
  getCurrentMode(): ProjectMode;
  getStorageMode(): StorageMode;
  setStorageMode(mode: StorageMode): void;
  /** True while a close saves: homes then start no upload of their own. */
  readonly uploadsHeld: boolean;
  loadProjectFromSqliteBytes(bytes: Uint8Array, options: SqliteLoadOptions): Promise<void>;
  libraryRecord(id: string): Promise<StoredProject | null>;
  /** `bytes`: the database already exported for this save. */
  persistCurrentProject(name: string, options?: SaveOptions, bytes?: Uint8Array): Promise<void>;
  snapshotCurrentProjectToIdb(name: string, bytes?: Uint8Array): Promise<void>;
  underProjectLock<T>(id: string, work: () => Promise<T>): Promise<T>;
  reportBackgroundSaveFailure(err: unknown): void;
  reportBackgroundSaved(): void;
  /** A home's file rewrite started or ended. */
  fileSavingChanged(saving: boolean): void;
}

/**
 * Opens `bytes`, held in a desktop folder, as the open project of `home`: saved back there
 * from the periodic save on, neither copied to the library nor remembered as its active
 * project. `onOpened` records where the project lives (see `SqliteLoadOptions.onOpened`).
 */
export function openFolderBytes(
  ctx: HomeContext,
  home: string,
  bytes: Uint8Array,
  project: { projectId: string; name: string; aliasIds?: readonly string[] },
  onOpened: () => void,
): Promise<void> {
  return ctx.loadProjectFromSqliteBytes(bytes, {
    ...project,
    mode: 'real',
    setAsActive: false,
    startAutoSave: true,
    persistToIdb: false,
    home,
    onOpened,
  });
}

/**
 * A place a project can live besides the browser's library: a desktop workspace, a desktop
 * project folder, a linked project file. Each is contributed by its own subsystem.
 */
export interface ProjectHome {
  readonly name: string;
  /** At start-up: opens the project remembered here; true when one was opened. Failures count as false. */
  openRemembered?(ctx: HomeContext): Promise<boolean>;
  /** Whether `openRemembered` has a project to try, as far as can be told without waiting. */
  remembers?(): boolean;
  /** Saves the open project when its save goes here; false when it does not. */
  save?(ctx: HomeContext): Promise<boolean>;
  /** Lets the user pick a project file and opens it; false when the picker was cancelled. */
  openFromFile?(ctx: HomeContext): Promise<boolean>;
  /** Lets the user create a project file and opens a new project in it; false when cancelled. */
  createFile?(ctx: HomeContext, fileName: string): Promise<boolean>;
  /** The store's write hook (booking and website saves) and every library save in file mode. */
  onWrite?(ctx: HomeContext): void;
  /** Writes what this home still holds back (a pending file rewrite) before the project changes. */
  flush?(ctx: HomeContext): Promise<void>;
  /** Completes when no write of this home is running. */
  waitIdle?(): Promise<void>;
  /** The project is leaving file mode: release what the home holds for it. */
  leaveFileMode?(ctx: HomeContext): void;
  /** Display name and save state of the linked file, for the home that keeps one. */
  fileDisplayName?(): string | null;
  fileSaveState?(): FileSaveState | null;
  resetSavingState?(): void;
}
