// Saving the open project where it lives, and the save before it is replaced or closed.
import { logger } from '../store';
import { DEMO_PROJECT_NAME } from './demo';
import { LinkedFileError } from './linked-file';
import { underProjectLock } from './locking';
import { localeDate, type ManagerCore } from './ops';
import type { SaveOptions } from './ProjectPersistence';
import { saveFailureText } from './save-status';

const REPLACING =
  'El proyecto abierto se está sustituyendo por una copia restaurada; vuelve a abrir el workspace.';
const DISCARD_QUESTION = '¿Continuar de todos modos? Se perderán los cambios sin guardar.';

/** The user kept the project open because its unsaved changes could not be saved. */
export class KeptOpenError extends Error {
  override readonly name = 'KeptOpenError';
}

type SavePort = Pick<ManagerCore, 'session' | 'saves' | 'homes' | 'library' | 'ctx'>;

/** Saves the open project (under its cross-tab lock); runs under the manager's lock. */
export async function saveNow(core: SavePort): Promise<void> {
  const { session, saves } = core;
  console.log('[SAVE:PM] begin', session.id);
  const id = session.id;
  if (!id) return;
  // Its copy is being replaced by a restore: writing it would undo the restore.
  if (saves.isReplacing) throw new Error(REPLACING);
  await saves.track(
    () => session.id === id,
    () => underProjectLock(id, () => writeProject(core)),
  );
}

async function writeProject(core: SavePort): Promise<void> {
  const { session, homes, ctx } = core;
  // Saves go where the open project lives; remembered paths only choose what start-up opens.
  // In file mode that is the home keeping the linked file.
  const home = homes.saveTarget(session.home, session.storageMode === 'file');
  if (home?.save && (await home.save(ctx))) {
    session.saved();
    return;
  }
  // The dated name is only for a record that has none yet: saves never rename a project.
  const name = session.mode === 'demo' ? DEMO_PROJECT_NAME : `Proyecto ${localeDate()}`;
  await persistOpenProject(core, name, { keepName: true });
  session.saved();
  if (session.storageMode === 'file' && !session.isSavingToFile) homes.onWrite(ctx);
}

/**
 * Writes the open project to the library under its own id (a real project is then
 * uploaded). `bytes`: the database its caller already exported for this save.
 */
export async function persistOpenProject(
  { session, library }: Pick<ManagerCore, 'session' | 'library'>,
  name: string,
  options: SaveOptions = {},
  bytes?: Uint8Array,
): Promise<void> {
  const id = session.id;
  if (!id) return;
  await library.write(session.store, id, session.mode, name, options, bytes);
}

/** The library copy another home keeps beside its own at each save; never uploads. */
export async function snapshotOpenProject(
  { session, library }: Pick<ManagerCore, 'session' | 'library'>,
  name: string,
  bytes?: Uint8Array,
): Promise<void> {
  const id = session.id;
  if (id) await library.snapshot(session.store, id, session.mode, name, bytes);
}

/**
 * Before the open project is replaced or closed: its unsaved changes are saved. When that
 * fails the user chooses between keeping the project open (`KeptOpenError`) and losing them.
 */
export async function saveBeforeLeaving(core: SavePort & Pick<ManagerCore, 'confirmDiscard'>): Promise<void> {
  const { session, saves } = core;
  if (!session.id || !saves.hasChanges || saves.isReplacing) return;
  try {
    await saveNow(core);
  } catch (err) {
    logger.error('[ProjectManager] save before leaving failed', err);
    if (err instanceof LinkedFileError) {
      // Nothing is lost (the library copy holds the changes); the user learns the file lags.
      saves.tell(err);
      return;
    }
    const text = saveFailureText(err);
    if (!(await core.confirmDiscard(`${text}\n\n${DISCARD_QUESTION}`).catch(() => false)))
      throw new KeptOpenError(text);
    saves.discardChanges();
  }
}

/**
 * The open project's copy in `home` is about to be replaced from outside: its unsaved changes
 * are saved first, then no save writes there until the next open. Gives the undo for a
 * replacement that failed. Runs under the manager's lock.
 */
export async function holdForReplace(
  core: SavePort & Pick<ManagerCore, 'periodic'>,
  home: string,
): Promise<() => void> {
  const { session, saves } = core;
  if (!session.id || session.home !== home) return () => undefined;
  if (saves.hasChanges) {
    // The user has confirmed that the restore overwrites the current data.
    await saveNow(core).catch((err: unknown) =>
      logger.error('[ProjectManager] save before a restore failed', err),
    );
  }
  const id = session.id;
  const resume = core.periodic.pause();
  saves.beginReplace();
  return () => {
    if (session.id === id && saves.endReplace()) resume();
  };
}
