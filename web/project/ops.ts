// What the manager's modules may ask of it. The manager hands them these ports while it holds
// its one-at-a-time lock; they never touch its fields.
import type { SQLiteStore } from '../store';
import type { KeyStore } from './browser-keys';
import type { HomeContext } from './homes/context';
import type { HomeRegistry } from './homes/registry';
import type { LibraryCopies } from './library';
import type { Serial } from './locking';
import type { PeriodicSave } from './periodic-save';
import type { ProjectMode } from './ProjectPersistence';
import type { SaveTracker } from './save-status';
import type { ProjectSession } from './session';

/**
 * The channel-sync scheduler owns the interval key and applies it when it writes it; a restore
 * that only wrote the key would leave the scheduler's timer running on the old interval.
 */
export interface ChannelSyncSchedule {
  setInterval(interval: 'MANUAL'): void;
}

/** What the longer operations (restore, demo) may ask of the manager. */
export interface ManagerOps {
  readonly keys: KeyStore;
  /** The channel-sync schedule, as connected by the app (until then only the stored key). */
  readonly channelSchedule: ChannelSyncSchedule;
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

/** The manager's parts, each owning its own state, as its open and save modules use them. */
export interface ManagerCore {
  /** Runs the manager's operations one at a time (work run on it never queues on it again). */
  readonly serial: Serial;
  readonly session: ProjectSession;
  readonly saves: SaveTracker;
  readonly periodic: PeriodicSave;
  readonly homes: HomeRegistry;
  readonly library: LibraryCopies;
  /** The manager as the homes see it. */
  readonly ctx: HomeContext;
  readonly keys: KeyStore;
  /** A store wired to the manager's write and dirty hooks, with no database yet. */
  newStore(): SQLiteStore;
  isDesktop(): boolean;
  /** Asks whether to go on although the unsaved changes could not be saved. */
  confirmDiscard(message: string): Promise<boolean>;
}

/** A file the user chose (or bytes standing for one). */
export type ChosenFile = Pick<File, 'name' | 'arrayBuffer'>;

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
