// The page's side of the desktop workspace folder (workspace.json, database.sqlite,
// backups/, media/): remembers the folder, calls the host's workspace and backup commands,
// and checks the SQLite header of every database that crosses the bridge.
import { APP_VERSION, isSqliteBytes } from '../store';
import { extractBackupDatabase } from './backup';
import type { HostText, InvokeOptions } from '../host';
import { base64PiecesForSend, hostBase64ToBytes } from './base64';
import { KEYS, browserKeys, type KeyStore } from './browser-keys';
import { call, type HostCommands } from './host';
import { hostTextOf, safetyBackupFailed } from './host-errors';
import { newProjectDatabase } from './new-database';
import { checkImportedSqlite } from './sqlite-check';

export const NO_WORKSPACE = 'No hay workspace seleccionado';
export const NEEDS_DESKTOP = 'El workspace solo está disponible en la aplicación de escritorio.';
export const INVALID_WORKSPACE_DB = "'database.sqlite' no es un SQLite valido (workspace corrupto)";
export const REFUSE_SAVE = 'No se puede guardar: la base de datos no es un SQLite valido.';
export const INVALID_RESTORED = 'Backup restaurado pero la base de datos resultante es invalida.';
/** The host's answer for a folder that has no database yet. */
const HOST_NO_DATABASE = 'Missing database.sqlite in workspace';

/** The id of a workspace whose workspace.json names none, and of every new workspace database. */
export const WORKSPACE_FALLBACK_ID = 'workspace';
const HOST_INVALID_DATABASE = 'database.sqlite is not a valid SQLite database';

export interface OpenedWorkspace {
  path: string;
  dbBytes: Uint8Array;
  workspaceJson: string;
  dbPath: string;
  workspaceJsonPath: string;
  backupsDir: string;
}

interface OpenWorkspaceResult {
  workspace_json: string;
  db_base64: HostText;
  workspace_json_path: string;
  db_path: string;
  backups_dir: string;
}

export interface WorkspaceDescriptorInfo {
  id: string;
  name: string;
}

/** Prepares the open project for its workspace database being replaced; gives the undo for a failure. */
export type ReplaceGuard = () => Promise<() => void>;

export class WorkspaceManager {
  private replaceGuard: ReplaceGuard | null = null;
  /** The host's answer to an open asked ahead (`readAhead`), until an open takes it. */
  private ahead: { path: string; answer: Promise<OpenWorkspaceResult> } | null = null;

  constructor(
    private readonly host: HostCommands,
    private readonly keys: KeyStore = browserKeys,
  ) {}

  /** Called before a restore or reset replaces the workspace database (the project manager's hold). */
  setReplaceGuard(guard: ReplaceGuard | null): void {
    this.replaceGuard = guard;
  }

  /** Runs a replacement of the workspace database behind the guard; a failure undoes the hold. */
  private async replacing<T>(work: () => Promise<T>): Promise<T> {
    const release = (await this.replaceGuard?.()) ?? (() => undefined);
    try {
      return await work();
    } catch (err) {
      release();
      throw err;
    }
  }

  isEnabled(): boolean {
    return this.host.isDesktop();
  }

  getWorkspacePath(): string | null {
    return this.keys.get(KEYS.workspacePath) || null;
  }

  setWorkspacePath(path: string | null | undefined): void {
    if (path) this.keys.set(KEYS.workspacePath, path);
    else this.keys.remove(KEYS.workspacePath);
  }

  getWorkspaceDisplayName(path: string | null = this.getWorkspacePath()): string {
    if (!path) return 'Workspace';
    const parts = path.replace(/\\/g, '/').split('/').filter(Boolean);
    return parts[parts.length - 1] ?? path;
  }

