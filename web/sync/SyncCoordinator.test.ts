// The coordinator against a real WebDAV server (lighttpd behind the fault proxy).
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startDavStack, type DavStack, type ProxyRule } from '../../tests/webdav/dav-server.mjs';
import {
  CredentialVault,
  memoryKeyStore,
  notifyDataChanged,
  onDataChanged,
  setCredentialVault,
  type SQLiteStore,
} from '../store';
import { openStore } from '../store/test-helpers';
import { BAD_CREDENTIALS, basicAuthorization, NO_SPACE } from './WebDavClient';
import {
  BOTH_CHANGED,
  LOCKED_BY_ANOTHER,
  NOT_CONFIGURED,
  REMOTE_NEWER,
  NO_PROJECT,
  PASSWORD_ELSEWHERE,
  STATE_KEY_PREFIX,
  SyncCoordinator,
  type SyncHost,
} from './SyncCoordinator';
import { slugFromFolderPath, slugifyProjectName } from './slug';

const PASS = 'cláve-ñ€';
let stack: DavStack;
let projectCounter = 0;

beforeAll(async () => {
  stack = await startDavStack({
    users: [
      { user: 'demo', pass: 'demo' },
      { user: 'ana', pass: PASS },
    ],
  });
});
afterAll(async () => stack?.stop());
beforeEach(() => {
  stack.proxy.clearRules();
  stack.proxy.clearLog();
});

function memoryStorage() {
  const values = new Map<string, string>();
  return {
    values,
    getItem: (k: string) => values.get(k) ?? null,
    setItem: (k: string, v: string) => void values.set(k, v),
  };
}

interface Installation {
  store: SQLiteStore;
  sync: SyncCoordinator;
  host: SyncHost & { storage: ReturnType<typeof memoryStorage> };
  vault: CredentialVault;
  persisted: string[];
}

async function installation(
  projectId: string,
  settings: Record<string, unknown> = {},
): Promise<Installation> {
  const vault = new CredentialVault(memoryKeyStore());
  setCredentialVault(vault);
  const store = await openStore(projectId);
  await store.saveSettings({
    ...(await store.getSettings()),
    webdav_sync_enabled: 1,
    webdav_url: `${stack.url}/`,
    webdav_user: 'demo',
    webdav_pass: 'demo',
    ...settings,
  });
  const persisted: string[] = [];
  const storage = memoryStorage();
  const host = {
    getStore: () => store,
    getCurrentProjectId: () => projectId,
    getProjectFolder: () => null,
    isDesktop: () => false,
    invoke: () => Promise.reject(new Error('no host')),
    persist: async () => {
      persisted.push(storage.getItem(STATE_KEY_PREFIX + `/VarneloSync/${projectId}`) ?? 'no state yet');
    },
    storage,
    // Short enough for the silence cases, long enough for a loaded machine to answer.
    timeouts: { connectMs: 3_000, stallMs: 3_000, minBytesPerSecond: 1_000_000 },
  };
  return { store, sync: new SyncCoordinator(host), host, vault, persisted };
}

/** Runs `work` as installation `i` (its credential vault). */
async function as<T>(i: Installation, work: () => Promise<T>): Promise<T> {
  setCredentialVault(i.vault);
  return work();
}

async function addRow(store: SQLiteStore, name: string) {
  await store.executeWithParams('INSERT INTO properties (id, name) VALUES (?, ?)', [name, name]);
}
async function rows(store: SQLiteStore) {
  return (await store.query('SELECT id FROM properties ORDER BY id')).map((r) => r.id);
}

const uploads = () =>
  stack.proxy.log.filter((e) => e.method === 'PUT' && e.path.includes('/db.sqlite.uploading.'));

