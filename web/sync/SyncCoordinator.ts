// The one whole-database sync coordinator of the page. Each call reads the settings, then
// goes through the desktop host's webdav_sync when the open project lives in a project
// folder, and speaks WebDAV itself everywhere else. Calls run one at a time; an upload
// asked for while another waits joins it.
import {
  isSqliteBytes,
  logger,
  notifyDataChanged,
  pageTurns,
  type SQLiteStore,
  type UserSettings,
} from '../store';
import { base64TextToBytes, bytesToBase64Pieces } from './base64';
import { allowedWebDavUrl, slugFromFolderPath, slugifyProjectName } from './slug';
import {
  BadCredentials,
  ConnectionLost,
  CorsRefused,
  DEFAULT_TIMEOUTS,
  missingFolderMessage,
  parseWebDavAddress,
  PreconditionFailed,
  RunCut,
  ServerRefused,
  TimeoutError,
  WebDavClient,
  type Precondition,
  type WebDavTimeouts,
} from './WebDavClient';

export interface SyncStateRecord {
  version?: number;
  lastModified?: number;
  sha256?: string;
  clientId?: string;
  /** Kept locally: the digest of the project as the sync left it (a download with this
   * installation's own credentials put back differs from the server's bytes). */
  localSha256?: string;
}

export interface SyncConflict {
  remoteState: unknown;
  localState: unknown;
}

export interface SyncResult {
  success: boolean;
  error?: string;
  conflict?: SyncConflict;
  /** Said once per server, in the sync tab: what this server cannot guard. */
  notice?: string;
}

/** The native command's answer. */
export interface WebDavSyncResponse {
  success: boolean;
  error: string | null;
  conflict: boolean;
  remoteState: unknown;
  localState: unknown;
  conflictPaths: { localCopy?: string; remoteCopy?: string } | null;
  /** A long text comes as the pieces it travelled in (the call asks for them). */
  dbBase64: string | { pieces: readonly string[] } | null;
  applied: boolean | null;
  /** False when the server grants no class-2 locks (the lock is only a claim); null when the
   * run ended before the lock. Absent from older hosts. */
  serverLocks?: boolean | null;
}

/** What the coordinator needs of the page around it (the project room gives it). */
export interface SyncHost {
  getStore(): SQLiteStore;
  getCurrentProjectId(): string | null;
  /** The project folder the open project lives in, when that is its home; else null. */
  getProjectFolder(): string | null;
  isDesktop(): boolean;
  /**
   * A host command. With `pieces`, a `{ pieces }` among the arguments travels as a text in
   * those pieces, and a long text of the reply comes as its pieces.
   */
  invoke(cmd: string, args: Record<string, unknown>, options?: { pieces?: boolean }): Promise<unknown>;
  /** Writes the open project where it lives (after a download replaced its database). */
  persist(): Promise<void>;
  storage?: Pick<Storage, 'getItem' | 'setItem'> & { removeItem?(key: string): void };
  fetch?: typeof fetch;
  timeouts?: WebDavTimeouts;
}

export const NOT_CONFIGURED = 'WebDAV not configured';
export const NO_PROJECT = 'No hay ningún proyecto abierto.';
export const PASSWORD_ELSEWHERE =
  'La contraseña WebDAV se guardó en otro dispositivo: vuelve a introducirla.';
export const INSECURE_URL =
  'La dirección WebDAV debe empezar por https:// (http:// solo para este mismo equipo).';
export const CREDENTIALS_IN_URL =
  'La dirección WebDAV lleva usuario y contraseña: quítalos de la dirección y escríbelos en los ' +
  'campos «Usuario» y «Contraseña / App Token».';
export const NEEDS_DESKTOP = 'WebDAV sync through the host needs the desktop runtime';
export const NO_FOLDER = 'No project folder path set';
export const ANOTHER_DEVICE_SYNCING =
  'Otro dispositivo está sincronizando este proyecto: vuelve a intentarlo en un momento.';
export const LOCKED_BY_ANOTHER =
  'Otro dispositivo tiene bloqueado este proyecto en el servidor mientras sincroniza: vuelve a ' +
  'intentarlo en un minuto.';
export const REMOTE_NEWER =
  'Conflicto: la nube tiene cambios de otro dispositivo que este aún no tiene. Descarga primero ' +
  '(«Descargar de Nube») o usa «Forzar» para sustituir la versión de la nube por la tuya.';
export const BOTH_CHANGED =
  'Conflicto: este dispositivo y la nube cambiaron desde la última sincronización. Usa «Forzar» ' +
  'para quedarte con la versión de la nube, o sube la tuya con «Forzar» desde «Subir a la Nube».';
