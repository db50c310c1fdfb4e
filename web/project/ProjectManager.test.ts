// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import initSqlJs from 'sql.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SQLiteStore, notifyDataChanged } from '../store';
import { buildFullBackupZip } from './backup';
import { failNextPuts } from './idb-test-helpers';
import { ProjectManager, type ProjectLibrary } from './ProjectManager';
import { memoryLibrary } from './test-helpers';
import { guardUnsavedWork, type HostCloseHook } from './unload-guard';
import { NEWER_COPY_MESSAGE, NewerCopyError, ProjectPersistence } from './ProjectPersistence';

/** The project a database's bytes belong to, as the store records it inside the database. */
async function ownerOf(bytes: Uint8Array): Promise<string | null> {
  const SQL = await initSqlJs();
  const db = new SQL.Database(bytes);
  try {
    const res = db.exec("SELECT value FROM settings WHERE key = 'project_id'");
    return (res[0]?.values[0]?.[0] as string | undefined) ?? null;
  } finally {
    db.close();
  }
}

function deferred() {
  let open!: () => void;
  const gate = new Promise<void>((r) => (open = r));
  return { gate, open };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('ProjectManager identity', () => {
  it('a save tick during a switch never writes one project under the other id', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { lib, writes } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.createBlankProject();
    const a = pm.getCurrentProjectId()!;
    const bytesOfB = await (async () => {
      const other = new ProjectManager({ persistence: memoryLibrary().lib, isDesktop: () => false });
      await other.createBlankProject();
      const id = other.getCurrentProjectId()!;
      return { id, data: await other.getStore().export() };
    })();
    await lib.saveProject(bytesOfB.id, 'B', bytesOfB.data, 'real', 0, 0);

    // B's database takes a while to open; ticks keep coming meanwhile.
    const { gate, open } = deferred();
    const store = pm.getStore();
    const load = store.load.bind(store);
    vi.spyOn(store, 'load').mockImplementation(async (bytes, options) => {
      await gate;
      return load(bytes, options);
    });
    writes.length = 0;
    const switching = pm.loadProject(bytesOfB.id);
    for (let i = 0; i < 3; i++) {
      vi.advanceTimersByTime(30_000);
      await settle();
    }
    expect(pm.getCurrentProjectId()).toBe(a);
    open();
    expect(await switching).toBe(true);
    expect(pm.getCurrentProjectId()).toBe(bytesOfB.id);
    vi.advanceTimersByTime(30_000);
    await pm.saveProject();
    await settle();

    expect(writes.length).toBeGreaterThan(0);
    for (const w of writes) expect(await ownerOf(w.data)).toBe(w.id);
    expect(writes.at(-1)!.id).toBe(bytesOfB.id);
    expect(localStorage.getItem('active_project_id')).toBe(bytesOfB.id);
  });

  it("a settings read-then-save issued during a switch never lands in the next project's database", async () => {
    const { lib } = memoryLibrary();
    const other = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await other.createBlankProject();
    const b = other.getCurrentProjectId()!;
    const row = await other.getStore().getSettings();
    await other.getStore().saveSettings({ ...row, business_name: 'Casa B', ui_scale: 1 });
    await other.saveProject();

    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.createBlankProject();
    const a = pm.getCurrentProjectId()!;
    const rowA = await pm.getStore().getSettings();
    await pm.getStore().saveSettings({ ...rowA, business_name: 'Casa A' });

    const { gate, open } = deferred();
    const store = pm.getStore();
    const load = store.load.bind(store);
    vi.spyOn(store, 'load').mockImplementation(async (bytes, options) => {
      await gate;
      return load(bytes, options);
    });
    const switching = pm.loadProject(b);
    await settle();
    // the scale control of project A, clicked while B opens
    const saved = pm.withProjectStore(a, async (s) => {
      const current = await s.getSettings();
      await s.saveSettings({ ...current, ui_scale: 1.2 });
      return true;
    });
    open();
    expect(await switching).toBe(true);
    expect(await saved).toBeNull();
    const settingsB = await pm.getStore().getSettings();
    expect(settingsB).toMatchObject({ business_name: 'Casa B', ui_scale: 1 });
    expect(await pm.withProjectStore(b, async (s) => (await s.getSettings()).business_name)).toBe('Casa B');
  });

  it('a save queued while a home opens a project writes where that project lives', async () => {
    const { lib } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => true });
    const saves: { at: string | null; id: string | null }[] = [];
    let location: string | null = null;
    pm.registerHome({
      name: 'folder',
      async save(manager) {
        saves.push({ at: location, id: manager.getCurrentProjectId() });
        return true;
      },
    });
    // as a home does: its own open around a helper that loads the bytes
    const loadBytes = async (path: string, id: string) => {
      await pm.loadProjectFromSqliteBytes(await pm.getStore().export(), {
        projectId: id,
        mode: 'real',
        home: 'folder',
        onOpened: () => {
          location = path;
        },
      });
    };
    const open = async (path: string, id: string) => {
      await loadBytes(path, id);
    };
    await pm.createBlankProject();
    await open('/projects/a', 'a');
    const { gate, open: release } = deferred();
    const store = pm.getStore();
    const load = store.load.bind(store);
    vi.spyOn(store, 'load').mockImplementation(async (bytes, options) => {
      await gate;
      return load(bytes, options);
    });
    const switching = open('/projects/b', 'b');
    await settle();
    const saving = pm.saveProject();
    release();
    await Promise.all([switching, saving]);
    expect(saves).toEqual([{ at: '/projects/b', id: 'b' }]);
  });

  it.each([
    [
      'bytes that are no database',
      (pm: ProjectManager) =>
        pm.loadProjectFromSqliteBytes(new TextEncoder().encode('not a database at all'), {
          projectId: 'x',
          mode: 'real',
        }),
    ],
    [
      'a library record with broken bytes',
      async (pm: ProjectManager, lib: ProjectLibrary) => {
        await lib.saveProject('broken', 'B', new Uint8Array([1, 2, 3]), 'real', 0, 0);
        if (!(await pm.loadProject('broken'))) throw new Error('load gave false');
      },
    ],
    [
      'an import with the wrong name',
      (pm: ProjectManager) =>
        pm.importProjectFromFile({ name: 'casa.zip', arrayBuffer: async () => new ArrayBuffer(8) }),
    ],
    [
      'an import of a file that is no database',
      (pm: ProjectManager) =>
        pm.importProjectFromFile({ name: 'casa.sqlite', arrayBuffer: async () => new ArrayBuffer(64) }),
    ],
  ])(
    'a failed open (%s) keeps the previous project, its data and its periodic save',
    async (_label, open) => {
      const { lib } = memoryLibrary();
      const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
      await pm.createBlankProject();
      const id = pm.getCurrentProjectId();
      const store = pm.getStore();
      await store.saveApartment({ id: 'apt1', property_id: 'prop_default', name: 'Apto 1' });
      await expect(open(pm, lib)).rejects.toThrow();
      expect(pm.getCurrentProjectId()).toBe(id);
      expect(pm.getStore()).toBe(store);
      expect((await pm.getStore().getAllApartments()).map((a) => a.name)).toEqual(['Apto 1']);
      expect(pm.autoSaveInterval).not.toBeNull();
      expect(localStorage.getItem('active_project_id')).toBe(id);
    },
  );

  it('a blank project that cannot be stored (disk full) is not opened', async () => {
    const lib = new ProjectPersistence(new IDBFactory(), 'full');
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.createBlankProject();
    const first = pm.getCurrentProjectId();
    failNextPuts('QuotaExceededError', 2);
    await expect(pm.createBlankProject()).rejects.toMatchObject({ name: 'QuotaExceededError' });
    expect(pm.getCurrentProjectId()).toBe(first);
    // and an explicit save reports the failure instead of success
    await expect(pm.saveProject()).rejects.toMatchObject({ name: 'QuotaExceededError' });
  });
});

