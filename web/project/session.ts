// The open project: its identity, its store, the home it lives in and its counts, and the
// browser keys that remember it for the next start.
import { DEFAULT_PROPERTY_ID, seedDefaultProperty } from '../pricing';
import { logger, notifyDataChanged, readVersion, type ProjectCounts, type SQLiteStore } from '../store';
import { KEYS, type KeyStore } from './browser-keys';
import { Listeners } from './listeners';
import type { ProjectMode } from './ProjectPersistence';

export type StorageMode = 'idb' | 'file';
export type FileSaveState = 'idle' | 'saving' | 'saved' | 'error';
export type ProjectStats = Pick<ProjectCounts, 'bookings' | 'accounting'>;

const noCounts = (): ProjectStats => ({ bookings: 0, accounting: 0 });

// the tables `getRowCounts` counts
const COUNTED_TABLES = ['bookings', 'accounting_movements'];

export class ProjectSession {
  /** Called whenever the open project, its store or its state changes. */
  readonly changes = new Listeners('[ProjectManager] listener failed');
  private current: SQLiteStore;
  private projectId: string | null = null;
  private projectMode: ProjectMode = 'real';
  /** Where the open project lives: the name of its home, or null for the library. */
  private location: string | null = null;
  private stats: ProjectStats = noCounts();
  private syncedAt: number | null = null;
  private openError: unknown = null;
  private storage: StorageMode = 'idb';
  private fileState: FileSaveState = 'idle';
  private savingFile = false;
  private savingFileSince: number | null = null;

  constructor(
    store: SQLiteStore,
    private readonly keys: KeyStore,
  ) {
    this.current = store;
  }

  get store(): SQLiteStore {
    return this.current;
  }
  get id(): string | null {
    return this.projectId;
  }
  get mode(): ProjectMode {
    return this.projectMode;
  }
  get home(): string | null {
    return this.location;
  }
  get counts(): ProjectStats {
    return this.stats;
  }
  get lastSyncedAt(): number | null {
    return this.syncedAt;
  }
  /** The error of the last open that failed with no project open afterwards, else null. */
  get lastOpenError(): unknown {
    return this.openError;
  }
  get storageMode(): StorageMode {
    return this.storage;
  }
  get fileSaveState(): FileSaveState {
    return this.fileState;
  }
  get isSavingToFile(): boolean {
    return this.savingFile;
  }
  /** When the running linked-file write began, or null while none runs. */
  get fileSaveStartedAt(): number | null {
    return this.savingFileSince;
  }

  /** The name the frame shows for the open project. */
  get displayName(): string {
    if (!this.projectId) return 'Sin Proyecto';
    return this.projectMode === 'demo' ? 'DEMO MODE' : 'Mi Proyecto';
  }

  get isEmpty(): boolean {
    return this.stats.bookings === 0 && this.stats.accounting === 0;
  }

  isOpen(store: SQLiteStore): boolean {
    return store === this.current;
  }

  /** `store` now holds project `identity`, which lives in `home`: it is the open project. */
  take(store: SQLiteStore, identity: { id: string; mode: ProjectMode }, home: string | null): void {
    const previous = this.current;
    if (store !== previous) {
      this.current = store;
      void previous.close().catch(() => {});
    }
    this.projectId = identity.id;
    this.projectMode = identity.mode;
    this.location = home;
    this.syncedAt = Date.now();
    this.openError = null;
  }

  /** No project is open any more; `empty` is the store from now on. Gives the previous store. */
  clear(empty: SQLiteStore): SQLiteStore {
    const previous = this.current;
    this.current = empty;
    this.projectId = null;
    this.projectMode = 'real';
    this.location = null;
    this.syncedAt = null;
    this.stats = noCounts();
    return previous;
  }

  openFailed(err: unknown): void {
    if (!this.projectId) this.openError = err;
  }

  saved(): void {
    this.syncedAt = Date.now();
  }

  /** New counts (a save takes them): the frame's "Proyecto Vacío" / "Datos OK" follows them. */
  countsTaken(counts: ProjectStats): void {
    const same = this.stats.bookings === counts.bookings && this.stats.accounting === counts.accounting;
    this.stats = { bookings: counts.bookings, accounting: counts.accounting };
    if (!same) this.changes.emit();
  }