export const HASH_MISMATCH =
  'La base de datos de la nube no es la que su estado describe (una subida a medias): sube de ' +
  'nuevo desde el otro dispositivo, o usa «Forzar» para subir la de este.';
export const NOT_SQLITE =
  'La base de datos de la nube no es un archivo SQLite válido: no se cargó. Sube de nuevo desde ' +
  'el otro dispositivo.';
export const NO_LOCKS_NOTICE =
  'Este servidor WebDAV no ofrece bloqueos (LOCK): no puede impedir que dos dispositivos suban a ' +
  'la vez y uno pise los cambios del otro. Sincroniza desde un solo dispositivo cada vez, o activa ' +
  'los bloqueos en el servidor como indica el README.';
export const NOTHING_CHANGED = 'No se cambió nada en el servidor.';
export const UPLOAD_UNFINISHED =
  'La base de datos pudo quedar subida sin su estado: vuelve a subir para terminar.';
export const CLIENT_ID_KEY = 'varnelo_sync_client_id';
export const STATE_KEY_PREFIX = 'sync_state_';
/** Servers this installation has told the owner cannot keep two devices apart. */
export const NO_LOCKS_KEY_PREFIX = 'varnelo_sync_no_locks:';
/** A notice an automatic run met, kept for the sync tab to show. */
export const PENDING_NOTICE_KEY = 'varnelo_sync_notice';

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

/** Whether the project changed since the sync that recorded `local`. */
function changedSince(local: SyncStateRecord, digest: string): boolean {
  return digest !== local.sha256 && digest !== local.localSha256;
}

/** Where a project's files are on the server: one layout for every writer of the folder. */
interface RemoteNames {
  folder: string;
  db: string;
  syncFolder: string;
  state: string;
  lock: string;
  /** The page's older place, read while the shared state is missing. */
  older: { state: string; db: string };
}

/** A remote state as read, and from which place. */
interface RemoteRead {
  text: string;
  etag: string | null;
  older: boolean;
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

type Storing = Pick<Storage, 'getItem' | 'setItem'> & { removeItem?(key: string): void };

export class SyncCoordinator {
  isSyncing = false;
  readonly clientId: string;
  private readonly listeners: ((syncing: boolean) => void)[] = [];
  private readonly storage: Storing;
  private queue: Promise<unknown> = Promise.resolve();
  /** An upload not started yet: later uploads of the same kind join it. */
  private waitingUp: { force: boolean; result: Promise<SyncResult> } | null = null;
  /** The in-page run under way: cut through its signal; settles when its lock was let go. */
  private current: { cut: AbortController; done: Promise<unknown> } | null = null;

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

  /** The project's folder on the server: the slug of its id, as the host's engine names it. */
  getRemotePath(): string {
    return `/VarneloSync/${slugifyProjectName(this.host.getCurrentProjectId() || 'default')}`;
  }

  private names(): RemoteNames {
    const folder = this.getRemotePath();
    const older = `/VarneloSync/${this.host.getCurrentProjectId() || 'default'}`;
    return {
      folder,
      db: `${folder}/db.sqlite`,
      syncFolder: `${folder}/sync`,
      state: `${folder}/sync/state.json`,
      lock: `${folder}/sync/lock.json`,
      older: { state: `${older}/state.json`, db: `${older}/db.sqlite` },
    };
  }

  private stateKey(): string {
    return STATE_KEY_PREFIX + this.getRemotePath();
  }

  /** This installation's record of the last sync; the older key (the id percent-encoded) is
   * read while the new one is empty. */
  private localState(): SyncStateRecord | null {
    const text =
      this.storage.getItem(this.stateKey()) ??
      this.storage.getItem(
        `${STATE_KEY_PREFIX}/VarneloSync/${encodeURIComponent(this.host.getCurrentProjectId() || 'default')}`,
      );
    try {
      return parseState(text);
    } catch {
      return null;
    }
  }

