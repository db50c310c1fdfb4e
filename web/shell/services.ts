import type { SQLiteStore } from '../store';
import { projectManager } from '../project';

export { copyToClipboard } from '../host';

/** The browser's online state, with listeners. */
export class NetworkStatus {
  private static instance: NetworkStatus | null = null;
  online: boolean;
  private readonly listeners: ((online: boolean) => void)[] = [];

  constructor(win: Window | undefined = typeof window !== 'undefined' ? window : undefined) {
    this.online = win?.navigator?.onLine ?? true;
    win?.addEventListener('online', () => this.set(true));
    win?.addEventListener('offline', () => this.set(false));
  }

  static getInstance(): NetworkStatus {
    NetworkStatus.instance ??= new NetworkStatus();
    return NetworkStatus.instance;
  }

  isOnline(): boolean {
    return this.online;
  }

  /** Calls the listener now with the current state and then on every change. */
  subscribe(listener: (online: boolean) => void): () => void {
    this.listeners.push(listener);
    listener(this.online);
    return () => {
      const i = this.listeners.indexOf(listener);
      if (i >= 0) this.listeners.splice(i, 1);
    };
  }

  private set(online: boolean): void {
    if (online === this.online) return;
    this.online = online;
    for (const listener of [...this.listeners]) listener(online);
  }
}

export const networkStatus = NetworkStatus.getInstance();

/** The open project's store (`getStore()` of the project manager). */
export function getCurrentStore(): SQLiteStore {
  return projectManager.getStore();
}
