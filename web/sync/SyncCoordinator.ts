// The one whole-database sync coordinator of the page. This is its smallest form: the
// interface its callers rely on, the "not configured" answer and the activity listeners.
// The WebDAV transports (the host's webdav_sync for project folders, in-page WebDAV
// elsewhere) take the place of `transport` below.
import type { SQLiteStore, UserSettings } from '../store';

export interface SyncConflict {
  remoteState: unknown;
  localState: unknown;
}

export interface SyncResult {
  success: boolean;
  error?: string;
  conflict?: SyncConflict;
}

export type SyncDirection = 'up' | 'down';

export interface SyncTransport {
  run(
    direction: SyncDirection,
    settings: UserSettings,
    store: SQLiteStore,
    force: boolean,
  ): Promise<SyncResult>;
}

export const NOT_CONFIGURED = 'WebDAV not configured';
export const NO_PROJECT = 'No hay ningún proyecto abierto.';
export const NOT_AVAILABLE = 'La sincronización WebDAV no está disponible en esta versión.';

const unavailable: SyncTransport = {
  run: async () => ({ success: false, error: NOT_AVAILABLE }),
};

export class SyncCoordinator {
  private readonly listeners = new Set<(active: boolean) => void>();

  constructor(
    private readonly getStore: () => SQLiteStore,
    private readonly transport: SyncTransport = unavailable,
  ) {}

  syncUp(force = false): Promise<SyncResult> {
    return this.sync('up', force);
  }

  syncDown(force = false): Promise<SyncResult> {
    return this.sync('down', force);
  }

  /** Listener of the coordinator's own uploads and downloads (true at the start, false at the end). */
  subscribe(listener: (active: boolean) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private announce(active: boolean): void {
    for (const l of [...this.listeners]) {
      try {
        l(active);
      } catch {
        // a listener's failure is its own
      }
    }
  }

  private async sync(direction: SyncDirection, force: boolean): Promise<SyncResult> {
    const store = this.getStore();
    if (!store.isReady()) return { success: false, error: NO_PROJECT };
    // Reading the store is the one failure that rejects.
    const settings = (await store.getSettings()) as UserSettings & {
      webdav_sync_enabled?: unknown;
      webdav_url?: unknown;
    };
    const enabled = settings.webdav_sync_enabled === true || Number(settings.webdav_sync_enabled) === 1;
    if (!enabled || !settings.webdav_url) return { success: false, error: NOT_CONFIGURED };
    this.announce(true);
    try {
      return await this.transport.run(direction, settings, store, force);
    } catch (err) {
      return { success: false, error: err instanceof Error ? err.message : String(err) };
    } finally {
      this.announce(false);
    }
  }
}
