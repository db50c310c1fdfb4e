// A linked project file (browser, File System Access): a full backup ZIP rewritten after
// changes, with a library copy written before it.
import { logger, notifyDataChanged } from '../../store';
import { buildFullBackupZip, extractBackupDatabase, fileKind } from '../backup';
import { KEYS, browserKeys, type KeyStore } from '../browser-keys';
import { LINKED_FILE_NOT_WRITTEN, LinkedFileError, LinkedFileWriter } from '../linked-file';
import { newProjectDatabase } from '../new-database';
import { ProjectFileProvider, linkedFileProjectId, type OpenedFile } from '../ProjectFileProvider';
import { checkImportedSqlite } from '../sqlite-check';
import type { FileSaveState, HomeContext, ProjectHome } from './context';

export const NOT_A_PROJECT_FILE = 'El archivo no es un proyecto .varnelo (ZIP) válido.';
export const SQLITE_NOT_LINKABLE =
  'El archivo elegido es una base de datos SQLite (.sqlite), no un proyecto .varnelo. Usa "Importar" para abrirla como proyecto nuevo.';
export const NO_FILE_ACCESS =
  'File System Access API no está disponible en este navegador (requiere Chrome/Edge).';
export const FILE_MISSING_DB = "El archivo no contiene 'database.sqlite'. ¿Es un archivo .varnelo válido?";

/**
 * The linked file and the library copy were last in step: the project, the file's modification
 * time then, and a moment after the library copy was last written. A file whose time differs
 * was changed outside (even to an older copy) and wins; a library copy written after the
 * moment holds changes the file lacks.
 */
interface InStep {
  id: string;
  file: number;
  library: number;
}

const ASK_TO_WRITE = 'Pulsa «Guardar» para permitir que se escriba en él.';
export const FILE_NOT_WRITABLE_AFTER_OPEN = `${LINKED_FILE_NOT_WRITTEN} ${ASK_TO_WRITE}`;

export class FileHome implements ProjectHome {
  readonly name = 'file';
  readonly writer: LinkedFileWriter;

  constructor(
    private readonly manager: () => HomeContext,
    readonly provider: ProjectFileProvider = new ProjectFileProvider(),
    private readonly isDesktop: () => boolean = () => false,
    private readonly keys: KeyStore = browserKeys,
    delayMs?: number,
  ) {
    this.writer = new LinkedFileWriter({
      delayMs,
      isActive: () => this.manager().getStorageMode() === 'file' && this.provider.hasOpenFile(),
      build: async () => {
        const ctx = this.manager();
        // The rewrite keeps the library copy current too; it schedules no further rewrite.
        // Both are made from one export of the database.
        const database = await ctx.getStore().export();
        await ctx.persistCurrentProject(this.provider.getProjectDisplayName(), {}, database);
        return (await buildFullBackupZip(ctx.getStore(), new Date(), database)).bytes;
      },
      write: async (bytes) => {
        await this.provider.saveProjectFile(bytes);
        await this.markInStep();
      },
      onStateChange: () => {
        const ctx = this.manager();
        ctx.fileSavingChanged(this.writer?.saving ?? false);
      },
      exclusive: (work) => {
        const ctx = this.manager();
        const id = ctx.getCurrentProjectId();
        return id ? ctx.underProjectLock(id, work) : work();
      },
      // The file stays linked and shown in error: the next save tries (and asks) again.
      onFailure: (err, permission) => {
        if (permission)
          this.keys.set(KEYS.fsaLastError, String((err as Error)?.message ?? err).slice(0, 400));
        this.manager().reportBackgroundSaveFailure(err);
      },
      onWritten: () => this.manager().reportBackgroundSaved(),
    });
  }

  private inStep(id: string): InStep | null {
    try {
      const step = JSON.parse(this.keys.get(KEYS.fsaInStep) ?? 'null') as InStep | null;
      return step && step.id === id && typeof step.file === 'number' && typeof step.library === 'number'
        ? step
        : null;
    } catch {
      return null;
    }
  }

  /** The file as it is now and the library copy as last written are in step. */
  private async markInStep(fileTime?: number): Promise<void> {
    const id = this.manager().getCurrentProjectId();
    if (!id) return;
    const file = fileTime ?? (await this.provider.openFileLastModified().catch(() => null));
    if (file === null) return;
    this.keys.set(KEYS.fsaInStep, JSON.stringify({ id, file, library: Date.now() } satisfies InStep));
  }

  /** Right after an open: a file that cannot be written is said so, not found out later. */
  private async tellIfNotWritable(mayAsk: boolean): Promise<void> {
    const answer = mayAsk
      ? (await this.provider.canWrite())
        ? 'granted'
        : 'denied'
      : await this.provider.queryPermission('readwrite');
    if (answer === 'granted') return;
    this.writer.fail();
    this.manager().reportBackgroundSaveFailure(new LinkedFileError(ASK_TO_WRITE));
  }

  private available(): boolean {
    return !this.isDesktop() && this.provider.supportsFileSystemAccess();
  }

  // Hooks of the manager