  private counting: Promise<void> | null = null;
  private countAgain = false;
  private countsBegun = 0;
  private countsEnded = 0;
  private countWaiters: { count: number; done: () => void }[] = [];

  /**
   * Counts again after the data changed. Changes that come during a count give one more
   * count after it, not one each (an import sends hundreds).
   */
  recount(): void {
    if (this.counting) {
      this.countAgain = true;
      return;
    }
    this.counting = (async () => {
      do {
        this.countAgain = false;
        const count = ++this.countsBegun;
        await this.refreshCounts();
        this.countEnded(count);
      } while (this.countAgain);
    })().finally(() => {
      this.counting = null;
      this.countEnded(this.countsBegun);
    });
  }

  private countEnded(count: number): void {
    this.countsEnded = Math.max(this.countsEnded, count);
    const waiting = this.countWaiters;
    this.countWaiters = waiting.filter((w) => w.count > this.countsEnded);
    for (const w of waiting) if (w.count <= this.countsEnded) w.done();
  }

  /**
   * Resolves once a count has run that began after this call, so it sees every write made
   * before it: a screen that reloads on a change reads emptiness from that count, not the
   * one the change is still waiting for. Counts that later changes ask for are not waited for.
   */
  counted(): Promise<void> {
    if (!this.projectId) return Promise.resolve();
    const count = this.countsBegun + 1;
    const ended = new Promise<void>((done) => this.countWaiters.push({ count, done }));
    this.recount();
    return ended;
  }

  // the store and its tables' version the last count read: with no write since, it still holds
  private countedAt: { store: SQLiteStore; version: string } | null = null;

  async refreshCounts(): Promise<void> {
    const store = this.current;
    // taken before the count: a write while it runs makes the next one count again
    const version = readVersion(store, COUNTED_TABLES);
    if (this.countedAt?.store === store && this.countedAt.version === version) return;
    try {
      const counts = await store.getRowCounts();
      // a count of the store a switch has just replaced says nothing of the open project
      if (store !== this.current) return;
      this.countsTaken(counts);
      this.countedAt = { store, version };
    } catch (err) {
      logger.error('[ProjectManager] counts failed', err);
      this.stats = noCounts();
      this.countedAt = null;
    }
  }

  setStorageMode(mode: StorageMode): void {
    this.storage = mode;
  }

  fileModeLeft(): void {
    this.storage = 'idb';
    this.fileState = 'idle';
  }

  fileSavingChanged(saving: boolean): void {
    if (saving && !this.savingFile) this.savingFileSince = Date.now();
    if (!saving) this.savingFileSince = null;
    this.savingFile = saving;
  }

  resetFileSaving(): void {
    this.savingFile = false;
    this.savingFileSince = null;
    this.fileState = 'idle';
  }

  /** Gives the open project an identity when it has none (data imported into no project). */
  ensureIdentity(): boolean {
    if (this.projectId) return false;
    this.projectId = `proj_restored_${Date.now()}`;
    this.projectMode = 'real';
    this.rememberActive(this.projectId, 'real');
    return true;
  }

  // The library project start-up opens

  rememberActive(id: string, mode: ProjectMode): void {
    this.keys.set(KEYS.activeProjectId, id);
    this.keys.set(KEYS.activeProjectMode, mode);
  }

  forgetActive(): void {
    this.keys.remove(KEYS.activeProjectId);
    this.keys.remove(KEYS.activeProjectMode);
  }

  /** The remembered library project's id, when both its id and mode are remembered. */
  rememberedActive(): string | null {
    const id = this.keys.get(KEYS.activeProjectId);
    return id && this.keys.get(KEYS.activeProjectMode) ? id : null;
  }

  // Properties

  /** The open project holds the default property (nothing to do with none open). */
  ensureDefaultProperty(): Promise<void> {
    if (!this.projectId) {
      console.log('[INIT] Skipped property check (no active project context)');
      return Promise.resolve();
    }
    return seedDefaultProperty(this.current, this.projectId);
  }

  /** The property the pages show. */

  get activePropertyId(): string {
    return this.keys.get(KEYS.activePropertyId) || DEFAULT_PROPERTY_ID;
  }

  setActivePropertyId(id: string): void {
    this.keys.set(KEYS.activePropertyId, id);
    notifyDataChanged('all');
  }
}
