// A desktop project folder: saves write its database and descriptor back to the folder the
// project was opened from.
import { APP_VERSION, logger } from '../../store';
import { base64PiecesForSend } from '../base64';
import { KEYS, browserKeys, type KeyStore } from '../browser-keys';
import { call, type HostCommands } from '../host';
import { localeDate } from '../ops';
import { ProjectFolderManager } from '../project-folder';
import { openFolderBytes, type HomeContext, type ProjectHome } from './context';

export class FolderHome implements ProjectHome {
  readonly name = 'folder';
  readonly folders: ProjectFolderManager;
  private location: string | null = null;
  private opening: string | null = null;
  /** The library copy of the last save, still being written. */
  private copying: Promise<void> = Promise.resolve();
  private readonly sync: { syncUp(): Promise<unknown> };

  constructor(
    private readonly host: HostCommands,
    private readonly manager: () => HomeContext,
    sync: { syncDown(): Promise<unknown>; syncUp(): Promise<unknown> },
    openDialog?: (o: {
      directory: true;
      multiple: false;
      title: string;
    }) => Promise<string | string[] | null>,
    private readonly keys: KeyStore = browserKeys,
  ) {
    this.sync = sync;
    this.folders = new ProjectFolderManager({
      host,
      keys,
      openDialog,
      syncDown: () => sync.syncDown(),
      load: ({ bytes, projectId, name }) =>
        openFolderBytes(this.manager(), this.name, bytes, { projectId, name }, () => {
          this.location = this.opening;
        }),
    });
  }

  getLocation(): string | null {
    return this.location;
  }

  async open(path: string): Promise<void> {
    this.opening = path;
    try {
      await this.folders.openProject(path);
    } finally {
      this.opening = null;
    }
  }

  remembers(): boolean {
    return this.host.isDesktop() && this.folders.getLastOpenedProjectPath() !== null;
  }

  async openRemembered(): Promise<boolean> {
    if (!this.host.isDesktop()) return false;
    const path = this.folders.getLastOpenedProjectPath();
    if (!path) return false;
    const valid = await this.folders.validateProject(path);
    if (!valid.ok) {
      logger.warn('[ProjectFolder] remembered folder is not valid', valid.error);
      return false;
    }
    await this.open(path);
    return true;
  }

  async save(ctx: HomeContext): Promise<boolean> {
    const path = this.location;
    if (!path || !ctx.getCurrentProjectId()) return false;
    const bytes = await ctx.getStore().export();
    let descriptor: Record<string, unknown> | null = null;
    try {
      const parsed: unknown = JSON.parse(this.keys.get(KEYS.lastProjectJson) ?? '');
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed))
        descriptor = parsed as Record<string, unknown>;
    } catch {
      descriptor = null;
    }
    // The remembered descriptor belongs to the last folder opened; another folder's is not ours.
    if (this.keys.get(KEYS.lastProjectPath) !== path) descriptor = null;
    const now = Date.now();
    const next = {
      ...(descriptor ?? {
        schema: 1,
        id: ctx.getCurrentProjectId(),
        name: 'Proyecto',
        createdAt: now,
        dbFile: 'db.sqlite',
      }),
    } as Record<string, unknown>;
    if (!next.id) next.id = ctx.getCurrentProjectId();
    next.updatedAt = now;
    next.appVersion = APP_VERSION;
    const projectJson = JSON.stringify(next, null, 2);
    // the database as the pieces of its Base64, encoded a piece at a time
    const dbBase64 = await base64PiecesForSend(bytes);
    try {
      await call(
        this.host,
        'write_project_folder',
        { path, projectJson, dbBase64, overwrite: true },
        { pieces: true },
      );
    } catch (err) {
      logger.error('Writing the project folder through the host failed', err);
      throw err;
    }
    if (this.keys.get(KEYS.lastProjectPath) === path) this.keys.set(KEYS.lastProjectJson, projectJson);
    const name = typeof next.name === 'string' && next.name ? next.name : `Proyecto ${localeDate()}`;
    // As in a workspace, the save answers once the folder holds the project; its library copy
    // follows, and a close or a replacement waits for it.
    this.copying = ctx.snapshotCurrentProjectToIdb(name, bytes).catch(() => undefined);
    if (ctx.getCurrentMode() === 'real' && !ctx.uploadsHeld) this.sync.syncUp().catch(() => undefined);
    return true;
  }

  /** Before the project is closed or replaced: the library copy of the last save is written. */
  async flush(): Promise<void> {
    await this.copying;
  }
}