  private recordState(remoteText: string, localDigest: string): void {
    const record = { ...(JSON.parse(remoteText) as SyncStateRecord), localSha256: localDigest };
    this.storage.setItem(this.stateKey(), JSON.stringify(record));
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

  /** Whether an in-page run is under way (the window asks before it closes). */
  running(): boolean {
    return this.current !== null;
  }

  /** Stops the in-page run under way: its requests are aborted, its lock let go. Resolves
   * when it has ended (at once when none runs). */
  async cut(): Promise<void> {
    const run = this.current;
    if (!run) return;
    run.cut.abort();
    await run.done.catch(() => undefined);
  }

  /** Tells the window which WebDAV server the page may reach (no CORS for it alone). */
  async allowServer(url: string): Promise<void> {
    if (!this.host.isDesktop()) return;
    const address = url.trim() ? parseWebDavAddress(url) : null;
    const allowed =
      address && !('error' in address) && !address.hadCredentials && allowedWebDavUrl(address.base)
        ? address.base
        : '';
    try {
      await this.host.invoke('allow_sync_server', { url: allowed });
    } catch (err) {
      logger.warn('[Sync] allow_sync_server failed:', message(err));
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
    // a password in the address would travel inside every uploaded database
    if (address.hadCredentials) return { success: false, error: CREDENTIALS_IN_URL };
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
        const told =
          'serverLocks' in answer && answer.serverLocks === false ? this.noLocksNotice(address.base) : {};
        if (answer.success) return { success: true, ...told };
        if ('conflict' in answer && answer.conflict)
          return {
            success: false,
            error: answer.error ?? undefined,
            conflict: { remoteState: answer.remoteState, localState: answer.localState },
            ...told,
          };
        return {
          success: false,
          error: answer.error || (direction === 'up' ? 'SyncUp failed' : 'SyncDown failed'),
          ...told,
        };
      } catch (err) {
        return { success: false, error: message(err) };
      }
    }
    await this.allowServer(url);
    const cut = new AbortController();
    let dav: WebDavClient;
    try {
      dav = new WebDavClient(connection, this.host.fetch, this.host.timeouts ?? DEFAULT_TIMEOUTS, Date.now, {
        tokens: this.storage,
        cut: cut.signal,
        crossOrigin: crossOrigin(address.base),
      });
    } catch (err) {
      return { success: false, error: message(err) };
    }
    this.isSyncing = true;
    this.notifyListeners();
    const work = direction === 'up' ? this.upInPage(dav, store, force) : this.downInPage(dav, store, force);
    this.current = { cut, done: work };
    try {
      const result = await work;
      return this.withNotice(dav, result);
    } finally {
      this.current = null;
      this.isSyncing = false;
      this.notifyListeners();
    }
  }

  /** The first time this installation meets a server without locks, the result says so. */
  private withNotice(dav: WebDavClient, result: SyncResult): SyncResult {
    return dav.grantsLocks === false ? { ...result, ...this.noLocksNotice(dav.baseUrl) } : result;
  }

  private noLocksNotice(base: string): { notice?: string } {
    const key = NO_LOCKS_KEY_PREFIX + base;
    if (this.storage.getItem(key)) return {};
    this.storage.setItem(key, '1');
    // a run the owner did not start from the sync tab: the tab shows it when next opened
    this.storage.setItem(PENDING_NOTICE_KEY, NO_LOCKS_NOTICE);
    return { notice: NO_LOCKS_NOTICE };
  }

  /** The notice no sync tab has shown yet, once (null when none). */
  takeNotice(): string | null {
    const text = this.storage.getItem(PENDING_NOTICE_KEY);
    if (text) this.storage.setItem(PENDING_NOTICE_KEY, '');
    return text || null;
  }

  /** The remote state at the shared place, or else at the page's older one; null when none. */
  private async readRemote(dav: WebDavClient, n: RemoteNames): Promise<RemoteRead | null> {
    const shared = await dav.getTextAndTag(n.state);
    if (shared) return { ...shared, older: false };
    const older = await dav.getTextAndTag(n.older.state);
    return older?.text ? { ...older, older: true } : null;
  }

  /** A failure as the owner reads it; an upload cut after the move says so. */
  private failure(err: unknown, direction: 'up' | 'down', replaced = false): SyncResult {
    if (err instanceof PreconditionFailed) return { success: false, error: ANOTHER_DEVICE_SYNCING };
    if (err instanceof ConnectionLost || err instanceof TimeoutError || err instanceof RunCut) {
      const after = direction === 'up' ? ` ${replaced ? UPLOAD_UNFINISHED : NOTHING_CHANGED}` : '';
      return { success: false, error: `${err.message}${after}` };
    }
    if (!(err instanceof BadCredentials || err instanceof CorsRefused || err instanceof ServerRefused))
      logger.error(direction === 'up' ? '[Sync] SyncUp failed:' : '[Sync] SyncDown failed:', message(err));
    return { success: false, error: message(err) };
  }

