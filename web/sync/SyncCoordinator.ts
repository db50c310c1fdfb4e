// The one whole-database sync coordinator of the page. Each call reads the settings, then
// goes through the desktop host's webdav_sync when the open project lives in a project
// folder, and speaks WebDAV itself everywhere else. Calls run one at a time; an upload
// asked for while another waits joins it.
import { isSqliteBytes, logger, notifyDataChanged, type SQLiteStore, type UserSettings } from '../store';
import { base64ToBytes, bytesToBase64 } from './base64';
import { allowedWebDavUrl, slugFromFolderPath, slugifyProjectName } from './slug';
import {
  BadCredentials,
  CONNECTION_LOST,
  ConnectionLost,
  DEFAULT_TIMEOUTS,
  missingFolderMessage,
  parseWebDavAddress,
  PreconditionFailed,
  WebDavClient,
  type Precondition,
  type WebDavTimeouts,
} from './WebDavClient';

export interface SyncStateRecord {
  version?: number;
  lastModified?: number;
  sha256?: string;
  clientId?: string;
}

export interface SyncConflict {
  remoteState: unknown;
  localState: unknown;
}

export interface SyncResult {
  success: boolean;
  error?: string;
  conflict?: SyncConflict;
}

/** The native command's answer. */
export interface WebDavSyncResponse {
  success: boolean;
  error: string | null;
  conflict: boolean;
  remoteState: unknown;
  localState: unknown;
  conflictPaths: { localCopy?: string; remoteCopy?: string } | null;
  dbBase64: string | null;
  applied: boolean | null;
}

/** What the coordinator needs of the page around it (the project room gives it). */
export interface SyncHost {
  getStore(): SQLiteStore;
  getCurrentProjectId(): string | null;
  /** The project folder the open project lives in, when that is its home; else null. */
  getProjectFolder(): string | null;
  isDesktop(): boolean;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Writes the open project where it lives (after a download replaced its database). */
  persist(): Promise<void>;
  storage?: Pick<Storage, 'getItem' | 'setItem'>;
  fetch?: typeof fetch;
  timeouts?: WebDavTimeouts;
}

export const NOT_CONFIGURED = 'WebDAV not configured';
export const NO_PROJECT = 'No hay ningún proyecto abierto.';
export const PASSWORD_ELSEWHERE =
  'La contraseña WebDAV se guardó en otro dispositivo: vuelve a introducirla.';
export const INSECURE_URL = 'Refusing WebDAV url: only https, or http to this machine, is allowed';
export const NEEDS_DESKTOP = 'WebDAV sync through the host needs the desktop runtime';
export const NO_FOLDER = 'No project folder path set';
export const ANOTHER_DEVICE_SYNCING =
  'Otro dispositivo está sincronizando este proyecto: vuelve a intentarlo en un momento.';
export const NOTHING_CHANGED = 'No se cambió nada en el servidor.';
export const UPLOAD_UNFINISHED =
  'La base de datos pudo quedar subida sin su estado: vuelve a subir para terminar.';
export const CLIENT_ID_KEY = 'varnelo_sync_client_id';
export const STATE_KEY_PREFIX = 'sync_state_';

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource));
  let out = '';
  for (const b of digest) out += b.toString(16).padStart(2, '0');
  return out;
}

function parseState(text: string | null | undefined): SyncStateRecord | null {
  if (!text) return null;
  return JSON.parse(text) as SyncStateRecord;
}

function memoryStorage(): Pick<Storage, 'getItem' | 'setItem'> {
  const values = new Map<string, string>();
  return {
    getItem: (k) => values.get(k) ?? null,
    setItem: (k, v) => void values.set(k, v),
  };
}

/**
 * Loads downloaded bytes into the store. Credentials the incoming database sealed on another
 * installation cannot be read here: this installation's own are kept in their place, so both
 * go on syncing. True when a credential was carried over (the database then differs).
 */
export async function loadKeepingCredentials(
  store: SQLiteStore,
  bytes: Uint8Array,
  projectId: string | null,
): Promise<boolean> {
  const before = await store.getSettings().catch(() => null);
  await store.load(bytes, { projectId });
  if (!before) return false;
  const after = await store.getSettings();
  const unreadable = after.unreadable_credentials ?? [];
  const carried = unreadable.filter((f) => typeof before[f] === 'string' && before[f] !== '');
  if (carried.length === 0) return false;
  const record: UserSettings = {
    ...after,
    unreadable_credentials: unreadable.filter((f) => !carried.includes(f)),
  };
  for (const field of carried) record[field] = before[field];
  await store.saveSettings(record);
  return true;
}

