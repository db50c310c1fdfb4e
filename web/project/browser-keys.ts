// The page's browser keys (localStorage, and sessionStorage for one tab): their names, and
// reads and writes that never throw. A storage that refuses counts as no value: every key is
// only a convenience for the next start.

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
  /** The linked file as last read or written in step with the library copy (JSON). */
  fsaInStep: 'vn_fsa_in_step',
  lastBackupDate: 'varnelo_last_backup_date',
  lastRestoreDate: 'varnelo_last_restore_date',
  syncInterval: 'varnelo_sync_interval',
  syncPending: 'varnelo_sync_pending',
  /** Diagnostics: a booking whose row is logged after each library open. */
  debugRevertBookingId: 'debug_revert_booking_id',
  /** Developer aids: the counts overlay, and the diagnostics entry without `?diag=1`. */
  debugMode: 'varnelo_debug_mode',
  enableDiagnostics: 'vn_enable_diagnostics',
} as const;

export type KeyName = (typeof KEYS)[keyof typeof KEYS];

/** Keys of one tab (sessionStorage). */
export const SESSION_KEYS = {
  /** After the next reload the start screen shows once, though a project opens. */
  forceShowStart: 'forceShowStart',
} as const;

export type SessionKeyName = (typeof SESSION_KEYS)[keyof typeof SESSION_KEYS];

/** The keys that choose what start-up opens, by the place they remember. */
export const STARTUP_KEYS = {
  library: [KEYS.activeProjectId, KEYS.activeProjectMode],
  folder: [KEYS.lastProjectPath, KEYS.lastProjectJson],
  workspace: [KEYS.workspacePath, KEYS.workspaceProjectId, KEYS.workspaceName],
} as const;

/** Each project's state of an older sync (one key a project): a recovery forgets them. */
export const SYNC_STATE_PREFIX = 'sync_state_';

/** The small piece of a storage the managers use; a storage error counts as no value. */
export interface KeyStoreOf<K extends string> {
  get(key: K): string | null;
  set(key: K, value: string): void;
  remove(key: K): void;
}

export type KeyStore = KeyStoreOf<KeyName>;

function keysIn<K extends string>(storage: () => Storage | undefined): KeyStoreOf<K> {
  const open = (): Storage | null => {
    try {
      return storage() ?? null;
    } catch {
      return null;
    }
  };
  return {
    get(key) {
      try {
        return open()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    set(key, value) {
      try {
        open()?.setItem(key, value);
      } catch {
        // storage full or disabled
      }
    },
    remove(key) {
      try {
        open()?.removeItem(key);
      } catch {
        // as above
      }
    },
  };
}

export const browserKeys: KeyStore = keysIn(() => globalThis.localStorage);
export const sessionKeys: KeyStoreOf<SessionKeyName> = keysIn(() => globalThis.sessionStorage);

export function memoryKeys(initial: Partial<Record<KeyName, string>> = {}): KeyStore {
  const map = new Map<string, string>(Object.entries(initial));
  return {
    get: (k) => map.get(k) ?? null,
    set: (k, v) => void map.set(k, v),
    remove: (k) => void map.delete(k),
  };
}
