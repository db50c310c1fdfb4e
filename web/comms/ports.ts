import type { SQLiteStore } from '../store';

// This room stands below the project and shell rooms: the app entry hands it the open
// project's store and the online state.

let storeSource: (() => SQLiteStore) | null = null;
let onlineSource: (() => boolean) | null = null;
let checkInSource: (() => Promise<unknown>) | null = null;
let propertySource: (() => string) | null = null;
let onlineWatch: ((listener: (online: boolean) => void) => () => void) | null = null;

export function connectComms(sources: {
  store: () => SQLiteStore;
  online: () => boolean;
  /** Brings the check-in requests in step with the bookings (the guests room's service). */
  regenerateRequests?: () => Promise<unknown>;
  /** The active property, where the inbox files the conversations it starts. */
  activePropertyId?: () => string;
  /** Calls the listener now with the online state and on every change; answers the unsubscribe. */
  watchOnline?: (listener: (online: boolean) => void) => () => void;
}): void {
  storeSource = sources.store;
  onlineSource = sources.online;
  checkInSource = sources.regenerateRequests ?? null;
  propertySource = sources.activePropertyId ?? null;
  onlineWatch = sources.watchOnline ?? null;
}

/** The active property's id ("prop_default" when none was chosen). */
export function activePropertyId(): string {
  return propertySource?.() ?? 'prop_default';
}

/** Follows the online state: now, and on every change of the browser's online and offline events. */
export function watchOnline(listener: (online: boolean) => void): () => void {
  if (onlineWatch) return onlineWatch(listener);
  const on = () => listener(true);
  const off = () => listener(false);
  listener(isOnline());
  globalThis.addEventListener?.('online', on);
  globalThis.addEventListener?.('offline', off);
  return () => {
    globalThis.removeEventListener?.('online', on);
    globalThis.removeEventListener?.('offline', off);
  };
}

/** Regenerates the check-in requests; nothing to do when no service was connected. */
export async function regenerateCheckInRequests(): Promise<void> {
  if (checkInSource) await checkInSource();
}

/** The open project's store. */
export function commsStore(): SQLiteStore {
  if (!storeSource) throw new Error('No project store connected');
  return storeSource();
}

/** Whether the browser reports that it is online. */
export function isOnline(): boolean {
  if (onlineSource) return onlineSource();
  return globalThis.navigator?.onLine ?? true;
}

/** What a service waits and draws with; tests script both. */
export interface Simulation {
  random: () => number;
  wait: (ms: number) => Promise<void>;
  now: () => number;
}

export const realSimulation = (): Simulation => ({
  random: Math.random,
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: Date.now,
});