describe('two tabs on one project', () => {
  it("a tab's periodic save never replaces the newer save of another tab, and says so once", async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const factory = new IDBFactory();
    const told: string[] = [];
    const tab = () =>
      new ProjectManager({
        persistence: new ProjectPersistence(factory, 'tabs'),
        isDesktop: () => false,
        notifyError: (m) => void told.push(m),
      });
    const a = tab();
    await a.createBlankProject();
    const id = a.getCurrentProjectId()!;
    const b = tab();
    expect(await b.loadProject(id)).toBe(true);

    await b.getStore().saveProperty({ id: 'prop_b', name: 'De la pestaña B' });
    await b.saveProject();
    await a.getStore().saveProperty({ id: 'prop_a', name: 'De la pestaña A' });
    for (let i = 0; i < 3; i++) {
      vi.advanceTimersByTime(30_000);
      await settle();
      await a.withProjectStore(id, async () => null); // after the tick's save
    }

    const stored = await new ProjectPersistence(factory, 'tabs').loadProject(id);
    const reader = new SQLiteStore();
    await reader.load(stored!.data, { projectId: id });
    expect((await reader.getProperties()).map((p) => p.id).sort()).toEqual(['prop_b', 'prop_default']);
    expect(told).toEqual([NEWER_COPY_MESSAGE]);
    expect(a.getSaveStatus()).toBe('error');
    expect(a.getSaveError()).toBe(NEWER_COPY_MESSAGE);
    await expect(a.saveProject()).rejects.toBeInstanceOf(NewerCopyError);
    expect(b.getSaveStatus()).toBe('saved');
  });
});