  /**
   * Saves a linked-file project: its library copy, then the file. When the file cannot be
   * written the library copy is still written and the save fails with `LinkedFileError`.
   */
  async save(ctx: HomeContext): Promise<boolean> {
    if (ctx.getStorageMode() !== 'file' || !this.provider.hasOpenFile()) return false;
    // Asked before the long export, while the click that saves still counts as the user's.
    if (!(await this.provider.canWrite())) {
      await ctx.persistCurrentProject(this.provider.getProjectDisplayName());
      this.writer.fail();
      this.keys.set(KEYS.fsaLastError, 'write permission not granted');
      throw new LinkedFileError();
    }
    await this.writer.writeNow();
    return true;
  }

  onWrite(): void {
    this.writer.schedule();
  }

  async flush(): Promise<void> {
    await this.writer.flush();
  }

  waitIdle(): Promise<void> {
    return this.writer.waitIdle();
  }

  leaveFileMode(): void {
    this.writer.cancel();
    this.provider.clearHandle();
  }

  fileDisplayName(): string | null {
    return this.provider.hasOpenFile() ? this.provider.getProjectDisplayName() : null;
  }

  fileSaveState(): FileSaveState | null {
    return this.manager().getStorageMode() === 'file' ? this.writer.state : null;
  }

  resetSavingState(): void {
    this.writer.reset();
  }

  // Opening

  /** The database inside a linked file's bytes, told apart by the first bytes. */
  private async databaseOf(bytes: Uint8Array): Promise<Uint8Array> {
    const kind = fileKind(bytes);
    if (kind === 'sqlite') throw new Error(SQLITE_NOT_LINKABLE);
    if (kind !== 'zip') throw new Error(NOT_A_PROJECT_FILE);
    const db = await extractBackupDatabase(bytes, {
      missing: FILE_MISSING_DB,
      notSqlite: "'database.sqlite' no parece un archivo SQLite válido.",
      names: ['database.sqlite'],
    });
    return checkImportedSqlite(db);
  }

  /** Opens `bytes` as the project of the linked file `handle` and links the file. */
  private async openLinked(
    ctx: HomeContext,
    handle: FileSystemFileHandle,
    id: string,
    bytes: Uint8Array,
    persistToIdb: boolean,
    libraryBase: number | null = null,
  ): Promise<void> {
    await ctx.loadProjectFromSqliteBytes(bytes, {
      projectId: id,
      name: handle.name,
      mode: 'real',
      setAsActive: true,
      startAutoSave: true,
      persistToIdb,
      home: this.name,
      libraryBase,
    });
    await this.provider.link(handle);
    ctx.setStorageMode('file');
    this.writer.reset();
  }

  /**
   * Opens a file's project. A file changed outside since it was last in step with the library
   * copy wins (an older copy put in its place included); a library copy written since holds
   * changes the file lacks: it is opened and the file rewritten from it. With nothing changed
   * the open writes nothing. Without a record of the last step, the newer of the two wins.
   */
  private async openFile(file: OpenedFile, handle: FileSystemFileHandle, mayAsk: boolean): Promise<void> {
    const ctx = this.manager();
    const fromFile = await this.databaseOf(file.bytes);
    const id = await linkedFileProjectId(file.name);
    const stored = await ctx.libraryRecord(id);
    const step = this.inStep(id);
    const fileUnchanged = !!step && step.file === file.lastModified;
    const libraryAhead =
      !!stored &&
      (step ? fileUnchanged && stored.lastModified > step.library : stored.lastModified > file.lastModified);
    await this.openLinked(
      ctx,
      handle,
      id,
      libraryAhead ? stored.data : fromFile,
      false,
      stored?.lastModified ?? null,
    );
    if (libraryAhead) this.writer.schedule();
    else if (!stored || !fileUnchanged) {
      await ctx.persistCurrentProject(file.name).catch(() => undefined);
      await this.markInStep(file.lastModified);
    }
    await this.tellIfNotWritable(mayAsk);
  }

  async openRemembered(): Promise<boolean> {
    if (!this.available()) return false;
    if (!(await this.provider.restoreLastHandle())) return false;
    if ((await this.provider.queryPermission('read')) !== 'granted') {
      this.provider.clearHandle();
      return false;
    }
    try {
      const handle = this.provider.fileHandle!;
      await this.openFile(await this.provider.readOpenProjectFile(), handle, false);
      return true;
    } catch (err) {
      logger.error('[FileMode] start-up open failed', err);
      await this.provider.clearPersistedHandle();
      this.provider.clearHandle();
      this.manager().setStorageMode('idb');
      return false;
    }
  }

  async openFromFile(): Promise<boolean> {
    if (!this.available()) throw new Error(NO_FILE_ACCESS);
    const picked = await this.provider.pickProjectFile();
    if (!picked) return false;
    await this.openFile(picked.file, picked.handle, true);
    notifyDataChanged('all');
    return true;
  }

  async createFile(_ctx: HomeContext, fileName: string): Promise<boolean> {
    if (!this.available()) throw new Error(NO_FILE_ACCESS);
    const handle = await this.provider.pickNewFile(fileName);
    if (!handle) return false;
    const ctx = this.manager();
    // The new project has the file's id from the start, so its library copy and the file agree.
    const id = await linkedFileProjectId(handle.name);
    const bytes = await newProjectDatabase(id);
    await this.openLinked(ctx, handle, id, bytes, true);
    await this.provider.saveProjectFile((await buildFullBackupZip(ctx.getStore())).bytes);
    await this.markInStep();
    notifyDataChanged('all');
    return true;
  }
}
