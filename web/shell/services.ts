import type { SQLiteStore } from '../store';
import { projectManager } from '../project';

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

/** Puts text on the clipboard; true when it got there. Never throws. */
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // refused: try the copy command
  }
  if (typeof document === 'undefined') return false;
  const area = document.createElement('textarea');
  try {
    area.value = text;
    area.readOnly = true;
    area.setAttribute('style', 'position:fixed;top:0;left:0;opacity:0;pointer-events:none;');
    document.body.appendChild(area);
    area.focus();
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

/** The open project's store (`getStore()` of the project manager). */
export function getCurrentStore(): SQLiteStore {
  return projectManager.getStore();
}
