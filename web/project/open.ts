// Opening, switching and closing: the one way a database becomes the open project, and the
// ways there (library record, bytes from a home, blank, imported), and closing it.
import { seedDefaultProperty } from '../pricing';
import { logger, notifyDataChanged, type SQLiteStore } from '../store';
import { KEYS } from './browser-keys';
import { localeDate, type ChosenFile, type ManagerCore } from './ops';
import type { ProjectMode } from './ProjectPersistence';
import { KeptOpenError, persistOpenProject, saveBeforeLeaving } from './save';
import { checkImportedSqlite } from './sqlite-check';

export interface SqliteLoadOptions {
  projectId: string;
  /** Other ids the project is known by: rows stamped with them are brought into the store's scope. */
  aliasIds?: readonly string[];
  name?: string;
  mode: ProjectMode;
  setAsActive?: boolean;
  startAutoSave?: boolean;
  persistToIdb?: boolean;
  /** The home the bytes came from (its name); saves go there. None: the library. */
  home?: string;
  /**
   * Called once the bytes are the open project, before any other manager operation can
   * run: the home records there where the project lives, so no save finds it half-switched.
   */
  onOpened?: () => void;
  /**
   * `lastModified` of the library copy these bytes stand for (a linked file's project):
   * later library saves never replace a copy that another tab wrote after it.
   */
  libraryBase?: number | null;
}

type Identity = { id: string; mode: ProjectMode };

interface AfterOpen {
  autoSave: boolean;
  active: boolean;
  leaveFileMode: boolean;
  home?: string | null;
  opened?: () => void;
}

/**
 * The one way a new database becomes the open project. `prepare` opens it (in the current
 * store with `load`, which replaces the database only when the open succeeded, or in a
 * fresh store it returns); the identity changes only after that. On failure the previous
 * project, identity and periodic save stay as they were. Runs under the manager's lock.
 */
async function switchTo(
  core: ManagerCore,
  prepare: () => Promise<SQLiteStore>,
  identity: Identity,
  after: AfterOpen,
): Promise<void> {
  const { session, saves, periodic, library } = core;
  await saveBeforeLeaving(core);
  const resume = periodic.pause();
  // A pending rewrite of the linked file is written before the project changes.
  await core.homes.flush(core.ctx);
  let next: SQLiteStore;
  try {
    next = await prepare();
  } catch (err) {
    session.openFailed(err);
    resume();
    session.changes.emit();
    throw err;
  }
  session.take(next, identity, after.home ?? null);
  saves.reset();
  saves.changes.emit();
  after.opened?.();
  if (after.leaveFileMode) leaveFileMode(core);
  await session.refreshCounts();
  if (after.active) session.rememberActive(identity.id, identity.mode);
  if (after.autoSave) periodic.start();
  library.opened(next);
  session.changes.emit();
}

function leaveFileMode({ homes, session, ctx }: ManagerCore): void {
  homes.leaveFileMode(ctx);
  session.fileModeLeft();
}

/** The open store loads `bytes` (replacing its database only when they open). */
function intoOpenStore(
  core: ManagerCore,
  bytes: Uint8Array,
  projectId: string,
  aliasIds?: readonly string[],
) {
  return async () => {
    const store = core.session.store;
    await store.load(bytes, { projectId, aliasIds });
    return store;
  };
}

/** Runs `prepare` on a store the app does not see yet; a failure closes it, then rethrows. */
async function prepareStore(
  store: SQLiteStore,
  prepare: (store: SQLiteStore) => Promise<void>,
): Promise<SQLiteStore> {
  try {
    await prepare(store);
  } catch (err) {
    await store.close().catch(() => {});
    throw err;
  }
  return store;
}

/** A new database, prepared beside the open one, becomes the open library project. */
export function openPrepared(
  core: ManagerCore,
  identity: Identity,
  prepare: (store: SQLiteStore) => Promise<void>,
  fresh = false,
): Promise<void> {
  const store = async () => {
    if (!fresh) return core.newStore();
    // A store with an empty database of its own, opened for the project.
    return prepareStore(core.newStore(), (s) => s.init({ projectId: identity.id }));
  };
  return switchTo(core, async () => prepareStore(await store(), prepare), identity, {
    autoSave: true,
    active: true,
    leaveFileMode: true,
  });
}

/**
 * Opens a library project. `readOnly` (a legacy copy shown once): no periodic save, not
 * remembered for start-up, the linked file kept, nothing downloaded. False when the record
 * is missing or does not open.
 */
