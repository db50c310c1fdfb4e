// Rewrites of the linked project file. A burst of writes leads to one rewrite 1,500 ms after
// the last; rewrites never overlap; a change made while one runs is written by a follow-up
// rewrite; a pending rewrite can be flushed (close, switch) instead of being dropped. A
// failed rewrite leaves the state in "error" until a rewrite succeeds.
import type { FileSaveState } from './session';

export const REWRITE_DELAY_MS = 1_500;
export const LINKED_FILE_NOT_WRITTEN =
  'No se puede escribir en el archivo vinculado: los cambios no se están guardando en él.';

/**
 * The linked file was not written. The project's library copy was (it is written first), so
 * no change is lost; the file just lags behind.
 */
export class LinkedFileError extends Error {
  override readonly name = 'LinkedFileError';
  readonly keptInLibrary = true;
  constructor(readonly reason?: unknown) {
    const cause = reason === undefined ? '' : String((reason as Error)?.message ?? reason);
    super(cause ? `${LINKED_FILE_NOT_WRITTEN} ${cause}` : LINKED_FILE_NOT_WRITTEN);
  }
}

export interface LinkedFileWriterDeps {
  /** Whether the open project is a linked file with a held handle. */
  isActive(): boolean;
  /** The bytes to write (the project's full backup ZIP). */
  build(): Promise<Uint8Array>;
  write(bytes: Uint8Array): Promise<void>;
  /** A rewrite nobody waits for failed: `LinkedFileError` when the file was not written. */
  onFailure?(err: unknown, permission: boolean): void;
  /** A rewrite succeeded. */
  onWritten?(): void;
  /** Runs a rewrite started by the delay (the project's lock across tabs). */
  exclusive?(work: () => Promise<void>): Promise<void>;
  onStateChange?(): void;
  delayMs?: number;
}

export function isPermissionError(err: unknown): boolean {
  const e = err as { name?: string; message?: string } | null;
  return (
    e?.name === 'NotAllowedError' ||
    e?.name === 'SecurityError' ||
    /permission/i.test(String(e?.message ?? ''))
  );
}

export class LinkedFileWriter {
  state: FileSaveState = 'idle';
  saving = false;
  /** Rewrites done (for diagnostics and tests). */
  rewrites = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private dirty = false;
  private running: Promise<void> | null = null;

  constructor(private readonly deps: LinkedFileWriterDeps) {}

  private setState(state: FileSaveState): void {
    this.state = state;
    this.deps.onStateChange?.();
  }

  hasPending(): boolean {
    return this.timer !== null || this.dirty;
  }

  /** The write hook: (re)starts the delay; during a rewrite, marks a follow-up. */
  schedule(): void {
    if (!this.deps.isActive()) return;
    if (this.saving) {
      this.dirty = true;
      return;
    }
    this.cancel();
    // An error stays shown until a rewrite succeeds.
    if (this.state !== 'saving' && this.state !== 'error') this.setState('idle');
    this.timer = setTimeout(() => {
      this.timer = null;
      const run = () => this.run().catch((err: unknown) => this.reportFailure(err));
      void (this.deps.exclusive ? this.deps.exclusive(run) : run());
    }, this.deps.delayMs ?? REWRITE_DELAY_MS);
  }

  private reportFailure(err: unknown): void {
    this.deps.onFailure?.(err, err instanceof LinkedFileError && isPermissionError(err.reason));
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** The running rewrite, or a new one; rejects with `LinkedFileError` when it failed. */
  private run(): Promise<void> {
    if (this.running) return this.running;
    const running = this.rewrite().finally(() => {
      this.running = null;
      if (this.dirty) {
        this.dirty = false;
        this.schedule();
      }
    });
    this.running = running;
    return running;
  }

  private async rewrite(): Promise<void> {
    if (!this.deps.isActive()) return;
    this.saving = true;
    this.setState('saving');
    try {
      // A failed build (the library copy) is no file failure: its error goes on as it is.
      const bytes = await this.deps.build();
      try {
        await this.deps.write(bytes);
      } catch (err) {
        if (isPermissionError(err)) {
          // No point retrying on a timer: the next save asks for the permission again.
          this.dirty = false;
          this.cancel();
        }
        throw new LinkedFileError(err);
      }
      this.rewrites++;
      this.setState('saved');
      this.deps.onWritten?.();
    } catch (err) {
      this.setState('error');
      console.error('[FileMode AutoSave] Failed', err);
      throw err;
    } finally {
      this.saving = false;
    }
  }

  /** Rewrites the file now (waiting for a running rewrite first); rejects when it failed. */
  async writeNow(): Promise<void> {
    while (this.running) await this.running.catch(() => {});
    this.cancel();
    this.dirty = false;
    await this.run();
  }

  /** Marks the file as not written (it could not be written to at all). */
  fail(): void {
    this.cancel();
    this.dirty = false;
    this.setState('error');
  }

  /** Writes what is pending now (a waiting rewrite or a follow-up) and waits for it. */
  async flush(): Promise<void> {
    while (this.running || this.hasPending()) {
      if (this.running) {
        await this.running.catch(() => {});
        continue;
      }
      this.cancel();
      this.dirty = false;
      if (!this.deps.isActive()) return;
      // Its failure is shown by the state; the project's library copy holds the changes.
      await this.run().catch((err: unknown) => this.reportFailure(err));
    }
  }

  /** Completes when no rewrite is running. */
  async waitIdle(): Promise<void> {
    while (this.running) await this.running.catch(() => {});
  }

  reset(): void {
    this.saving = false;
    this.dirty = false;
    this.cancel();
    this.setState('idle');
  }
}
