// The open project's save state: unsaved changes, saves running, and the last failure, which
// is shown to the user once and stays on the badge until a save succeeds.
import { HostCommandError } from './host-errors';
import { Listeners } from './listeners';
import { LinkedFileError } from './linked-file';
import { NewerCopyError } from './ProjectPersistence';

/** The open project's save state, for the save badge. */
export type SaveStatus = 'saved' | 'dirty' | 'saving' | 'error';

const causeOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** What a failed save says to the user. */
export function saveFailureText(err: unknown): string {
  // the host's failure already names the action in the user's words
  if (err instanceof NewerCopyError || err instanceof LinkedFileError || err instanceof HostCommandError)
    return err.message;
  return `No se pudo guardar el proyecto: ${causeOf(err)}`;
}

export class SaveTracker {
  readonly changes = new Listeners('[ProjectManager] save status listener failed');
  private dirty = false;
  /** Counts the store's writes, so a save clears `dirty` only when nothing was written meanwhile. */
  private writes = 0;
  private running = 0;
  /** Why the last save of the open project failed; cleared by the next successful save. */
  private error: string | null = null;
  /** The failure was shown to the user; shown again only after a save succeeded. */
  private shown = false;
  /** The open project's home copy is being replaced from outside (a restore): no save writes there. */
  private replacing = false;

  /** `notifyError`: shows a failure to the user. */
  constructor(private readonly notifyError: (message: string) => void) {}

  /** The open project has changes no save has written yet. */
  get hasChanges(): boolean {
    return this.dirty;
  }

  get isReplacing(): boolean {
    return this.replacing;
  }

  markDirty(): void {
    this.writes++;
    if (this.dirty) return;
    this.dirty = true;
    this.changes.emit();
  }

  /** `open`: a project is open (with none, there is nothing to save). */
  status(open: boolean): SaveStatus {
    if (!open) return 'saved';
    if (this.error !== null) return 'error';
    if (this.running > 0) return 'saving';
    return this.dirty ? 'dirty' : 'saved';
  }

  hasUnsavedWork(open: boolean): boolean {
    return open && (this.dirty || this.running > 0);
  }

  errorText(open: boolean): string | null {
    return open ? this.error : null;
  }

  /**
   * Runs one save; its outcome counts only while `stillOpen()` (the project it wrote is
   * still the open one). A linked file that lags leaves no unsaved changes: the library
   * copy holds them.
   */
  async track(stillOpen: () => boolean, write: () => Promise<void>): Promise<void> {
    const seq = this.writes;
    this.running++;
    this.changes.emit();
    try {
      await write();
      if (stillOpen()) {
        this.error = null;
        this.shown = false;
        if (this.writes === seq) this.dirty = false;
      }
    } catch (err) {
      if (stillOpen()) {
        this.error = saveFailureText(err);
        if (err instanceof LinkedFileError && this.writes === seq) this.dirty = false;
      }
      throw err;
    } finally {
      this.running--;
      this.changes.emit();
    }
  }

  /** The user chose to lose the changes that could not be saved. */
  discardChanges(): void {
    this.dirty = false;
    this.changes.emit();
  }

  /** A home's own background write failed: shown like a failed save. */
  backgroundFailed(err: unknown): void {
    this.error = saveFailureText(err);
    this.changes.emit();
    this.tell(err);
  }

  backgroundSaved(): void {
    if (this.error === null) return;
    this.error = null;
    this.shown = false;
    this.changes.emit();
  }

  /** Shows a failed background save once; the badge keeps showing it until a save succeeds. */
  tell(err: unknown): void {
    if (this.shown) return;
    this.shown = true;
    this.notifyError(saveFailureText(err));
  }

  /** Another project is open, or none: nothing unsaved, no failure, no replacement under way. */
  reset(): void {
    this.dirty = false;
    this.replacing = false;
    this.error = null;
    this.shown = false;
  }

  /** From now on no save writes until `endReplace` or the next open. */
  beginReplace(): void {
    this.replacing = true;
  }

  /** False when no replacement was under way (the project was reopened meanwhile). */
  endReplace(): boolean {
    if (!this.replacing) return false;
    this.replacing = false;
    return true;
  }
}