export async function openLibraryProject(core: ManagerCore, id: string, readOnly = false): Promise<boolean> {
  try {
    const record = await core.library.load(id);
    if (!record) return false;
    const browser = !readOnly && !core.isDesktop();
    await switchTo(
      core,
      intoOpenStore(core, record.data, record.id),
      { id: record.id, mode: record.mode === 'demo' ? 'demo' : 'real' },
      { autoSave: browser, active: !readOnly, leaveFileMode: !readOnly },
    );
    core.library.basedOn(record.id, record.lastModified);
    if (!readOnly) {
      if (browser && record.mode !== 'demo') core.library.markDownload(record.id);
      await logRevertProbe(core);
    }
    notifyDataChanged('all');
    return true;
  } catch (err) {
    if (readOnly) logger.error('[ProjectManager] loadLegacyIdbProjectReadOnly failed', err);
    else logger.error('Error loading project:', err);
    return false;
  }
}

async function logRevertProbe(core: ManagerCore): Promise<void> {
  const bookingId = core.keys.get(KEYS.debugRevertBookingId);
  if (!bookingId) return;
  try {
    const row = (
      await core.session.store.query(
        'SELECT id, total_price, check_in, field_sources FROM bookings WHERE id = ?',
        [bookingId],
      )
    )[0];
    console.log('[REVERT:LOAD_COMPLETE]', row?.id, row?.total_price, row?.check_in, row?.field_sources);
  } catch {
    // diagnostics only
  }
}

/** Opens a database a home (or a restore) holds as its bytes. */
export async function openBytes(
  core: ManagerCore,
  bytes: Uint8Array,
  options: SqliteLoadOptions,
): Promise<void> {
  await switchTo(
    core,
    intoOpenStore(core, bytes, options.projectId, options.aliasIds),
    { id: options.projectId, mode: options.mode },
    {
      autoSave: options.startAutoSave === true,
      active: options.setAsActive === true,
      leaveFileMode: false,
      home: options.home ?? null,
      opened: options.onOpened,
    },
  );
  if (options.libraryBase !== undefined) core.library.basedOn(options.projectId, options.libraryBase);
  if (options.persistToIdb) {
    await persistOpenProject(core, options.name ?? 'Proyecto').catch((err: unknown) =>
      logger.error('[ProjectManager] library copy failed', err),
    );
  }
  notifyDataChanged('all');
}

export async function openBlank(core: ManagerCore): Promise<true> {
  const id = `proj_${Date.now()}`;
  await openPrepared(
    core,
    { id, mode: 'real' },
    async (store) => {
      await seedDefaultProperty(store, id);
      await core.library.write(store, id, 'real', `Proyecto Nuevo ${localeDate()}`);
    },
    true,
  );
  notifyDataChanged('all');
  return true;
}

/** Runs `work` on the open store while project `id` stays open (under the manager's lock); else null. */
export function withOpenStore<T>(
  { session, serial }: ManagerCore,
  id: string | null,
  work: (store: SQLiteStore) => Promise<T>,
): Promise<T | null> {
  return serial.run(async () => {
    const store = session.store;
    return id !== null && session.id === id && store.isReady() ? work(store) : null;
  });
}

/** Opens a chosen `.sqlite` file as a new library project named after it. */
export async function openImportedSqlite(core: ManagerCore, file: ChosenFile) {
  if (!file.name.endsWith('.sqlite')) throw new Error('Formato inválido.');
  const bytes = await checkImportedSqlite(new Uint8Array(await file.arrayBuffer()));
  const id = `proj_imp_${Date.now()}`;
  await openPrepared(core, { id, mode: 'real' }, async (store) => {
    await store.load(bytes, { projectId: id });
    await core.library.write(store, id, 'real', file.name.replace('.sqlite', ''));
  });
  notifyDataChanged('all');
}

export const CLOSE_UPLOAD_MS = 30_000;

/** Closes the open project; false when the user kept it open because its changes could not be saved. */
export async function closeOpenProject(core: ManagerCore): Promise<boolean> {
  const { session, saves, library, serial } = core;
  try {
    if (session.id) {
      // Closing saves (and writes a pending file rewrite) before it uploads.
      try {
        await library.holdingUploads(() => serial.run(() => saveBeforeLeaving(core)));
      } catch (err) {
        if (err instanceof KeptOpenError) return false;
        logger.error('[ProjectManager] save before close failed', err);
      }
      await serial.run(() => core.homes.flush(core.ctx));
      // The upload is given at most CLOSE_UPLOAD_MS; the project closes either way.
      if (session.mode === 'real') await library.uploadWithin(CLOSE_UPLOAD_MS);
    }
    await serial.run(async () => {
      core.periodic.stop();
      leaveFileMode(core);
      saves.reset();
      session.forgetActive();
      const previous = session.clear(core.newStore());
      await previous.close().catch(() => {});
      session.changes.emit();
      saves.changes.emit();
      notifyDataChanged('all');
    });
  } catch (err) {
    logger.error('[ProjectManager] close failed', err);
  }
  return true;
}