export class SyncCoordinator {
  isSyncing = false;
  readonly clientId: string;
  private readonly listeners: ((syncing: boolean) => void)[] = [];
  private readonly storage: Pick<Storage, 'getItem' | 'setItem'>;
  private queue: Promise<unknown> = Promise.resolve();
  /** An upload not started yet: later uploads of the same kind join it. */
  private waitingUp: { force: boolean; result: Promise<SyncResult> } | null = null;
  /** Server locks of runs cut off mid-way (the server went away), for the next run. */
  private readonly strandedLocks = new Map<string, string>();

  constructor(private readonly host: SyncHost) {
    this.storage = host.storage ?? (typeof localStorage !== 'undefined' ? localStorage : memoryStorage());
    let id = this.storage.getItem(CLIENT_ID_KEY);
    if (!id) {
      id = crypto.randomUUID();
      this.storage.setItem(CLIENT_ID_KEY, id);
    }
    this.clientId = id;
  }

  isDesktopRuntime(): boolean {
    return this.host.isDesktop();
  }

  /** The remote folder as it names the local state's key (the id percent-encoded). */
  getRemotePath(): string {
    return `/VarneloSync/${encodeURIComponent(this.host.getCurrentProjectId() || 'default')}`;
  }

  /** The remote folder as names; the client encodes each one on the wire. */
  private remoteFolder(): string {
    return `/VarneloSync/${this.host.getCurrentProjectId() || 'default'}`;
  }

  subscribe(listener: (syncing: boolean) => void): () => void {
    this.listeners.push(listener);
    return () => {
      for (let i = this.listeners.indexOf(listener); i >= 0; i = this.listeners.indexOf(listener))
        this.listeners.splice(i, 1);
    };
  }

