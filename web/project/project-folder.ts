// Project folders of the desktop host (project.json + db.sqlite, with sync/ beside them):
// validate, open and create them through the host's project-folder commands.
import { APP_VERSION } from '../store';
import type { HostText } from '../host';
import { bytesToBase64, hostBase64ToBytes } from './base64';
import { KEYS, browserKeys, type KeyStore } from './browser-keys';
import { call, type HostCommands } from './host';
import { newProjectDatabase } from './new-database';

export const FOLDER_NEEDS_DESKTOP =
  'Las carpetas de proyecto solo están disponibles en la aplicación de escritorio.';

export interface ProjectDescriptor {
  schema: number;
  id: string;
  name: string;
  createdAt: number;
  updatedAt: number;
  appVersion: string;
  dbFile: string;
  [key: string]: unknown;
}

export interface OpenedProjectFolder {
  rootPath: string;
  projectJsonPath: string;
  dbPath: string;
  name: string;
  openedAt: number;
}

/** What opening a folder hands to the project manager. */
export interface FolderProjectLoad {
  bytes: Uint8Array;
  projectId: string;
  name: string;
}

export interface ProjectFolderDeps {
  host: HostCommands;
  keys?: KeyStore;
  /** Makes the bytes the open project (the manager's loadProjectFromSqliteBytes). */
  load(project: FolderProjectLoad): Promise<void>;
  /** The background download after an open; its outcome is the caller's to report. */
  syncDown?: () => Promise<unknown>;
  /** Dialog service for the folder picker. */
  openDialog?: (options: {
    directory: true;
    multiple: false;
    title: string;
  }) => Promise<string | string[] | null>;
}

interface OpenProjectResult {
  project_json: HostText;
  db_base64: HostText;
  project_json_path: string;
  db_path: string;
}

const pretty = (value: unknown) => JSON.stringify(value, null, 2);

function parseDescriptor(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

export function newProjectDescriptor(name: string, now = Date.now()): ProjectDescriptor {
  return {
    schema: 1,
    id: crypto.randomUUID(),
    name,
    createdAt: now,
    updatedAt: now,
    appVersion: APP_VERSION,
    dbFile: 'db.sqlite',
  };
}

export class ProjectFolderManager {
  private readonly keys: KeyStore;

  constructor(private readonly deps: ProjectFolderDeps) {
    this.keys = deps.keys ?? browserKeys;
  }

  getLastOpenedProjectPath(): string | null {
    return this.keys.get(KEYS.lastProjectPath) || null;
  }

  async validateProject(path: string): Promise<{ ok: true } | { ok: false; error: string }> {
    if (!this.deps.host.isDesktop()) return { ok: false, error: FOLDER_NEEDS_DESKTOP };
    try {
      const r = await call<{ ok: boolean; error?: string | null }>(
        this.deps.host,
        'validate_project_folder',
        { path },
      );
      return r.ok ? { ok: true } : { ok: false, error: r.error || 'Invalid project folder' };
    } catch (err) {
      return { ok: false, error: (err as Error).message || 'Invalid project folder' };
    }
  }

  async openProject(path: string): Promise<OpenedProjectFolder> {
    const host = this.deps.host;
    if (!host.isDesktop()) throw new Error(FOLDER_NEEDS_DESKTOP);
    // The database in the pieces it came in, decoded a slice at a time.
    const r = await call<OpenProjectResult>(host, 'open_project_folder', { path }, { pieces: true });
    const bytes = await hostBase64ToBytes(r.db_base64);
    const text = typeof r.project_json === 'string' ? r.project_json : r.project_json.pieces.join('');

    const descriptor = parseDescriptor(text);
    const name = typeof descriptor?.name === 'string' && descriptor.name ? descriptor.name : 'Proyecto';
    let id = typeof descriptor?.id === 'string' ? descriptor.id.trim() : '';
    let projectJson = text;
    if (!id) {
      id = crypto.randomUUID();
      const completed = {
        ...(descriptor ?? {}),
        schema: descriptor?.schema ?? 1,
        id,
        name,
        updatedAt: Date.now(),
        appVersion: APP_VERSION,
        dbFile: 'db.sqlite',
      };
      projectJson = pretty(completed);
      await call(
        host,
        'write_project_folder',
        { path, projectJson, dbBase64: r.db_base64, overwrite: true },
        { pieces: true },
      );
    }

    await this.deps.load({ bytes, projectId: id, name });
    // Remembered only once the project is open, so a failed open is not retried at start-up
    // as if it were this folder's project.
    this.keys.set(KEYS.lastProjectPath, path);
    this.keys.set(KEYS.lastProjectJson, projectJson);
    // The download is awaited before the project is shown: a newer remote copy replaces the
    // database before the user can edit it, so no edit is lost under it.
    if (this.deps.syncDown) await this.deps.syncDown().catch(() => undefined);
    return {
      rootPath: path,
      projectJsonPath: r.project_json_path,
      dbPath: r.db_path,
      name,
      openedAt: Date.now(),
    };
  }

  async createProject(path: string, options: { name: string }): Promise<OpenedProjectFolder> {
    const host = this.deps.host;
    if (!host.isDesktop()) throw new Error(FOLDER_NEEDS_DESKTOP);
    const descriptor = newProjectDescriptor(options.name);
    const bytes = await newProjectDatabase(descriptor.id, options.name);
    const projectJson = pretty(descriptor);
    await call(host, 'write_project_folder', {
      path,
      projectJson,
      dbBase64: bytesToBase64(bytes),
      overwrite: false,
    });
    this.keys.set(KEYS.lastProjectJson, projectJson);
    return this.openProject(path);
  }

  async pickProjectFolder(): Promise<string | null> {
    if (!this.deps.host.isDesktop() || !this.deps.openDialog) return null;
    const answer = await this.deps.openDialog({
      directory: true,
      multiple: false,
      title: 'Selecciona carpeta de proyecto',
    });
    if (Array.isArray(answer)) return answer[0] ?? null;
    return answer || null;
  }
}