  private async upInPage(dav: WebDavClient, store: SQLiteStore, force: boolean): Promise<SyncResult> {
    const n = this.names();
    let locked = false;
    // past this point the server's db.sqlite may be the new one
    let replaced = false;
    try {
      // before anything is written: may this page talk to the server at all
      await dav.probe();
      const bytes = await store.export();
      const digest = await sha256Hex(bytes);
      // Only a missing state is no state: a refused or failed read stops the run.
      const before = await this.readRemote(dav, n);
      const remote = parseState(before?.text);
      const local = this.localState();
      // The server already holds exactly these bytes (a run cut after it stored everything):
      // both sides agree.
      if (before && !before.older && remote?.sha256 === digest) {
        this.recordState(before.text, digest);
        return { success: true };
      }
      if (!force && before) {
        // Another installation's data on the server, and this one never synced it (no local
        // state) or synced an older state: sending would silently replace it.
        if (
          remote?.sha256 !== digest &&
          remote?.clientId !== this.clientId &&
          (!local || remote?.sha256 !== local.sha256)
        )
          return {
            success: false,
            error: REMOTE_NEWER,
            conflict: { remoteState: remote, localState: local },
          };
        // Nothing changed here since the sync the server still holds: nothing to send.
        if (!before.older && local && remote?.sha256 === local.sha256 && !changedSince(local, digest))
          return { success: true };
      }
      // The folders come first: on a new server the lock has nowhere to go before them.
      await this.makeFolders(dav, n);
      if (!(await dav.acquireLock(n.lock, this.clientId)))
        return { success: false, error: LOCKED_BY_ANOTHER };
      locked = true;
      // The state was read before the lock: a device that finished in between changed it,
      // and what was decided above no longer holds.
      const current = await this.readRemote(dav, n);
      if ((current?.text ?? null) !== (before?.text ?? null))
        return { success: false, error: ANOTHER_DEVICE_SYNCING };
      let expected: Precondition = { absent: true };
      if (current && !current.older) {
        if (current.etag) expected = { etag: current.etag };
        else {
          expected = null;
          dav.noteUnconditional(`the server gives no ETag for ${n.state}: it is written unconditionally`);
        }
      }
      await this.removeOwnLeftovers(dav, n);
      const now = Date.now();
      // a name of this upload's own: two devices never send into one file
      const temp = `${n.folder}/${this.ownTempPrefix()}${now}`;
      await dav.putFile(temp, bytes, 'application/octet-stream');
      const sent = await dav.head(temp).catch((err: unknown) => {
        if (err instanceof ConnectionLost || err instanceof RunCut) throw err;
        return null;
      });
      if (!(await dav.stillHolding(n.lock))) {
        await dav.deleteFile(temp).catch(() => undefined);
        return { success: false, error: ANOTHER_DEVICE_SYNCING };
      }
      replaced = true;
      await dav.moveFile(temp, n.db);
      // Only a state that names the database on the server is written.
      if (!(await this.serverHolds(dav, n.db, bytes.byteLength, digest, sent)))
        return { success: false, error: ANOTHER_DEVICE_SYNCING };
      const state = JSON.stringify({
        version: 1,
        lastModified: now,
        sha256: digest,
        clientId: this.clientId,
      });
      await dav.putFile(n.state, state, 'application/json', expected);
      this.recordState(state, digest);
      return { success: true };
    } catch (err) {
      return this.failure(err, 'up', replaced);
    } finally {
      if (locked) await dav.releaseLock(n.lock);
    }
  }

  private ownTempPrefix(): string {
    return `db.sqlite.uploading.${this.clientId}.`;
  }

  /** Uploads of this installation cut off in earlier runs left their temporary files behind
   * (whatever a server added after the name: nginx keeps "….0000000013"); those of other
   * installations are theirs to clean. Never throws but for a cut or a lost connection. */
  private async removeOwnLeftovers(dav: WebDavClient, n: RemoteNames): Promise<void> {
    const prefixes: [string, string][] = [
      [n.folder, this.ownTempPrefix()],
      [n.syncFolder, `state.json.tmp.${this.clientId}.`],
    ];
    for (const [folder, prefix] of prefixes) {
      const names = await dav.listNames(folder).catch((err: unknown) => {
        if (err instanceof ConnectionLost || err instanceof RunCut) throw err;
        return [] as string[];
      });
      for (const name of names) {
        if (!name.startsWith(prefix)) continue;
        await dav.deleteFile(`${folder}/${name}`).catch((err: unknown) => {
          if (err instanceof ConnectionLost || err instanceof RunCut) throw err;
        });
      }
    }
  }