  notifyListeners(): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(this.isSyncing);
      } catch (err) {
        logger.error('[Sync] listener failed', err);
      }
    }
  }

  syncUp(force = false): Promise<SyncResult> {
    if (this.waitingUp && this.waitingUp.force === force) return this.waitingUp.result;
    const entry: { force: boolean; result: Promise<SyncResult> } = {
      force,
      result: Promise.resolve({ success: false }),
    };
    entry.result = this.enqueue(() => {
      if (this.waitingUp === entry) this.waitingUp = null;
      return this.run('up', force);
    });
    this.waitingUp = entry;
    return entry.result;
  }

  syncDown(force = false): Promise<SyncResult> {
    return this.enqueue(() => this.run('down', force));
  }

  private enqueue(task: () => Promise<SyncResult>): Promise<SyncResult> {
    const run = this.queue.then(task, task);
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async run(direction: 'up' | 'down', force: boolean): Promise<SyncResult> {
    const store = this.host.getStore();
    if (!store.isReady()) return { success: false, error: NO_PROJECT };
    // The settings are read at every call: turning sync off, or a new address or password,
    // counts at once. Reading the store is the one failure that rejects.
    const settings = await store.getSettings();
    const enabled = settings.webdav_sync_enabled === true || Number(settings.webdav_sync_enabled) === 1;
    const url = typeof settings.webdav_url === 'string' ? settings.webdav_url.trim() : '';
    if (!enabled || !url) return { success: false, error: NOT_CONFIGURED };
    const address = parseWebDavAddress(url);
    if ('error' in address) return { success: false, error: address.error };
    if (!allowedWebDavUrl(address.base)) return { success: false, error: INSECURE_URL };
    if (settings.unreadable_credentials?.includes('webdav_pass'))
      return { success: false, error: PASSWORD_ELSEWHERE };
    const connection = {
      url,
      user: typeof settings.webdav_user === 'string' ? settings.webdav_user : '',
      pass: typeof settings.webdav_pass === 'string' ? settings.webdav_pass : '',
    };
    if (this.host.isDesktop() && this.host.getProjectFolder()) {
      try {
        const answer = await this.webdavSync(
          direction,
          { ...connection, slug: this.host.getCurrentProjectId() ?? '' },
          { force },
        );
        if (answer.success) return { success: true };
        if ('conflict' in answer && answer.conflict)
          return {
            success: false,
            error: answer.error ?? undefined,
            conflict: { remoteState: answer.remoteState, localState: answer.localState },
          };
        return {
          success: false,
          error: answer.error || (direction === 'up' ? 'SyncUp failed' : 'SyncDown failed'),
        };
      } catch (err) {
        return { success: false, error: message(err) };
      }
    }
    let dav: WebDavClient;
    try {
      dav = new WebDavClient(
        connection,
        this.host.fetch,
        this.host.timeouts ?? DEFAULT_TIMEOUTS,
        Date.now,
        this.strandedLocks,
      );
    } catch (err) {
      return { success: false, error: message(err) };
    }
    this.isSyncing = true;
    this.notifyListeners();
    try {
      return direction === 'up'
        ? await this.upInPage(dav, store, force)
        : await this.downInPage(dav, store, force);
    } finally {
      this.isSyncing = false;
      this.notifyListeners();
    }
  }

  private async upInPage(dav: WebDavClient, store: SQLiteStore, force: boolean): Promise<SyncResult> {
    const folder = this.remoteFolder();
    const statePath = `${folder}/state.json`;
    const stateKey = STATE_KEY_PREFIX + this.getRemotePath();
    let locked = false;
    // past this point the server's db.sqlite may be the new one
    let replaced = false;
    try {
      const bytes = await store.export();
      const digest = await sha256Hex(bytes);
      // Only a missing state is no state: a refused or failed read stops the run.
      const before = await dav.getTextAndTag(statePath);
      const remote = parseState(before?.text);
      // The server already holds exactly these bytes (a run cut after it stored everything):
      // both sides agree.
      if (before?.text && remote?.sha256 === digest) {
        this.storage.setItem(stateKey, before.text);
        return { success: true };
      }
      if (!force && before?.text) {
        const local = parseState(this.storage.getItem(stateKey));
        // Another installation's data on the server, and this one never synced it (no local
        // state) or synced an older state: sending would silently replace it.
        if (remote?.clientId !== this.clientId && (!local || remote?.sha256 !== local.sha256))
          return {
            success: false,
            error: 'Conflict: Remote has newer changes',
            conflict: { remoteState: remote, localState: local },
          };
      }
      // The folders come first: on a new server the lock has nowhere to go before them.
      await this.makeFolders(dav, folder);
      if (!(await dav.acquireLock(folder, this.clientId)))
        return { success: false, error: 'Remote project is locked by another client' };
      locked = true;
      // The state was read before the lock: a device that finished in between changed it,
      // and what was decided above no longer holds.
      const current = await dav.getTextAndTag(statePath);
      if ((current?.text ?? null) !== (before?.text ?? null))
        return { success: false, error: ANOTHER_DEVICE_SYNCING };
      let expected: Precondition = { absent: true };
      if (current) {
        if (current.etag) expected = { etag: current.etag };
        else {
          expected = null;
          dav.noteUnconditional(`the server gives no ETag for ${statePath}: it is written unconditionally`);
        }
      }
      await this.removeOwnLeftovers(dav, folder);
      const now = Date.now();
      // a name of this upload's own: two devices never send into one file
      const temp = `${folder}/${this.ownTempPrefix()}${now}`;
      await dav.putFile(temp, bytes, 'application/octet-stream');
      const sent = await dav.head(temp).catch(() => null);
      if (!(await dav.stillHolding(folder))) {
        await dav.deleteFile(temp).catch(() => undefined);
        return { success: false, error: ANOTHER_DEVICE_SYNCING };
      }
      replaced = true;
      await dav.moveFile(temp, `${folder}/db.sqlite`);
      // Only a state that names the database on the server is written.
      if (!(await this.serverHolds(dav, `${folder}/db.sqlite`, bytes.byteLength, digest, sent)))
        return { success: false, error: ANOTHER_DEVICE_SYNCING };
      const state = JSON.stringify({
        version: 1,
        lastModified: now,
        sha256: digest,
        clientId: this.clientId,
      });
      await dav.putFile(statePath, state, 'application/json', expected);
      this.storage.setItem(stateKey, state);
      return { success: true };
    } catch (err) {
      if (err instanceof PreconditionFailed) return { success: false, error: ANOTHER_DEVICE_SYNCING };
      if (err instanceof ConnectionLost)
        return {
          success: false,
          error: `${CONNECTION_LOST} ${replaced ? UPLOAD_UNFINISHED : NOTHING_CHANGED}`,
        };
      logger.error('[Sync] SyncUp failed:', message(err));
      return { success: false, error: message(err) };
    } finally {
      if (locked) await dav.releaseLock(folder);
    }
  }

  private ownTempPrefix(): string {
    return `db.sqlite.uploading.${this.clientId}.`;
  }

  /** Uploads of this installation cut off in earlier runs left their temporary files behind;
   * those of other installations are theirs to clean. Never throws. */
  private async removeOwnLeftovers(dav: WebDavClient, folder: string): Promise<void> {
    const prefix = this.ownTempPrefix();
    const names = await dav.listNames(folder).catch(() => [] as string[]);
    for (const name of names) {
      if (!name.startsWith(prefix) || !/^\d+$/.test(name.slice(prefix.length))) continue;
      await dav.deleteFile(`${folder}/${name}`).catch(() => undefined);
    }
  }

  /** VarneloSync and the project's folder. What a refused MKCOL means is asked of the base
   * folder itself: only its 404 makes it missing. */
  private async makeFolders(dav: WebDavClient, folder: string): Promise<void> {
    const refused = await dav.makeDir('/VarneloSync').then(
      () => null,
      (err: unknown) => err,
    );
    if (refused instanceof BadCredentials || refused instanceof ConnectionLost) throw refused;
    if (refused && !(await dav.folderExists('/'))) throw new Error(missingFolderMessage(dav.folder));
    await dav.makeDir(folder).catch((err: unknown) => {
      if (err instanceof BadCredentials || err instanceof ConnectionLost) throw err;
    });
  }

  /** Whether the server's db.sqlite is the upload just moved there: the size and strong
   * ETag the temporary file had, or else its bytes read back. */
  private async serverHolds(
    dav: WebDavClient,
    path: string,
    size: number,
    digest: string,
    sent: { size: number | null; etag: string | null } | null,
  ): Promise<boolean> {
    const there = await dav.head(path).catch(() => null);
    if (there?.size !== null && there?.size !== undefined && there.size !== size) return false;
    if (sent?.etag && sent.size === size && there?.etag === sent.etag) return true;
    return (await sha256Hex(await dav.getFile(path))) === digest;
  }

  private async downInPage(dav: WebDavClient, store: SQLiteStore, force: boolean): Promise<SyncResult> {
    const remotePath = this.remoteFolder();
    const stateKey = STATE_KEY_PREFIX + this.getRemotePath();
    try {
      const remoteText = await dav.getTextOrNull(`${remotePath}/state.json`);
      if (!remoteText) {
        // Nothing on the server, unless the address itself names no folder.
        if (remoteText === null && !(await dav.folderExists('/')))
          throw new Error(missingFolderMessage(dav.folder));
        return { success: true };
      }
      const remote = parseState(remoteText);
      const local = parseState(this.storage.getItem(stateKey));
      const digest = await sha256Hex(await store.export());
      // The server's state names exactly the bytes here: both sides agree.
      if (remote?.sha256 === digest) {
        this.storage.setItem(stateKey, remoteText);
        return { success: true };
      }
      if (!force && local && remote?.clientId !== this.clientId) {
        if (digest !== local.sha256 && remote?.sha256 !== local.sha256)
          return {
            success: false,
            error: 'Conflict: Both local and remote have changed',
            conflict: { remoteState: remote, localState: local },
          };
      }
      if (force || !local || remote?.sha256 !== local.sha256) {
        logger.log('[Sync] Downloading remote database...');
        const bytes = await dav.getFile(`${remotePath}/db.sqlite`);
        if ((await sha256Hex(bytes)) !== remote?.sha256) throw new Error('Downloaded database hash mismatch');
        if (!isSqliteBytes(bytes))
          throw new Error('Refusing to write: downloaded db.sqlite is not valid SQLite bytes');
        // Load, keep it where the project lives, and only then record it as synced.
        await loadKeepingCredentials(store, bytes, this.host.getCurrentProjectId());
        await this.host.persist();
        this.storage.setItem(stateKey, remoteText);
        notifyDataChanged('all');
        logger.log('[Sync] Remote database applied successfully');
      }
      return { success: true };
    } catch (err) {
      logger.error('[Sync] SyncDown failed:', message(err));
      return { success: false, error: message(err) };
    }
  }

  /** The host's webdav_sync for the open project's folder; a rejection propagates. */
  async webdavSync(
    mode: 'up' | 'down',
    connection: { url: string; user: string; pass: string; slug?: string },
    options: { force?: boolean } = {},
  ): Promise<WebDavSyncResponse | { success: false; error: string }> {
    if (!this.host.isDesktop()) return { success: false, error: NEEDS_DESKTOP };
    const path = this.host.getProjectFolder();
    if (!path) return { success: false, error: NO_FOLDER };
    const store = this.host.getStore();
    const localDbBase64 = bytesToBase64(await store.export());
    const slug = connection.slug ? slugifyProjectName(connection.slug) : slugFromFolderPath(path);
    const answer = (await this.host.invoke('webdav_sync', {
      args: {
        mode,
        url: connection.url,
        user: connection.user,
        pass: connection.pass,
        slug,
        projectPath: path,
        clientId: this.clientId,
        force: options.force === true,
        localDbBase64,
      },
    })) as WebDavSyncResponse;
    if (answer.dbBase64 && mode === 'down' && answer.success) {
      const carried = await loadKeepingCredentials(
        store,
        base64ToBytes(answer.dbBase64),
        this.host.getCurrentProjectId(),
      );
      // The folder holds the downloaded bytes already; with this installation's credentials
      // carried over the project differs from them and is written back.
      if (carried) await this.host.persist();
      notifyDataChanged('all');
    }
    return answer;
  }
}
