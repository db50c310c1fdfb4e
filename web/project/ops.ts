// What the manager's longer operations (restore, demo) may ask of it. The manager hands them
// this port while it holds its one-at-a-time lock; they never touch its fields.
import type { SQLiteStore } from '../store';
import type { KeyStore } from './browser-keys';
import type { ProjectMode } from './ProjectPersistence';

export interface ManagerOps {
  readonly keys: KeyStore;
  getStore(): SQLiteStore;
  /** Stops the periodic save; the function given back restarts it when it ran and a project is open. */
  pauseAutoSave(): () => void;
  waitForFileSave(): Promise<void>;
  /**
   * Makes a new database the open library project: `prepare` fills it beside the open one
   * (in a store with an empty database when `fresh`), and only then does it replace it.
   */
  openPrepared(
    identity: { id: string; mode: ProjectMode },
    prepare: (store: SQLiteStore) => Promise<void>,
    fresh?: boolean,
  ): Promise<void>;
  /** Writes `store` to the library as project `id`. */
  persist(store: SQLiteStore, id: string, mode: ProjectMode, name: string): Promise<void>;
}

/** A progress callback that can never break the operation it reports on. */
export function progressReporter(onProgress?: (text: string) => void): (text: string) => void {
  return (text) => {
    try {
      onProgress?.(text);
    } catch {
      // progress display only
    }
  };
}

export const localeDate = () => new Date().toLocaleDateString();