describe('sync coordinator', () => {
  it('carries a project between two installations, conflicts stopped until forced', async () => {
    const id = `two-${++projectCounter}`;
    // one account on the server, its password entered on each installation
    const a = await installation(id, { webdav_user: 'ana', webdav_pass: PASS });
    const b = await installation(id, { webdav_user: 'ana', webdav_pass: PASS });
    await as(a, () => addRow(a.store, 'from-a'));
    expect(await as(a, () => a.sync.syncUp())).toEqual({ success: true });
    // B has never synced: its upload would replace A's data unasked
    expect((await as(b, () => b.sync.syncUp())).error).toBe(REMOTE_NEWER);
    expect(await as(b, () => b.sync.syncDown())).toEqual({ success: true });
    expect(await rows(b.store)).toContain('from-a');
    // B's own credentials survived A's database, which B cannot read
    expect((await as(b, () => b.store.getSettings())).webdav_pass).toBe(PASS);
    await as(b, () => addRow(b.store, 'from-b'));
    expect(await as(b, () => b.sync.syncUp())).toEqual({ success: true });
    await as(a, () => addRow(a.store, 'a-again'));
    const conflict = await as(a, () => a.sync.syncDown());
    expect(conflict.success).toBe(false);
    expect(conflict.error).toBe(BOTH_CHANGED);
    expect(conflict.conflict).toBeDefined();
    expect(await rows(a.store)).not.toContain('from-b');
    expect((await as(a, () => a.sync.syncUp())).error).toBe(REMOTE_NEWER);
    expect(await as(a, () => a.sync.syncDown(true))).toEqual({ success: true });
    expect(await rows(a.store)).toContain('from-b');
    expect((await as(a, () => a.store.getSettings())).webdav_pass).toBe(PASS);
    // The password travelled as UTF-8, and the proxy never saw it.
    expect(JSON.stringify(stack.proxy.log)).not.toContain(PASS);
    expect(JSON.stringify(stack.proxy.log)).not.toContain(basicAuthorization('ana', PASS).slice(6));
  });

  it('loads, persists, then records the state, then tells the pages', async () => {
    const id = `order-${++projectCounter}`;
    const a = await installation(id);
    await as(a, () => addRow(a.store, 'x'));
    await as(a, () => a.sync.syncUp());
    const b = await installation(id);
    const seen: string[] = [];
    const off = onDataChanged(() =>
      seen.push(b.host.storage.getItem(STATE_KEY_PREFIX + `/VarneloSync/${id}`) ? 'state' : 'none'),
    );
    expect(await b.sync.syncDown()).toEqual({ success: true });
    off();
    expect(b.persisted).toEqual(['no state yet']);
    expect(seen).toEqual(['state']);
  });

  it('runs one call at a time; uploads that wait fold into one', async () => {
    const a = await installation(`fold-${++projectCounter}`);
    await a.sync.syncUp();
    stack.proxy.clearLog();
    await addRow(a.store, 'y');
    const down = a.sync.syncDown();
    const ups = [a.sync.syncUp(), a.sync.syncUp(), a.sync.syncUp()];
    expect(ups[1]).toBe(ups[0]);
    await Promise.all([down, ...ups]);
    expect(uploads()).toHaveLength(1);
    const firstUpload = stack.proxy.log.findIndex((e) => e.method === 'PUT');
    const downloadEnd = stack.proxy.log.findIndex(
      (e) => e.path.endsWith('/state.json') && e.method === 'GET',
    );
    expect(downloadEnd).toBeLessThan(firstUpload);
  });

  it('reads the settings at every call: off, a new address, an unreadable password', async () => {
    const a = await installation(`settings-${++projectCounter}`);
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const settings = await a.store.getSettings();
    await a.store.saveSettings({ ...settings, webdav_sync_enabled: 0 });
    expect(await a.sync.syncUp()).toEqual({ success: false, error: NOT_CONFIGURED });
    await a.store.saveSettings({ ...settings, webdav_url: 'http://127.0.0.1:9/dav' });
    expect((await a.sync.syncUp()).success).toBe(false);
    await a.store.saveSettings({ ...settings, webdav_pass: 'wrong' });
    await addRow(a.store, 'changed');
    expect(await a.sync.syncUp()).toEqual({ success: false, error: BAD_CREDENTIALS });
    // a password sealed on another installation: stopped before any request
    await a.store.saveSettings({ ...settings });
    setCredentialVault(new CredentialVault(memoryKeyStore()));
    stack.proxy.clearLog();
    expect(await a.sync.syncUp()).toEqual({ success: false, error: PASSWORD_ELSEWHERE });
    expect(stack.proxy.log).toHaveLength(0);
    await a.store.close();
    expect(await a.sync.syncUp()).toEqual({ success: false, error: NO_PROJECT });
  });

  it('takes the host way only for a project kept in a project folder', async () => {
    const a = await installation(`way-${++projectCounter}`);
    const calls: Record<string, unknown>[] = [];
    let folder: string | null = null;
    let desktop = false;
    const sync = new SyncCoordinator({
      ...a.host,
      isDesktop: () => desktop,
      getProjectFolder: () => folder,
      invoke: async (cmd, args) => {
        if (cmd === 'allow_sync_server') return null;
        calls.push(args);
        return {
          success: true,
          error: null,
          conflict: false,
          remoteState: null,
          localState: null,
          conflictPaths: null,
          dbBase64: null,
          applied: false,
        };
      },
    });
    const seen: boolean[] = [];
    sync.subscribe((v) => seen.push(v));
    expect(await sync.syncUp()).toEqual({ success: true });
    desktop = true;
    expect(await sync.syncUp()).toEqual({ success: true });
    expect(calls).toHaveLength(0);
    folder = '/home/u/Mi Proyecto';
    expect(await sync.syncUp(true)).toEqual({ success: true });
    expect(calls).toHaveLength(1);
    expect(Object.keys(calls[0]!)).toEqual(['args']);
    expect(calls[0]!.args).toMatchObject({
      mode: 'up',
      projectPath: folder,
      force: true,
      slug: a.host.getCurrentProjectId(),
      clientId: sync.clientId,
    });
    // only the page's own runs are announced
    expect(seen).toEqual([true, false, true, false]);
  });

  it('keeps the store and the recorded state through server and network faults', async () => {
    const faults: { name: string; dir: 'up' | 'down'; rule: ProxyRule }[] = [
      { name: 'silence', dir: 'up', rule: { method: 'PUT', path: 'uploading', silence: true } },
      { name: '401', dir: 'down', rule: { method: 'GET', status: 401 } },
      { name: '403 on MKCOL', dir: 'up', rule: { method: 'MKCOL', status: 403 } },
      { name: '412 on MOVE', dir: 'up', rule: { method: 'MOVE', status: 412 } },
      { name: '423', dir: 'up', rule: { method: 'PUT', path: 'uploading', status: 423 } },
      { name: '507', dir: 'up', rule: { method: 'PUT', path: 'uploading', status: 507, body: 'full' } },
      { name: 'cut upload', dir: 'up', rule: { method: 'PUT', path: 'uploading', cutRequestAfter: 20_000 } },
      {
        name: 'cut download',
        dir: 'down',
        rule: { method: 'GET', path: 'db.sqlite$', cutResponseAfter: 20_000 },
      },
      { name: 'silent download', dir: 'down', rule: { method: 'GET', path: 'db.sqlite$', silence: true } },
    ];
    for (const fault of faults) {
      const id = `fault-${++projectCounter}`;
      const a = await installation(id);
      await addRow(a.store, `big-${'x'.repeat(200_000)}`);
      expect(await as(a, () => a.sync.syncUp()), fault.name).toEqual({ success: true });
      const b = await installation(id);
      if (fault.dir === 'down') {
        await as(a, () => addRow(a.store, 'newer'));
        await as(a, () => a.sync.syncUp());
      } else {
        await as(b, () => b.sync.syncDown());
        await as(b, () => addRow(b.store, 'newer'));
      }
      const key = STATE_KEY_PREFIX + `/VarneloSync/${id}`;
      const stateBefore = b.host.storage.getItem(key);
      const rowsBefore = await rows(b.store);
      stack.proxy.addRule(fault.rule);
      const failed = await as(b, () => (fault.dir === 'up' ? b.sync.syncUp() : b.sync.syncDown()));
      stack.proxy.clearRules();
      if (fault.name === '403 on MKCOL') expect(failed.success, fault.name).toBe(true);
      else {
        expect(failed.success, fault.name).toBe(false);
        expect(b.host.storage.getItem(key), fault.name).toBe(stateBefore);
        expect(await rows(b.store), fault.name).toEqual(rowsBefore);
      }
      // the owner's sentence, never the server's page or the request
      if (fault.name === '507') expect(failed.error).toBe(NO_SPACE);
      const next = await as(b, () => (fault.dir === 'up' ? b.sync.syncUp() : b.sync.syncDown()));
      expect(next, fault.name).toEqual({ success: true });
      expect(await rows(b.store), fault.name).toContain('newer');
    }
  }, 120_000);

  it('overwrites a lock that cannot be read and keeps another installation’s live lock', async () => {
    const id = `lock-${++projectCounter}`;
    const a = await installation(id);
    await a.sync.syncUp();
    const dav = (await import('./WebDavClient')).WebDavClient;
    const client = new dav({ url: stack.url, user: 'demo', pass: 'demo' });
    await client.putFile(`/VarneloSync/${id}/sync/lock.json`, '{not json', 'application/json');
    await addRow(a.store, 'second');
    expect(await a.sync.syncUp(true)).toEqual({ success: true });
    await addRow(a.store, 'third');
    await client.putFile(
      `/VarneloSync/${id}/sync/lock.json`,
      JSON.stringify({ version: 1, clientId: 'other', createdAt: Date.now(), expiresAt: Date.now() + 60_000 }),
      'application/json',
    );
    expect(await a.sync.syncUp(true)).toEqual({
      success: false,
      error: LOCKED_BY_ANOTHER,
    });
    expect(await client.getFileAsText(`/VarneloSync/${id}/sync/lock.json`)).toContain('other');
  });

  it('subscribe twice with one callback: one unsubscribe removes both', async () => {
    const a = await installation(`sub-${++projectCounter}`);
    const seen: boolean[] = [];
    const listener = (v: boolean) => seen.push(v);
    a.sync.subscribe(listener);
    const off = a.sync.subscribe(listener);
    off();
    await a.sync.syncUp();
    expect(seen).toEqual([]);
    notifyDataChanged('all');
  });
});

describe('slugs', () => {
  it.each([
    ['Mi  Casa De Playa', 'mi-casa-de-playa'],
    ['Año ñandú', 'a-o-and'],
    ['__x__', 'x'],
    ['', 'default'],
    ['A'.repeat(70), 'a'.repeat(60)],
    ['  --Hello World--  ', 'hello-world'],
  ])('slugifyProjectName(%j) = %j', (name, slug) => expect(slugifyProjectName(name)).toBe(slug));

  it('takes a folder path’s last name', () => {
    expect(slugFromFolderPath('C:\\Users\\ana\\Casa Azul\\')).toBe('casa-azul');
    expect(slugFromFolderPath('/home/ana/proyectos/Villa')).toBe('villa');
    expect(slugFromFolderPath('')).toBe('default');
  });
});
