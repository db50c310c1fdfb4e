// The page's coordinator, its code (with the WebDAV client) loaded on the first call: no start
// needs it before the first page. Calls made meanwhile wait for it and keep their order.
import type { SyncCoordinator, SyncHost, SyncResult } from './SyncCoordinator';

type CoordinatorModule = typeof import('./SyncCoordinator');

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export class LaterSyncCoordinator {
  private coordinator: Promise<SyncCoordinator> | null = null;
  private readonly listeners = new Set<(syncing: boolean) => void>();

  constructor(
    private readonly host: SyncHost,
    private readonly load: () => Promise<CoordinatorModule> = () => import('./SyncCoordinator'),
  ) {}

  syncUp(force = false): Promise<SyncResult> {
    return this.call((c) => c.syncUp(force));
  }

  syncDown(force = false): Promise<SyncResult> {
    return this.call((c) => c.syncDown(force));
  }

  /** Hears whether a sync runs; the coordinator is not loaded for it. */
  subscribe(listener: (syncing: boolean) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private call(run: (c: SyncCoordinator) => Promise<SyncResult>): Promise<SyncResult> {
    this.coordinator ??= this.load().then(({ SyncCoordinator }) => {
      const made = new SyncCoordinator(this.host);
      made.subscribe((syncing) => {
        for (const listener of [...this.listeners]) listener(syncing);
      });
      return made;
    });
    const pending = this.coordinator;
    return pending.then(run, (err: unknown) => {
      // a build replaced under the page: this try fails as a sync that could not run
      if (this.coordinator === pending) this.coordinator = null;
      return { success: false, error: message(err) };
    });
  }
}
