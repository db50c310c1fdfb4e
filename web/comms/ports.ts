import type { SQLiteStore } from '../store';

// This room stands below the project and shell rooms: the app entry hands it the open
// project's store and the online state.

let storeSource: (() => SQLiteStore) | null = null;
let onlineSource: (() => boolean) | null = null;
let checkInSource: (() => Promise<unknown>) | null = null;

export function connectComms(sources: {
  store: () => SQLiteStore;
  online: () => boolean;
  /** Brings the check-in requests in step with the bookings (the guests room's service). */
  regenerateRequests?: () => Promise<unknown>;
}): void {
  storeSource = sources.store;
  onlineSource = sources.online;
  checkInSource = sources.regenerateRequests ?? null;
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
