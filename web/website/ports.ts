import type { SQLiteStore } from '../store';

let storeSource: (() => SQLiteStore) | null = null;

/** The app entry connects the open project's store. */
export function connectWebsiteStore(source: () => SQLiteStore): void {
  storeSource = source;
}

export function websiteStore(): SQLiteStore {
  if (!storeSource) throw new Error('Website store not connected');
  return storeSource();
}