  /** VarneloSync, the project's folder and its sync folder. What a refused MKCOL means is
   * asked of the base folder itself: only its 404 makes it missing. */
  private async makeFolders(dav: WebDavClient, n: RemoteNames): Promise<void> {
    const refused = await dav.makeDir('/VarneloSync').then(
      () => null,
      (err: unknown) => err,
    );
    const fatal = (err: unknown) =>
      err instanceof BadCredentials ||
      err instanceof ConnectionLost ||
      err instanceof CorsRefused ||
      err instanceof TimeoutError ||
      err instanceof RunCut;
    if (fatal(refused)) throw refused;
    if (refused && !(await dav.folderExists('/'))) throw new Error(missingFolderMessage(dav.folder));
    for (const folder of [n.folder, n.syncFolder])
      await dav.makeDir(folder).catch((err: unknown) => {
        if (fatal(err)) throw err;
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
    const there = await dav.head(path).catch((err: unknown) => {
      if (err instanceof ConnectionLost || err instanceof RunCut) throw err;
      return null;
    });
    if (there?.size !== null && there?.size !== undefined && there.size !== size) return false;
    if (sent?.etag && sent.size === size && there?.etag === sent.etag) return true;
    return (await sha256Hex(await dav.getFile(path))) === digest;
  }

  private async downInPage(dav: WebDavClient, store: SQLiteStore, force: boolean): Promise<SyncResult> {
    const n = this.names();
    try {
      await dav.probe();
      const read = await this.readRemote(dav, n);
      // nothing on the server (the probe found the base folder there)
      if (!read) return { success: true };
      const remoteText = read.text;
      const remote = parseState(remoteText);
      const local = this.localState();
      const digest = await sha256Hex(await store.export());
      // The server's state names exactly the bytes here: both sides agree.
      if (remote?.sha256 === digest) {
        this.recordState(remoteText, digest);
        return { success: true };
      }
      if (!force && local && remote?.clientId !== this.clientId) {
        if (changedSince(local, digest) && remote?.sha256 !== local.sha256)
          return {
            success: false,
            error: BOTH_CHANGED,
            conflict: { remoteState: remote, localState: local },
          };
      }
      if (force || !local || remote?.sha256 !== local.sha256) {
        logger.log('[Sync] Downloading remote database...');
        const bytes = await dav.getFile(read.older ? n.older.db : n.db);
        if ((await sha256Hex(bytes)) !== remote?.sha256) throw new Error(HASH_MISMATCH);
        if (!isSqliteBytes(bytes)) throw new Error(NOT_SQLITE);
        // Load, keep it where the project lives, and only then record it as synced: with the
        // digest of what this installation keeps (its own credentials put back).
        await loadKeepingCredentials(store, bytes, this.host.getCurrentProjectId());
        await this.host.persist();
        this.recordState(remoteText, await sha256Hex(await store.export()));
        notifyDataChanged('all');
        logger.log('[Sync] Remote database applied successfully');
      }
      return { success: true };
    } catch (err) {
      return this.failure(err, 'down');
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
    // The database goes and comes as Base64 pieces, each encoded or decoded in a step of its
    // own: a whole text of tens of megabytes would hold the page for a long task each way.
    const localDbBase64 = { pieces: await bytesToBase64Pieces(await store.export(), pageTurns()) };
    const slug = connection.slug ? slugifyProjectName(connection.slug) : slugFromFolderPath(path);
    const answer = (await this.host.invoke(
      'webdav_sync',
      {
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
      },
      { pieces: true },
    )) as WebDavSyncResponse;
    localDbBase64.pieces = [];
    if (answer.dbBase64 && mode === 'down' && answer.success) {
      const downloaded = await base64TextToBytes(answer.dbBase64, pageTurns());
      answer.dbBase64 = null;
      const carried = await loadKeepingCredentials(store, downloaded, this.host.getCurrentProjectId());
      // The folder holds the downloaded bytes already; with this installation's credentials
      // carried over the project differs from them and is written back, and the host records
      // that digest as what the sync left, so it never counts as a change here.
      if (carried) {
        await this.host.persist();
        await this.settle(path, slug, await sha256Hex(downloaded), await sha256Hex(await store.export()));
      }
      notifyDataChanged('all');
    }
    return answer;
  }

  private async settle(projectPath: string, slug: string, sha256: string, localSha256: string) {
    try {
      await this.host.invoke('webdav_sync_settled', { args: { projectPath, slug, sha256, localSha256 } });
    } catch (err) {
      logger.warn('[Sync] webdav_sync_settled failed:', message(err));
    }
  }
}

/** Whether the page's requests to `base` cross origins (the browser then checks CORS). */
function crossOrigin(base: string): boolean {
  const here = typeof location !== 'undefined' ? location.origin : null;
  if (!here || here === 'null') return false;
  try {
    return new URL(base).origin !== here;
  } catch {
    return false;
  }
}
