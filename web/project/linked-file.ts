// Rewrites of the linked project file. A burst of writes leads to one rewrite 1,500 ms after
// the last; rewrites never overlap; a change made while one runs is written by a follow-up
// rewrite; a pending rewrite can be flushed (close, switch) instead of being dropped.
import type { FileSaveState } from './ProjectManager';

export const REWRITE_DELAY_MS = 1_500;
export const FSA_ERROR_KEY = 'vn_fsa_last_error';

export interface LinkedFileWriterDeps {
  /** Whether the open project is a linked file with a held handle. */
  isActive(): boolean;
  /** The bytes to write (the project's full backup ZIP). */
  build(): Promise<Uint8Array>;
  write(bytes: Uint8Array): Promise<void>;
  /** The file can no longer be written (permission gone): leave file mode. */
  onPermissionLost(message: string): void;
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
    if (this.state !== 'saving') this.setState('idle');
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.run();
    }, this.deps.delayMs ?? REWRITE_DELAY_MS);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private run(): Promise<void> {
    if (this.running) return this.running;
    this.running = this.rewrite().finally(() => {
      this.running = null;
      if (this.dirty) {
        this.dirty = false;
        this.schedule();
      }
    });
    return this.running;
  }

  private async rewrite(): Promise<void> {
    if (!this.deps.isActive()) return;
    this.saving = true;
    this.setState('saving');
    try {
      const bytes = await this.deps.build();
      await this.deps.write(bytes);
      this.rewrites++;
      this.setState('saved');
    } catch (err) {
      this.setState('error');
      console.error('[FileMode AutoSave] Failed', err);
      if (isPermissionError(err)) {
        this.dirty = false;
        this.cancel();
        this.deps.onPermissionLost(String((err as Error)?.message ?? err).slice(0, 400));
      }
    } finally {
      this.saving = false;
    }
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
      await this.run();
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