describe('ProjectManager lifecycle', () => {
  it('a first start opens nothing; a stale active key is forgotten; initialize runs once', async () => {
    const { lib } = memoryLibrary();
    const load = vi.spyOn(lib, 'loadProject');
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    expect(pm.remembersProject()).toBe(false);
    localStorage.setItem('active_project_id', 'gone');
    localStorage.setItem('active_project_mode', 'real');
    expect(pm.remembersProject()).toBe(true);
    await Promise.all([pm.initialize(), pm.initialize()]);
    expect(load).toHaveBeenCalledTimes(1);
    expect(pm.isProjectLoaded()).toBe(false);
    expect(localStorage.getItem('active_project_id')).toBeNull();
    expect(pm.remembersProject()).toBe(false);
    expect(pm.getProjectName()).toBe('Sin Proyecto');
  });

  it('a blank project holds the default property, is stored and reopens at the next start', async () => {
    const { lib, records } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.createBlankProject();
    const id = pm.getCurrentProjectId()!;
    expect(id).toMatch(/^proj_\d+$/);
    expect(await pm.getStore().getProperties()).toMatchObject([
      {
        id: 'prop_default',
        name: 'Propiedad principal',
        timezone: 'Europe/Madrid',
        currency: 'EUR',
        is_active: true,
      },
    ]);
    expect(records.get(id)?.name).toMatch(/^Proyecto Nuevo /);
    expect(pm.isProjectEmpty()).toBe(true);

    const next = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await next.initialize();
    expect(next.getCurrentProjectId()).toBe(id);
    expect(next.getProjectName()).toBe('Mi Proyecto');
    expect((await next.getStore().getProperties())[0]?.id).toBe('prop_default');
  });

  it('imports casa.sqlite under the name casa as a new project', async () => {
    const { lib, records } = memoryLibrary();
    const source = new SQLiteStore();
    await source.init({ projectId: 'elsewhere' });
    const data = await source.export();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.importProjectFromFile({ name: 'casa.sqlite', arrayBuffer: async () => data.slice().buffer });
    const id = pm.getCurrentProjectId()!;
    expect(id).toMatch(/^proj_imp_\d+$/);
    expect(records.get(id)?.name).toBe('casa');
  });

  it('saves on later days keep the name a project has; only an unnamed record gets the dated one', async () => {
    const lib = new ProjectPersistence(new IDBFactory(), 'names');
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 1, 12));
    await pm.createBlankProject();
    const id = pm.getCurrentProjectId()!;
    const created = (await lib.loadProject(id))!.name;
    expect(created).toBe(`Proyecto Nuevo ${new Date(2026, 2, 1).toLocaleDateString()}`);
    for (const day of [2, 3]) {
      vi.setSystemTime(new Date(2026, 2, day, 12));
      await pm.saveProject();
    }
    expect((await lib.loadProject(id))!.name).toBe(created);

    const record = (await lib.loadProject(id))!;
    await lib.saveProject(id, '', record.data, 'real', 0, 0);
    await pm.saveProject();
    expect((await lib.loadProject(id))!.name).toBe(`Proyecto ${new Date(2026, 2, 3).toLocaleDateString()}`);
  });

  it('in the desktop host a library project has no periodic save and no download', async () => {
    const { lib } = memoryLibrary();
    const sync = { syncUp: vi.fn(async () => undefined), syncDown: vi.fn(async () => undefined) };
    const browser = new ProjectManager({ persistence: lib, sync, isDesktop: () => false });
    await browser.createBlankProject();
    const id = browser.getCurrentProjectId()!;
    const desktop = new ProjectManager({ persistence: lib, sync, isDesktop: () => true });
    expect(await desktop.loadProject(id)).toBe(true);
    expect(desktop.autoSaveInterval).toBeNull();
    expect(sync.syncDown).not.toHaveBeenCalled();
    expect(await browser.loadProject(id)).toBe(true);
    expect(browser.autoSaveInterval).not.toBeNull();
    expect(sync.syncDown).toHaveBeenCalledTimes(1);
  });

  it('closing a real project waits for the upload; closing a demo uploads nothing', async () => {
    const { lib } = memoryLibrary();
    const order: string[] = [];
    const sync = {
      syncUp: vi.fn(async () => {
        await settle();
        order.push('upload');
      }),
      syncDown: async () => undefined,
    };
    const demo = async (store: SQLiteStore) => {
      await store.saveProperty({ id: 'prop_default', name: 'Demo' });
    };
    const pm = new ProjectManager({ persistence: lib, sync, demoGenerator: demo, isDesktop: () => false });
    await pm.createBlankProject();
    await settle();
    await settle();
    order.length = 0;
    sync.syncUp.mockClear();
    pm.subscribe(() => {
      if (!pm.isProjectLoaded()) order.push('closed');
    });
    await pm.closeProject();
    expect(order).toEqual(['upload', 'closed']);
    expect(pm.getStore().isReady()).toBe(false);
    expect(localStorage.getItem('active_project_id')).toBeNull();

    await pm.createDemoProject();
    expect(pm.getCurrentMode()).toBe('demo');
    expect(pm.getProjectName()).toBe('DEMO MODE');
    sync.syncUp.mockClear();
    await pm.closeProject();
    expect(sync.syncUp).not.toHaveBeenCalled();
  });
});

