// The browser keys (localStorage) the project room keeps: their names, and reads and writes
// that never throw. A storage that refuses counts as no value: every key is only a
// convenience for the next start.

export const KEYS = {
  /** The library project start-up opens, and its mode. */
  activeProjectId: 'active_project_id',
  activeProjectMode: 'active_project_mode',
  activePropertyId: 'activePropertyId',
  /** The desktop workspace start-up opens, and the identity of its project. */
  workspacePath: 'vn_workspace_path',
  workspaceProjectId: 'vn_workspace_project_id',
  workspaceName: 'vn_workspace_name',
  /** The desktop project folder start-up opens, and its descriptor. */
  lastProjectPath: 'vn_last_project_path',
  lastProjectJson: 'vn_last_project_json',
  /** Why the linked file could last not be written. */
  fsaLastError: 'vn_fsa_last_error',
  lastBackupDate: 'varnelo_last_backup_date',
  lastRestoreDate: 'varnelo_last_restore_date',
  syncInterval: 'varnelo_sync_interval',
  syncPending: 'varnelo_sync_pending',
  /** Diagnostics: a booking whose row is logged after each library open. */
  debugRevertBookingId: 'debug_revert_booking_id',
} as const;

export type KeyName = (typeof KEYS)[keyof typeof KEYS];

/** The small piece of localStorage the managers use; a storage error counts as no value. */
export interface KeyStore {
  get(key: KeyName): string | null;
  set(key: KeyName, value: string): void;
  remove(key: KeyName): void;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export const browserKeys: KeyStore = {
  get(key) {
    try {
      return storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      storage()?.setItem(key, value);
    } catch {
      // storage full or disabled
    }
  },
  remove(key) {
    try {
      storage()?.removeItem(key);
    } catch {
      // as above
    }
  },
};

export function memoryKeys(initial: Partial<Record<KeyName, string>> = {}): KeyStore {
  const map = new Map<string, string>(Object.entries(initial));
  return {
    get: (k) => map.get(k) ?? null,
    set: (k, v) => void map.set(k, v),
    remove: (k) => void map.delete(k),
  };
}
