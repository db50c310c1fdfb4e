// The linked project file: a file on the user's disk chosen through the File System Access
// pickers, holding the project as a full backup ZIP. Its handle is remembered in IndexedDB
// so the next start can open the same file again.

export const NO_FSA = 'File System Access API no está disponible en este navegador.';
export const NO_OPEN_FILE_SAVE = 'No hay ningún archivo de proyecto abierto. Usa "Guardar como" primero.';
export const NO_OPEN_FILE = 'No hay ningún archivo de proyecto abierto.';

const HANDLES_DB = 'VarneloFileHandles';
const HANDLES_STORE = 'handles';
const LAST = 'last';

export type PermissionMode = 'read' | 'readwrite';
export type PermissionAnswer = 'granted' | 'denied' | 'prompt';

interface PermissionHandle {
  queryPermission?(d: { mode: PermissionMode }): Promise<PermissionAnswer>;
  requestPermission?(d: { mode: PermissionMode }): Promise<PermissionAnswer>;
}

type PickerWindow = {
  showOpenFilePicker?: (options?: unknown) => Promise<FileSystemFileHandle[]>;
  showSaveFilePicker?: (options?: unknown) => Promise<FileSystemFileHandle>;
};

const FILTER_OPEN = [
  { description: 'Varnelo Project', accept: { 'application/octet-stream': ['.varnelo', '.sqlite', '.zip'] } },
];
const FILTER_SAVE = [
  { description: 'Varnelo Project', accept: { 'application/octet-stream': ['.varnelo'] } },
];

const isAbort = (err: unknown) => (err as { name?: string } | null)?.name === 'AbortError';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

export interface OpenedFile {
  bytes: Uint8Array;
  name: string;
  lastModified: number;
}

export class ProjectFileProvider {
  fileHandle: FileSystemFileHandle | null = null;
  fileName: string | null = null;
  private opening: Promise<IDBDatabase> | null = null;

  constructor(
    private readonly scope: PickerWindow = globalThis as PickerWindow,
    private readonly idb: IDBFactory | undefined = globalThis.indexedDB,
  ) {}

  supportsFileSystemAccess(): boolean {
    return (
      typeof this.scope.showOpenFilePicker === 'function' &&
      typeof this.scope.showSaveFilePicker === 'function'
    );
  }