describe('unsaved changes', () => {
  /** Property ids of a database's bytes. */
  async function propertyIds(bytes: Uint8Array): Promise<string[]> {
    const store = new SQLiteStore();
    await store.load(bytes, { projectId: 'x' });
    return (await store.query('SELECT id FROM properties ORDER BY id')).map((r) => r.id as string);
  }

  it.each<[string, (pm: ProjectManager, other: string) => Promise<unknown>]>([
    ['opening another library project', (pm, other) => pm.loadProject(other)],
    ['creating a new project', (pm) => pm.createBlankProject()],
    ['restoring a backup', async (pm, other) => pm.importFullBackupZip(await backupOfId(pm, other))],
    ['the window closing', (pm) => pm.saveBeforeClose()],
  ])('%s within the save period saves the change first', async (_case, leave) => {
    const { lib, records } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.createBlankProject();
    const other = pm.getCurrentProjectId()!;
    await settle();
    await pm.createBlankProject();
    const id = pm.getCurrentProjectId()!;
    expect(id).not.toBe(other);
    await pm.getStore().saveProperty({ id: 'prop_edit', name: 'Sin guardar' });
    expect(pm.getSaveStatus()).toBe('dirty');
    expect(pm.hasUnsavedWork()).toBe(true);

    await leave(pm, other);
    expect(await propertyIds(records.get(id)!.data)).toEqual(['prop_default', 'prop_edit']);
    expect(pm.getSaveStatus()).toBe('saved');
    expect(pm.hasUnsavedWork()).toBe(false);
  });

  /** A full backup of a stored project, as a chosen file. */
  async function backupOfId(pm: ProjectManager, id: string) {
    const record = await pm.libraryRecord(id);
    const store = new SQLiteStore();
    await store.load(record!.data, { projectId: id });
    const { bytes } = await buildFullBackupZip(store);
    return { name: 'copia.varnelo', arrayBuffer: async () => bytes.slice().buffer };
  }

  it('the periodic save writes only when there is something to save', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { lib, writes } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    await pm.createBlankProject();
    const tick = async () => {
      vi.advanceTimersByTime(30_000);
      await pm.withProjectStore(pm.getCurrentProjectId(), async () => null);
    };
    writes.length = 0;
    await tick();
    expect(writes).toHaveLength(0);
    await pm.getStore().saveProperty({ id: 'prop_x', name: 'X' });
    await tick();
    await tick();
    expect(writes).toHaveLength(1);
    expect(await propertyIds(writes[0]!.data)).toContain('prop_x');
  });

  it('a failed periodic save is shown once and stays on the badge until a save succeeds', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const told: string[] = [];
    const pm = new ProjectManager({
      persistence: new ProjectPersistence(new IDBFactory(), 'failing'),
      isDesktop: () => false,
      notifyError: (m) => void told.push(m),
    });
    await pm.createBlankProject();
    const tick = async () => {
      vi.advanceTimersByTime(30_000);
      await pm.withProjectStore(pm.getCurrentProjectId(), async () => null);
    };
    await pm.getStore().saveProperty({ id: 'prop_x', name: 'X' });
    failNextPuts('QuotaExceededError', 2);
    await tick();
    await tick();
    expect(told).toHaveLength(1);
    expect(told[0]).toMatch(/^No se pudo guardar el proyecto: /);
    expect(pm.getSaveStatus()).toBe('error');
    expect(pm.getSaveError()).toBe(told[0]);
    expect(pm.hasUnsavedWork()).toBe(true);

    await tick();
    expect(pm.getSaveStatus()).toBe('saved');
    expect(pm.getSaveError()).toBeNull();
    expect(told).toHaveLength(1);
  });

  it('when the save before a switch fails, the user keeps the project or drops the changes', async () => {
    const answers: boolean[] = [false, true];
    const asked: string[] = [];
    const lib = new ProjectPersistence(new IDBFactory(), 'ask');
    const pm = new ProjectManager({
      persistence: lib,
      isDesktop: () => false,
      confirmDiscard: async (m) => (asked.push(m), answers.shift()!),
    });
    await pm.createBlankProject();
    const id = pm.getCurrentProjectId()!;
    await pm.getStore().saveProperty({ id: 'prop_x', name: 'X' });

    const full = failNextPuts('QuotaExceededError', 1);
    expect(await pm.closeProject()).toBe(false);
    full.mockRestore();
    expect(pm.getCurrentProjectId()).toBe(id);
    expect(asked[0]).toMatch(/^No se pudo guardar el proyecto: .*\n\n¿Continuar de todos modos\?/s);
    expect(await pm.getStore().getProperties()).toHaveLength(2);

    failNextPuts('QuotaExceededError', 1);
    await pm.createBlankProject();
    expect(pm.getCurrentProjectId()).not.toBe(id);
    expect(asked).toHaveLength(2);
  });
});

