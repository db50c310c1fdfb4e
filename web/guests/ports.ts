import type { SQLiteStore } from '../store';

// This room sits below the project room, so the app entry hands it the open project's store.

let storeSource: (() => SQLiteStore) | null = null;

export function connectGuestsStore(source: () => SQLiteStore): void {
  storeSource = source;
}

/** The open project's store. */
export function guestsStore(): SQLiteStore {
  if (!storeSource) throw new Error('No project store connected');
  return storeSource();
}
