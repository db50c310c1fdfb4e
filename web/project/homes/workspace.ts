// The desktop workspace folder: its project is opened from and saved to the folder it was
// opened from, never to whatever path is remembered for start-up.
import { KEYS, browserKeys, type KeyStore } from '../browser-keys';
import type { HostCommands } from '../host';
import { WORKSPACE_FALLBACK_ID, type WorkspaceManager } from '../WorkspaceManager';
import { openFolderBytes, type HomeContext, type ProjectHome } from './context';

export class WorkspaceHome implements ProjectHome {
  readonly name = 'workspace';
  /** The folder of the open workspace project (recorded when it was opened). */
  private location: string | null = null;
  /** The library copy of the last save, still being written. */
  private copying: Promise<void> = Promise.resolve();

  constructor(
    readonly workspace: WorkspaceManager,
    private readonly host: HostCommands,
    private readonly keys: KeyStore = browserKeys,
  ) {}

  getLocation(): string | null {
    return this.location;
  }

  /** Opens the workspace at `path` as the current project. */
  async open(ctx: HomeContext, path: string, onStep?: (text: string) => void | Promise<void>): Promise<void> {
    const opened = await this.workspace.openWorkspace(path);
    const { id, name } = this.workspace.describe(opened.workspaceJson, path);
    this.keys.set(KEYS.workspaceProjectId, id);
    this.keys.set(KEYS.workspaceName, name);
    await onStep?.('Cargando base de datos...');
    await this.load(ctx, opened.dbBytes, path);
  }

  /** Makes bytes now in the workspace at `path` (or the remembered one) the current project. */
  async load(ctx: HomeContext, bytes: Uint8Array, path = this.workspace.getWorkspacePath()): Promise<void> {
    if (!path) throw new Error('No hay workspace seleccionado');
    try {
      await this.loadBytes(ctx, bytes, path);
    } catch (err) {
      const cause = err instanceof Error ? err.message : String(err);
      throw new Error(
        `No se pudo abrir la base de datos del workspace (${cause}). El archivo se conserva sin cambios.`,
      );
    }
  }

  private loadBytes(ctx: HomeContext, bytes: Uint8Array, path: string): Promise<void> {
    const project = {
      projectId: this.keys.get(KEYS.workspaceProjectId) || WORKSPACE_FALLBACK_ID,
      name: this.keys.get(KEYS.workspaceName) || this.workspace.getWorkspaceDisplayName(path),
      // A new workspace database is made under the fallback id, its project then named by
      // workspace.json: rows stamped with either belong to it.
      aliasIds: [WORKSPACE_FALLBACK_ID],
    };
    return openFolderBytes(ctx, this.name, bytes, project, () => {
      this.location = path;
    });
  }

  remembers(): boolean {
    return this.host.isDesktop() && this.workspace.getWorkspacePath() !== null;
  }

  async openRemembered(ctx: HomeContext): Promise<boolean> {
    if (!this.host.isDesktop()) return false;
    const path = this.workspace.getWorkspacePath();
    if (!path) return false;
    await this.open(ctx, path);
    return true;
  }

  async save(ctx: HomeContext): Promise<boolean> {
    const path = this.location;
    if (!path) return false;
    const bytes = await ctx.getStore().export();
    await this.workspace.saveWorkspace(path, bytes);
    // The folder holds the project; the library copy only follows it. Writing tens of megabytes
    // into IndexedDB takes seconds, so the save answers without it: the next save, or the user's
    // Guardar, never waits for it (the library orders its own writes), and a flush does.
    this.copying = ctx
      .snapshotCurrentProjectToIdb(`Workspace ${this.workspace.getWorkspaceDisplayName(path)}`, bytes)
      .catch(() => undefined);
    return true;
  }

  /** Before the project is closed or replaced: the library copy of the last save is written. */
  async flush(): Promise<void> {
    await this.copying;
  }

  /** Resets the workspace and opens its new empty database, so no later save writes the old one back. */
  async reset(ctx: HomeContext): Promise<void> {
    const bytes = await this.workspace.resetWorkspace();
    await this.load(ctx, bytes);
  }
}