describe('leaving the page', () => {
  it.each([
    [false, false],
    [true, true],
  ])('a close whose save fails asks the user; answered %s, the window closes: %s', async (answer, closes) => {
    const lib = new ProjectPersistence(new IDBFactory(), `close-${answer}`);
    const asked: string[] = [];
    const pm = new ProjectManager({
      persistence: lib,
      isDesktop: () => false,
      confirmDiscard: async (m) => (asked.push(m), answer),
    });
    const win = new EventTarget() as Window & HostCloseHook;
    guardUnsavedWork(pm, win);
    await pm.createBlankProject();
    await pm.getStore().saveProperty({ id: 'prop_x', name: 'X' });
    const full = failNextPuts('QuotaExceededError', 1);
    expect(await win.__varneloBeforeClose!()).toBe(closes);
    full.mockRestore();
    expect(asked).toHaveLength(1);
    // kept open, the changes are still there to save
    expect(pm.hasUnsavedWork()).toBe(!closes);
  });

  it('the browser asks only while there is unsaved work; the window close waits for the save', async () => {
    const { lib, records } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, isDesktop: () => false });
    const win = new EventTarget() as Window & HostCloseHook;
    guardUnsavedWork(pm, win);
    const leave = () => {
      const event = new Event('beforeunload', { cancelable: true });
      win.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(leave()).toBe(false);
    await pm.createBlankProject();
    expect(leave()).toBe(false);
    await pm.getStore().saveProperty({ id: 'prop_x', name: 'X' });
    expect(leave()).toBe(true);

    expect(await win.__varneloBeforeClose!()).toBe(true);
    expect(leave()).toBe(false);
    const ids = (
      await (async () => {
        const store = new SQLiteStore();
        await store.load(records.get(pm.getCurrentProjectId()!)!.data, { projectId: 'x' });
        return store.query('SELECT id FROM properties ORDER BY id');
      })()
    ).map((r) => r.id);
    expect(ids).toEqual(['prop_default', 'prop_x']);
  });
});

