// The open project's copies in the browser's library and on the sync server: which library
// copy each save is based on, and when a save uploads.
import type { ProjectCounts, SQLiteStore } from '../store';
import type { ProjectMode, ProjectPersistence, SaveOptions, StoredProject } from './ProjectPersistence';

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

export const noSync: SyncPort = {
  syncUp: async () => undefined,
  syncDown: async () => undefined,
};

/** What the library copies need to know of the open project. */
export interface LibraryPort {
  /** `store` holds the open project (and not one still being prepared). */
  isOpen(store: SQLiteStore): boolean;
  /** The counts a save of the open project just took. */
  countsTaken(counts: Pick<ProjectCounts, 'bookings' | 'accounting'>): void;
}

export class LibraryCopies {
  /**
   * `lastModified` of the library copy each project's saves are based on: the copy this tab
   * loaded, or its own last write. A save never replaces a newer copy of another tab.
   */
  private readonly bases = new Map<string, number>();
  /** While set, saves start no background upload (a close uploads once, after its save). */
  private held = false;
  private uploadWhenOpen: SQLiteStore | null = null;
  private downloadAfterOpen: string | null = null;

  constructor(
    private readonly persistence: ProjectLibrary,
    private readonly sync: SyncPort,
    private readonly port: LibraryPort,
  ) {}

  get uploadsHeld(): boolean {
    return this.held;
  }

  async holdingUploads<T>(work: () => Promise<T>): Promise<T> {
    this.held = true;
    try {
      return await work();
    } finally {
      this.held = false;
    }
  }

  load(id: string): Promise<StoredProject | null> {
    return this.persistence.loadProject(id);
  }

  /** A project's record, or null (also when the library cannot be read). */
  async record(id: string): Promise<StoredProject | null> {
    return (await this.persistence.loadProject(id).catch(() => null)) ?? null;
  }

  delete(id: string): Promise<void> {
    return this.persistence.deleteProject(id);
  }

  /** Later saves of `id` are based on the copy of `lastModified`; null: on none. */
  basedOn(id: string, lastModified: number | null): void {
    if (lastModified === null) this.bases.delete(id);
    else this.bases.set(id, lastModified);
  }

  /**
   * Writes `store` to the library as project `id` (a real project is then uploaded).
   * `exported`: the database its caller already exported for this save.
   */
  async write(
    store: SQLiteStore,
    id: string,
    mode: ProjectMode,
    name: string,
    options: SaveOptions = {},
    exported?: Uint8Array,
  ): Promise<void> {
    const bytes = exported ?? (await store.export());
    const counts = await store.getRowCounts();
    if (this.port.isOpen(store)) this.port.countsTaken(counts);
    console.log('[SAVE:PM] exporting_sqlite_bytes', bytes.byteLength);
    const written = await this.persistence.saveProject(
      id,
      name,
      bytes,
      mode,
      counts.bookings,
      counts.accounting,
      { ...options, base: this.bases.get(id) ?? null },
    );
    this.bases.set(id, written);
    console.log('[SAVE:PM] persisted_ok');
    if (mode === 'real' && !this.held) {
      // A store still being prepared is uploaded once it is the open project's.
      if (this.port.isOpen(store)) void this.upload();
      else this.uploadWhenOpen = store;
    }
  }

  /** The library copy another home keeps beside its own: never uploads, never based. */
  async snapshot(
    store: SQLiteStore,
    id: string,
    mode: ProjectMode,
    name: string,
    bytes?: Uint8Array,
  ): Promise<void> {
    bytes ??= await store.export();
    const counts = await store.getRowCounts();
    await this.persistence.saveProject(id, name, bytes, mode, counts.bookings, counts.accounting);
  }

  /** `store` has become the open project's: the upload its preparation held back runs now. */
  opened(store: SQLiteStore): void {
    if (this.uploadWhenOpen === store) void this.upload();
    this.uploadWhenOpen = null;
  }

  /** Uploads the open project; a failure is the sync's to report. */
  upload(): Promise<void> {
    return this.sync.syncUp().then(
      () => undefined,
      () => undefined,
    );
  }

  /** Marks the project just opened for a download; `downloadIfMarked` runs it. */
  markDownload(id: string): void {
    this.downloadAfterOpen = id;
  }

  /** The download marked for `id`, awaited (outside the manager's lock: a download saves). */
  async downloadIfMarked(id: string): Promise<void> {
    if (this.downloadAfterOpen !== id) return;
    this.downloadAfterOpen = null;
    await this.sync.syncDown().catch(() => undefined);
  }

  /** Uploads at most for `limitMs`; the caller goes on either way. */
  uploadWithin(limitMs: number): Promise<void> {
    return Promise.race([this.upload(), new Promise<void>((resolve) => setTimeout(resolve, limitMs))]);
  }
}