  private db(): Promise<IDBDatabase> {
    if (!this.idb) return Promise.reject(new Error('IndexedDB no está disponible'));
    this.opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      const req = this.idb!.open(HANDLES_DB, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(HANDLES_STORE)) {
          req.result.createObjectStore(HANDLES_STORE, { keyPath: 'id' });
        }
      };
      req.onsuccess = () => {
        const db = req.result;
        db.onclose = () => (this.opening = null);
        resolve(db);
      };
      req.onerror = () => {
        this.opening = null;
        reject(req.error ?? new Error('IndexedDB open failed'));
      };
    });
    return this.opening;
  }

  private async tx<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const db = await this.db();
    const t = db.transaction(HANDLES_STORE, mode);
    const result = await request(work(t.objectStore(HANDLES_STORE)));
    await new Promise<void>((resolve, reject) => {
      t.oncomplete = () => resolve();
      t.onerror = () => reject(t.error ?? new Error('IndexedDB transaction failed'));
      t.onabort = () => reject(t.error ?? new Error('IndexedDB transaction aborted'));
    });
    return result;
  }

  async persistLastHandle(): Promise<void> {
    if (!this.supportsFileSystemAccess() || !this.fileHandle) return;
    try {
      await this.tx('readwrite', (s) =>
        s.put({ id: LAST, handle: this.fileHandle, name: this.fileName, updatedAt: Date.now() }),
      );
    } catch (err) {
      console.warn('[ProjectFileProvider] Failed to persist last file handle', err);
    }
  }

  async clearPersistedHandle(): Promise<void> {
    try {
      await this.tx('readwrite', (s) => s.delete(LAST));
    } catch (err) {
      console.warn('[ProjectFileProvider] Failed to clear persisted handle', err);
    }
  }

  async restoreLastHandle(): Promise<boolean> {
    if (!this.supportsFileSystemAccess()) return false;
    try {
      const record = (await this.tx('readonly', (s) => s.get(LAST))) as
        { handle?: FileSystemFileHandle; name?: string } | undefined;
      if (!record?.handle) return false;
      this.fileHandle = record.handle;
      this.fileName = record.name || record.handle.name;
      return true;
    } catch (err) {
      console.warn('[ProjectFileProvider] Failed to restore last handle', err);
      return false;
    }
  }

  private async permission(
    kind: 'queryPermission' | 'requestPermission',
    mode: PermissionMode,
  ): Promise<PermissionAnswer> {
    const handle = this.fileHandle as (FileSystemFileHandle & PermissionHandle) | null;
    const fn = handle?.[kind];
    if (!handle || typeof fn !== 'function') return 'prompt';
    try {
      return await fn.call(handle, { mode: mode === 'readwrite' ? 'readwrite' : 'read' });
    } catch {
      return 'prompt';
    }
  }

  queryPermission(mode: PermissionMode = 'read'): Promise<PermissionAnswer> {
    return this.permission('queryPermission', mode);
  }

  requestPermission(mode: PermissionMode = 'read'): Promise<PermissionAnswer> {
    return this.permission('requestPermission', mode);
  }

  /**
   * Whether the linked file may be written now: the browser is asked, and the user too when
   * the browser allows it (during a click). Without a permission API the write decides.
   */
  async canWrite(): Promise<boolean> {
    const handle = this.fileHandle as (FileSystemFileHandle & PermissionHandle) | null;
    if (!handle) return false;
    if (typeof handle.queryPermission !== 'function') return true;
    if ((await this.queryPermission('readwrite')) === 'granted') return true;
    return (await this.requestPermission('readwrite')) === 'granted';
  }

  private hold(handle: FileSystemFileHandle): void {
    this.fileHandle = handle;
    this.fileName = handle.name;
  }

  /** The chosen file, or null when the user cancelled. The handle is held but not yet remembered. */
  async pickProjectFile(): Promise<{ handle: FileSystemFileHandle; file: OpenedFile } | null> {
    if (!this.supportsFileSystemAccess()) throw new Error(NO_FSA);
    let handles: FileSystemFileHandle[];
    try {
      handles = await this.scope.showOpenFilePicker!({
        multiple: false,
        types: FILTER_OPEN,
        excludeAcceptAllOption: false,
      });
    } catch (err) {
      if (isAbort(err)) return null;
      throw err;
    }
    const handle = handles[0];
    if (!handle) return null;
    const f = await handle.getFile();
    return {
      handle,
      file: { bytes: new Uint8Array(await f.arrayBuffer()), name: handle.name, lastModified: f.lastModified },
    };
  }

  /** Holds and remembers `handle` as the linked file. */
  async link(handle: FileSystemFileHandle): Promise<void> {
    this.hold(handle);
    await this.persistLastHandle();
  }

  async openProjectFile(): Promise<Uint8Array | null> {
    const picked = await this.pickProjectFile();
    if (!picked) return null;
    await this.link(picked.handle);
    return picked.file.bytes;
  }

  /** A new file chosen in the save picker (not yet held), or null when the user cancelled. */
  async pickNewFile(name: string): Promise<FileSystemFileHandle | null> {
    if (!this.supportsFileSystemAccess()) throw new Error(NO_FSA);
    const suggestedName = name.endsWith('.varnelo') ? name : `${name}.varnelo`;
    try {
      return await this.scope.showSaveFilePicker!({ suggestedName, types: FILTER_SAVE });
    } catch (err) {
      if (isAbort(err)) return null;
      throw err;
    }
  }

  async createNewProjectFile(name: string): Promise<boolean> {
    const handle = await this.pickNewFile(name);
    if (!handle) return false;
    await this.link(handle);
    return true;
  }

  async saveProjectFile(bytes: Uint8Array): Promise<void> {
    const handle = this.fileHandle;
    if (!handle) throw new Error(NO_OPEN_FILE_SAVE);
    const writable = await handle.createWritable();
    try {
      await writable.write(bytes as unknown as FileSystemWriteChunkType);
      await writable.close();
    } catch (err) {
      await writable.abort().catch(() => {});
      throw err;
    }
    await this.persistLastHandle();
  }

  async saveAsProjectFile(bytes: Uint8Array, suggestedName: string): Promise<void> {
    if (!this.supportsFileSystemAccess()) throw new Error(NO_FSA);
    const handle = await this.scope.showSaveFilePicker!({ suggestedName, types: FILTER_SAVE });
    await this.link(handle);
    await this.saveProjectFile(bytes);
  }

  async readOpenProjectFile(): Promise<OpenedFile> {
    const handle = this.fileHandle;
    if (!handle) throw new Error(NO_OPEN_FILE);
    const f = await handle.getFile();
    return { bytes: new Uint8Array(await f.arrayBuffer()), name: handle.name, lastModified: f.lastModified };
  }

  /** When the linked file was last modified, as its system tells it. */
  async openFileLastModified(): Promise<number> {
    const handle = this.fileHandle;
    if (!handle) throw new Error(NO_OPEN_FILE);
    return (await handle.getFile()).lastModified;
  }

  async readOpenProjectFileBytes(): Promise<Uint8Array> {
    return (await this.readOpenProjectFile()).bytes;
  }

  getProjectDisplayName(): string {
    return this.fileName || 'Sin archivo';
  }

  hasOpenFile(): boolean {
    return this.fileHandle !== null;
  }

  clearHandle(): void {
    this.fileHandle = null;
    this.fileName = null;
  }
}

/** The project id of a linked file: a hash of its UTF-8 name, for any name, without clashes. */
export async function linkedFileProjectId(name: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(name));
  const hex = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `proj_file_${hex.slice(0, 16)}`;
}