describe('a full-backup restore and the channel sync', () => {
  async function backupFile() {
    const source = new SQLiteStore();
    await source.init();
    const { bytes } = await buildFullBackupZip(source);
    return { name: 'b.varnelo', arrayBuffer: async () => bytes.slice().buffer };
  }

  it('sets the connected scheduler to manual (so its timer stops at once), else the stored key', async () => {
    const pm = new ProjectManager({ persistence: memoryLibrary().lib, isDesktop: () => false });
    const schedule = { setInterval: vi.fn() };
    pm.connectChannelSchedule(schedule);
    await pm.importFullBackupZip(await backupFile());
    expect(schedule.setInterval).toHaveBeenCalledExactlyOnceWith('MANUAL');
    expect(localStorage.getItem('varnelo_sync_pending')).toBe('true');

    const unconnected = new ProjectManager({ persistence: memoryLibrary().lib, isDesktop: () => false });
    await unconnected.importFullBackupZip(await backupFile());
    expect(localStorage.getItem('varnelo_sync_interval')).toBe('MANUAL');
  });
});

describe("the open project's counts", () => {
  it('a save that brings bookings tells the frame, so the card stops saying the project is empty', async () => {
    const pm = new ProjectManager({ persistence: memoryLibrary().lib, isDesktop: () => false });
    await pm.createBlankProject();
    expect(pm.isProjectEmpty()).toBe(true);
    let told = 0;
    pm.subscribe(() => void told++);
    const bookings = Array.from({ length: 70 }, (_, i) => ({
      id: `b${String(i)}`,
      check_in: '2026-03-01',
      check_out: '2026-03-03',
      status: 'confirmed',
    }));
    const result = await pm.importProjectDataOnly(JSON.stringify({ schema_version: 2, bookings }));
    expect(result.success).toBe(true);
    expect(pm.getProjectStats().bookings).toBe(70);
    expect(pm.isProjectEmpty()).toBe(false);
    expect(told).toBeGreaterThan(0);
  });

  it('a booking saved in the open project, with no save yet, tells the frame the project has data', async () => {
    const pm = new ProjectManager({ persistence: memoryLibrary().lib, isDesktop: () => false });
    await pm.createBlankProject();
    expect(pm.isProjectEmpty()).toBe(true);
    const changed = new Promise<void>((resolve) => {
      const stop = pm.subscribe(() => {
        if (pm.isProjectEmpty()) return;
        stop();
        resolve();
      });
    });
    await pm
      .getStore()
      .executeWithParams("INSERT INTO bookings (id, project_id) VALUES ('b1', ?)", [
        pm.getStore().getProjectScopeId(),
      ]);
    notifyDataChanged('bookings');
    await changed;
    expect(pm.getProjectStats().bookings).toBe(1);
  });
});
