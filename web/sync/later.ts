// The page's coordinator, its code (with the WebDAV client) loaded on the first call: no start
// needs it before the first page. Calls made meanwhile wait for it and keep their order.
import type { SyncCoordinator, SyncHost, SyncResult } from './SyncCoordinator';

type CoordinatorModule = typeof import('./SyncCoordinator');

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export class LaterSyncCoordinator {
  private coordinator: Promise<SyncCoordinator> | null = null;
  private readonly listeners = new Set<(syncing: boolean) => void>();

  private made: SyncCoordinator | null = null;

  constructor(
    private readonly host: SyncHost,
    private readonly load: () => Promise<CoordinatorModule> = () => import('./SyncCoordinator'),
  ) {
    // The window asks these before it closes: a run under way is cut and its lock let go.
    if (typeof window !== 'undefined') {
      const hooks = window as unknown as Record<string, unknown>;
      hooks.__varneloSyncRunning = () => this.running();
      hooks.__varneloSyncCut = () => this.cut();
    }
  }

  /** Whether an in-page run is under way. */
  running(): boolean {
    return this.made?.running() ?? false;
  }

  /** Cuts the in-page run under way; resolves once it ended and let its lock go. */
  cut(): Promise<void> {
    return this.made?.cut() ?? Promise.resolve();
  }

  /** The notice no sync tab has shown yet, once. */
  async takeNotice(): Promise<string | null> {
    let text: string | null = null;
    await this.call(async (c) => {
      text = c.takeNotice();
      return { success: true };
    });
    return text;
  }

  /** Tells the window which WebDAV server the page may reach. */
  async allowServer(url: string): Promise<void> {
    if (!this.host.isDesktop()) return;
    await this.call(async (c) => {
      await c.allowServer(url);
      return { success: true };
    });
  }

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
      this.made = made;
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