  /** The id and name a workspace.json text gives the project (empty or bad text: defaults). */
  describe(workspaceJson: string, path: string | null = this.getWorkspacePath()): WorkspaceDescriptorInfo {
    let record: Record<string, unknown> = {};
    try {
      const parsed: unknown = workspaceJson ? JSON.parse(workspaceJson) : {};
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed))
        record = parsed as Record<string, unknown>;
    } catch {
      // an unreadable descriptor counts as an empty one
    }
    const id = typeof record.id === 'string' && record.id.trim() ? record.id : WORKSPACE_FALLBACK_ID;
    const name =
      typeof record.name === 'string' && record.name ? record.name : this.getWorkspaceDisplayName(path);
    return { id, name };
  }

  private async command<T>(cmd: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<T> {
    if (!this.host.isDesktop()) throw new Error(NEEDS_DESKTOP);
    return call<T>(this.host, cmd, args, options);
  }

  /** The host's open of the folder, its database text in the pieces it came in. */
  private openCommand(path: string): Promise<OpenWorkspaceResult> {
    return this.command<OpenWorkspaceResult>('open_workspace', { path }, { pieces: true });
  }

  private requirePath(): string {
    const path = this.getWorkspacePath();
    if (!path) throw new Error(NO_WORKSPACE);
    return path;
  }

  /**
   * Asks the host to open the workspace at `path` now, before anything opens it: the next
   * open, of that path, takes this answer instead of asking again. Start-up asks so while the
   * page's modules are still being evaluated, so the host reads the file meanwhile.
   */
  readAhead(path: string): void {
    if (!this.host.isDesktop()) return;
    const answer = this.openCommand(path);
    // A failure is the open's to report, when it takes the answer.
    answer.catch(() => undefined);
    this.ahead = { path, answer };
  }

  async openWorkspace(path: string): Promise<OpenedWorkspace> {
    const ahead = this.ahead?.path === path ? this.ahead.answer : null;
    this.ahead = null;
    const r = await (ahead ?? this.openCommand(path));
    let bytes: Uint8Array;
    try {
      bytes = await hostBase64ToBytes(r.db_base64);
    } catch {
      throw new Error(INVALID_WORKSPACE_DB);
    }
    if (!isSqliteBytes(bytes)) throw new Error(INVALID_WORKSPACE_DB);
    this.setWorkspacePath(path);
    return {
      path,
      dbBytes: bytes,
      workspaceJson: r.workspace_json,
      dbPath: r.db_path,
      workspaceJsonPath: r.workspace_json_path,
      backupsDir: r.backups_dir,
    };
  }

  async saveWorkspace(path: string, bytes: Uint8Array): Promise<void> {
    if (!isSqliteBytes(bytes)) throw new Error(REFUSE_SAVE);
    const dbB64 = await base64PiecesForSend(bytes);
    await this.command('save_workspace', { path, dbB64 }, { pieces: true });
  }

  async saveCurrentWorkspace(bytes: Uint8Array): Promise<void> {
    await this.saveWorkspace(this.requirePath(), bytes);
  }

  /**
   * Prepares the folder; a new database is written only when the folder has none. A
   * database that is there but cannot be opened is never replaced: its error goes to the
   * caller. Gives the opened workspace (new or existing).
   */
  async setupWorkspace(path: string): Promise<OpenedWorkspace> {
    await this.command('setup_workspace', { path });
    try {
      return await this.openWorkspace(path);
    } catch (err) {
      if (hostTextOf(err) !== HOST_NO_DATABASE) throw err;
    }
    const bytes = await newProjectDatabase(WORKSPACE_FALLBACK_ID);
    await this.saveWorkspace(path, bytes);
    return this.openWorkspace(path);
  }

  async createBackup(): Promise<{ filename: string }> {
    const path = this.requirePath();
    const filename = await this.command<string>('create_backup', { path });
    this.keys.set(KEYS.lastBackupDate, new Date().toISOString());
    return { filename };
  }

  async listBackups(): Promise<string[]> {
    const path = this.getWorkspacePath();
    if (!path) return [];
    return this.command<string[]>('list_backups', { path });
  }

  /** Restores a backup of the folder (the host keeps a safety backup first); the caller loads the bytes. */
  async restoreBackup(backupName: string): Promise<Uint8Array> {
    const path = this.requirePath();
    const b64 = await this.replacing(() =>
      this.command<HostText>('restore_backup', { path, backupName }, { pieces: true }),
    );
    let bytes: Uint8Array;
    try {
      bytes = await hostBase64ToBytes(b64);
    } catch {
      throw new Error(INVALID_RESTORED);
    }
    if (!isSqliteBytes(bytes)) throw new Error(INVALID_RESTORED);
    this.keys.set(KEYS.lastRestoreDate, new Date().toISOString());
    return bytes;
  }

  /**
   * Resets the folder to a new database with the default property (the host keeps a safety
   * backup and removes the old one). Gives the new database, which the caller must load so
   * that the next save does not write the old one back.
   */
  async resetWorkspace(): Promise<Uint8Array> {
    const path = this.requirePath();
    return this.replacing(async () => {
      await this.command('reset_workspace', { path });
      const bytes = await newProjectDatabase(WORKSPACE_FALLBACK_ID);
      await this.saveWorkspace(path, bytes);
      return bytes;
    });
  }

  /**
   * A copy of the current database in backups/ before it is replaced from outside, as the
   * host's own restore does. A folder without a usable database has nothing to keep.
   */
  private async safetyBackup(path: string): Promise<void> {
    try {
      await this.command<string>('create_backup', { path });
    } catch (err) {
      const text = hostTextOf(err);
      if (text !== HOST_NO_DATABASE && text !== HOST_INVALID_DATABASE) throw safetyBackupFailed(text);
    }
  }

  /** Replaces the workspace database by a checked outside SQLite file, after a safety backup. */
  async importSqliteFile(bytes: Uint8Array): Promise<Uint8Array> {
    const path = this.requirePath();
    const checked = await checkImportedSqlite(bytes);
    await this.replacing(async () => {
      await this.safetyBackup(path);
      await this.saveWorkspace(path, checked);
    });
    this.keys.set(KEYS.lastRestoreDate, new Date().toISOString());
    return checked;
  }

  /** Replaces the workspace database by the one of an outside backup ZIP, after a safety backup. */
  async importExternalBackupZip(file: Blob | Uint8Array): Promise<Uint8Array> {
    const path = this.requirePath();
    const zip = file instanceof Uint8Array ? file : new Uint8Array(await file.arrayBuffer());
    const db = await extractBackupDatabase(zip, {
      missing: "El archivo no contiene 'database.sqlite'.",
      notSqlite: "'database.sqlite' no parece un archivo SQLite valido.",
    });
    const checked = await checkImportedSqlite(db);
    await this.replacing(async () => {
      await this.safetyBackup(path);
      await this.saveWorkspace(path, checked);
    });
    this.keys.set(KEYS.lastRestoreDate, new Date().toISOString());
    return checked;
  }

  getDefaultWorkspaceJson(): Record<string, unknown> {
    const now = Date.now();
    return {
      schema: 1,
      id: crypto.randomUUID(),
      createdAt: now,
      updatedAt: now,
      appVersion: APP_VERSION,
      kind: 'workspace',
      dbFile: 'database.sqlite',
    };
  }
}
