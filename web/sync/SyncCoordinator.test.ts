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
import {
  BAD_CREDENTIALS,
  basicAuthorization,
  CONNECTION_LOST,
  NO_SPACE,
  RunCut,
  SERVER_FAILED,
  WebDavClient,
} from './WebDavClient';
import { bytesToBase64 } from './base64';
import {
  BOTH_CHANGED,
  HASH_MISMATCH,
  LOCKED_BY_ANOTHER,
  NO_LOCKS_NOTICE,
  NOTHING_CHANGED,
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

/** The text cut at those places (those beyond its end ignored). */
const cutAt = (text: string, at: readonly number[]): string[] =>
  [0, ...at.filter((n) => n < text.length), text.length]
    .slice(1)
    .map((end, i, ends) => text.slice(i ? ends[i - 1] : 0, end));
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
    const asked: unknown[] = [];
    let folder: string | null = null;
    let desktop = false;
    const sync = new SyncCoordinator({
      ...a.host,
      isDesktop: () => desktop,
      getProjectFolder: () => folder,
      invoke: async (cmd, args, options) => {
        if (cmd === 'allow_sync_server') return null;
        // what the page sends, copied before the coordinator lets go of its pieces
        calls.push(structuredClone(args));
        asked.push(options);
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
    // the database goes as the pieces of its Base64, never one text
    expect(asked).toEqual([{ pieces: true }]);
    const sent = (calls[0]!.args as { localDbBase64: { pieces: string[] } }).localDbBase64;
    expect(sent.pieces.join('')).toBe(bytesToBase64(await a.store.export()));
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
      JSON.stringify({
        version: 1,
        clientId: 'other',
        createdAt: Date.now(),
        expiresAt: Date.now() + 60_000,
      }),
      'application/json',
    );
    expect(await a.sync.syncUp(true)).toEqual({
      success: false,
      error: LOCKED_BY_ANOTHER,
    });
    expect(await client.getFileAsText(`/VarneloSync/${id}/sync/lock.json`)).toContain('other');
  });

  it('keeps two installations, each with its own vault, in step for ten rounds without a conflict', async () => {
    const id = `rounds-${++projectCounter}`;
    const a = await installation(id, { webdav_pass: 'demo' });
    const b = await installation(id, { webdav_pass: 'demo' });
    await as(a, () => addRow(a.store, 'seed'));
    expect(await as(a, () => a.sync.syncUp())).toEqual({ success: true });
    for (let round = 0; round < 10; round++) {
      const [from, to] = round % 2 === 0 ? [b, a] : [a, b];
      // the receiving side first takes what the other sent (its own password put back)
      expect(await as(from, () => from.sync.syncDown()), `round ${round} down`).toEqual({ success: true });
      await as(from, () => addRow(from.store, `r${round}`));
      expect(await as(from, () => from.sync.syncUp()), `round ${round} up`).toEqual({ success: true });
      expect(await as(to, () => to.sync.syncDown()), `round ${round} arrives`).toEqual({ success: true });
      expect(await as(to, () => rows(to.store))).toContain(`r${round}`);
      // nothing changed since: an upload sends nothing, a download loads nothing
      stack.proxy.clearLog();
      expect(await as(to, () => to.sync.syncUp()), `round ${round} idle`).toEqual({ success: true });
      expect(uploads(), `round ${round} idle`).toHaveLength(0);
    }
    for (const i of [a, b]) expect((await as(i, () => i.store.getSettings())).webdav_pass).toBe('demo');
  });

  it('tells the window what its download left, when this installation’s password was put back', async () => {
    const id = `settle-${++projectCounter}`;
    const other = await installation(id);
    await as(other, () => addRow(other.store, 'theirs'));
    const downloaded = await as(other, () => other.store.export());
    const mine = await installation(id);
    const calls: { cmd: string; args: Record<string, unknown> }[] = [];
    const sync = new SyncCoordinator({
      ...mine.host,
      isDesktop: () => true,
      getProjectFolder: () => '/home/u/Casa',
      invoke: async (cmd, args) => {
        calls.push({ cmd, args });
        if (cmd !== 'webdav_sync') return null;
        return {
          success: true,
          error: null,
          conflict: false,
          remoteState: null,
          localState: null,
          conflictPaths: null,
          // the reply's long text as the pieces it travelled in, cut anywhere
          dbBase64: { pieces: cutAt(bytesToBase64(downloaded), [1, 4097, 8190]) },
          applied: true,
        };
      },
    });
    expect(await as(mine, () => sync.syncDown())).toEqual({ success: true });
    expect(await as(mine, () => rows(mine.store))).toContain('theirs');
    const settled = calls.find((c) => c.cmd === 'webdav_sync_settled')!.args.args as Record<string, string>;
    const hex = async (b: Uint8Array) =>
      Buffer.from(await crypto.subtle.digest('SHA-256', b as BufferSource)).toString('hex');
    expect(settled).toEqual({
      projectPath: '/home/u/Casa',
      slug: slugifyProjectName(id),
      sha256: await hex(downloaded),
      localSha256: await hex(await as(mine, () => mine.store.export())),
    });
    expect(settled.sha256).not.toBe(settled.localSha256);
  });

  it('says what each refusing server means, and tells once of a server without locks', async () => {
    const cases: { name: string; rule: ProxyRule; result: Record<string, unknown> }[] = [
      {
        name: 'full disk',
        rule: { method: 'PUT', path: 'uploading', status: 507, body: '<html>x</html>' },
        result: { success: false, error: NO_SPACE },
      },
      {
        name: 'MOVE 500',
        rule: { method: 'MOVE', status: 500, body: '<html>boom</html>' },
        result: { success: false, error: SERVER_FAILED },
      },
      // the server says it has locks (DAV: 2): a 500 to LOCK is an error, not a missing feature
      {
        name: 'LOCK 500 on class 2',
        rule: { method: 'LOCK', status: 500 },
        result: { success: false, error: SERVER_FAILED },
      },
      {
        name: 'LOCK 501',
        rule: { method: 'LOCK', status: 501 },
        result: { success: true, notice: NO_LOCKS_NOTICE },
      },
      { name: 'LOCK 501 again', rule: { method: 'LOCK', status: 501 }, result: { success: true } },
      {
        name: 'state GET 500',
        rule: { method: 'GET', path: 'state\\.json$', status: 500 },
        result: { success: false, error: SERVER_FAILED },
      },
    ];
    const a = await installation(`status-${++projectCounter}`);
    for (const c of cases) {
      await addRow(a.store, c.name);
      stack.proxy.addRule(c.rule);
      const r = await a.sync.syncUp();
      stack.proxy.clearRules();
      expect(r, c.name).toEqual(c.result);
      if (!r.success) expect(r.error, c.name).not.toMatch(/html|PUT|MOVE|LOCK|VarneloSync/);
    }
    // kept for the sync tab too (an automatic run met it first), and given once
    expect(a.sync.takeNotice()).toBe(NO_LOCKS_NOTICE);
    expect(a.sync.takeNotice()).toBeNull();
  });

  it('names a download that is not what its state says, and a server gone mid-run', async () => {
    const id = `gone-${++projectCounter}`;
    const a = await installation(id);
    await addRow(a.store, 'x');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const b = await installation(id);
    stack.proxy.addRule({ method: 'GET', path: 'db\\.sqlite$', status: 200, body: 'not it', times: 1 });
    expect(await b.sync.syncDown()).toEqual({ success: false, error: HASH_MISMATCH });
    await as(a, () => addRow(a.store, 'y'));
    // the server goes away once the temporary file was sent: the checks that follow (its
    // HEAD, the lock's refresh) find no server, and say so, not that another device syncs
    let gone = false;
    const sync = new SyncCoordinator({
      ...a.host,
      fetch: async (input, init) => {
        if (gone) throw new TypeError('fetch failed');
        const res = await fetch(input, init);
        if (init?.method === 'PUT' && String(input).includes('uploading')) gone = true;
        return res;
      },
    });
    const r = await as(a, () => sync.syncUp());
    expect(r.error).toBe(`${CONNECTION_LOST} ${NOTHING_CHANGED}`);
  });

  it('cuts a run when the window closes: nothing more is sent but the lock’s release', async () => {
    const id = `cut-${++projectCounter}`;
    const a = await installation(id);
    await addRow(a.store, `big-${'x'.repeat(400_000)}`);
    stack.proxy.addRule({ method: 'PUT', path: 'uploading', holdRequestAfter: 1 << 16 });
    const running = a.sync.syncUp();
    await expect.poll(() => stack.proxy.log.some((e) => e.held), { timeout: 60_000 }).toBe(true);
    expect(a.sync.running()).toBe(true);
    await a.sync.cut();
    expect(a.sync.running()).toBe(false);
    expect((await running).error).toBe(`${new RunCut().message} ${NOTHING_CHANGED}`);
    stack.proxy.clearRules();
    const after = stack.proxy.log.slice(stack.proxy.log.findIndex((e) => e.held) + 1).map((e) => e.method);
    expect(after).toEqual(['DELETE', 'UNLOCK']);
    // the other device takes the project at once
    const b = await installation(id);
    await addRow(b.store, 'b');
    expect(await b.sync.syncUp()).toEqual({ success: true });
  });

  it('reads the folder an older page wrote, and writes only the place every writer shares', async () => {
    // an id that is not its own slug: the older folder and the shared one differ
    const id = `Older-${++projectCounter}`;
    const a = await installation(id);
    await as(a, () => addRow(a.store, 'old-page'));
    const bytes = await as(a, () => a.store.export());
    const hex = Buffer.from(await crypto.subtle.digest('SHA-256', bytes as BufferSource)).toString('hex');
    const older = JSON.stringify({ version: 1, lastModified: 1, sha256: hex, clientId: a.sync.clientId });
    const client = new WebDavClient({ url: stack.url, user: 'demo', pass: 'demo' });
    await client.makeDir('/VarneloSync');
    await client.makeDir(`/VarneloSync/${id}`);
    await client.putFile(`/VarneloSync/${id}/db.sqlite`, bytes);
    await client.putFile(`/VarneloSync/${id}/state.json`, older, 'application/json');
    a.host.storage.setItem(`${STATE_KEY_PREFIX}/VarneloSync/${id}`, older);

    const b = await installation(id);
    expect(await as(b, () => b.sync.syncDown())).toEqual({ success: true });
    expect(await as(b, () => rows(b.store))).toContain('old-page');
    await as(b, () => addRow(b.store, 'shared'));
    expect(await as(b, () => b.sync.syncUp())).toEqual({ success: true });
    const slug = slugifyProjectName(id);
    expect(JSON.parse(await client.getFileAsText(`/VarneloSync/${slug}/sync/state.json`)).clientId).toBe(
      b.sync.clientId,
    );
    expect(await client.getFileAsText(`/VarneloSync/${id}/state.json`)).toBe(older);
    // the older page's installation, its record under the older key, goes on without a conflict
    expect(await as(a, () => a.sync.syncDown())).toEqual({ success: true });
    expect(await as(a, () => rows(a.store))).toContain('shared');
  });

  it('tells once that the server the window synced with grants no locks', async () => {
    const a = await installation(`native-${++projectCounter}`);
    const answer = (serverLocks: boolean | null) => ({
      success: true,
      error: null,
      conflict: false,
      remoteState: null,
      localState: null,
      conflictPaths: null,
      dbBase64: null,
      applied: false,
      serverLocks,
    });
    let locks: boolean | null = true;
    const sync = new SyncCoordinator({
      ...a.host,
      isDesktop: () => true,
      getProjectFolder: () => '/home/u/Casa',
      invoke: async () => answer(locks),
    });
    expect(await sync.syncUp()).toEqual({ success: true });
    locks = false;
    expect(await sync.syncUp()).toEqual({ success: true, notice: NO_LOCKS_NOTICE });
    expect(await sync.syncUp()).toEqual({ success: true });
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
