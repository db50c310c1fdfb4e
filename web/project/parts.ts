// The manager's parts, built and wired once: each owns its own state, and the ports the
// manager's modules get are made of them.
import { confirmAsync, isDesktopRuntime, toast } from '../host';
import { SQLiteStore, notifyDataChanged, onDataChanged } from '../store';
import { browserKeys, KEYS } from './browser-keys';
import { generateDemo, type DemoGenerator, type DemoPort } from './demo';
import type { ExportPort } from './exports';
import type { HomeContext } from './homes/context';
import { HomeRegistry } from './homes/registry';
import { LibraryCopies, noSync, type ProjectLibrary, type SyncPort } from './library';
import { Serial } from './locking';
import { openPrepared } from './open';
import type { ChannelSyncSchedule, ManagerCore, ManagerOps } from './ops';
import { AUTO_SAVE_MS, PeriodicSave } from './periodic-save';
import { ProjectPersistence } from './ProjectPersistence';
import { SaveTracker } from './save-status';
import { ProjectSession } from './session';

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

/** The manager's own operations its parts call back. */
export interface ManagerFace extends HomeContext {
  loadProject(id: string): Promise<boolean>;
  saveProject(): Promise<void>;
  saveInBackground(): void;
  waitForFileSave(): Promise<void>;
  ensureActiveProjectContext(): void;
}

export class ManagerParts implements ManagerCore {
  /** Every open, create, import, switch, close and save runs one at a time through it. */
  readonly serial = new Serial();
  readonly keys = browserKeys;
  readonly saves: SaveTracker;
  readonly session: ProjectSession;
  readonly periodic: PeriodicSave;
  readonly homes = new HomeRegistry();
  readonly library: LibraryCopies;
  readonly demo: DemoPort;
  readonly isDesktop: () => boolean;
  readonly confirmDiscard: (message: string) => Promise<boolean>;
  readonly demoGenerator: DemoGenerator | undefined;
  private readonly createStore: () => SQLiteStore;
  /** Replaced by the app's scheduler once it is connected; a page without one keeps the key. */
  channelSchedule: ChannelSyncSchedule = {
    setInterval: (interval) => this.keys.set(KEYS.syncInterval, interval),
  };

  constructor(
    options: ProjectManagerOptions,
    readonly ctx: ManagerFace,
  ) {
    this.createStore = options.createStore ?? (() => new SQLiteStore());
    this.demoGenerator = options.demoGenerator;
    this.isDesktop = options.isDesktop ?? isDesktopRuntime;
    this.confirmDiscard = options.confirmDiscard ?? confirmAsync;
    this.saves = new SaveTracker(options.notifyError ?? ((message) => void toast.error(message)));
    this.session = new ProjectSession(this.newStore(), this.keys);
    // The frame's "Proyecto Vacío" / "Datos OK" follows the data as it changes, not only the
    // last open or save.
    onDataChanged(() => {
      if (this.session.id) this.session.recount();
    });
    this.periodic = new PeriodicSave(
      options.autoSaveMs ?? AUTO_SAVE_MS,
      () => this.session.id,
      () => ctx.saveInBackground(),
    );
    this.library = new LibraryCopies(
      options.persistence ?? new ProjectPersistence(),
      options.sync ?? noSync,
      {
        isOpen: (store) => this.session.isOpen(store),
        countsTaken: (counts) => this.session.countsTaken(counts),
      },
    );
    this.demo = {
      library: this.library,
      reopen: (id) => ctx.loadProject(id),
      generate: (report) => this.serial.run(() => generateDemo(this.ops, this.demoGenerator, report)),
    };
  }

  newStore(): SQLiteStore {
    const store = this.createStore();
    store.setWriteHook(() => this.homes.onWrite(this.ctx));
    // Writes to a store still being prepared belong to no open project yet.
    store.setDirtyHook(() => {
      if (this.session.isOpen(store)) this.saves.markDirty();
    });
    return store;
  }

  /** What restore and demo may ask of the manager. */
  readonly ops: ManagerOps = {
    keys: this.keys,
    channelSchedule: { setInterval: (interval) => this.channelSchedule.setInterval(interval) },
    getStore: () => this.session.store,
    pauseAutoSave: () => this.periodic.pause(),
    waitForFileSave: () => this.ctx.waitForFileSave(),
    openPrepared: (identity, prepare, fresh) => openPrepared(this, identity, prepare, fresh),
    persist: (store, id, mode, name) => this.library.write(store, id, mode, name),
  };

  readonly exports: ExportPort = {
    keys: this.keys,
    getStore: () => this.session.store,
    waitForFileSave: () => this.ctx.waitForFileSave(),
    saveProject: () => this.ctx.saveProject(),
  };

  /** What a JSON import asks of the manager. */
  readonly importHooks = {
    ensureContext: () => this.ctx.ensureActiveProjectContext(),
    save: () => this.ctx.saveProject(),
    notify: () => notifyDataChanged('all'),
  };
}
