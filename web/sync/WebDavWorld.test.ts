// The in-page way against servers as people set them up (lighttpd, Apache's mod_dav_fs,
// nginx with dav_ext, rclone): folder and project names of any kind, addresses with
// credentials, a raw "?"/"#" or capitals, a folder that is not there, a wrong password, a
// lock from a wrong clock, a cut upload and its retry, 50 MB, two devices at once and a
// server killed mid-upload, then started again for a retry.
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { startDavStack, type DavServerName, type DavStack } from '../../tests/webdav/dav-server.mjs';
import { CredentialVault, memoryKeyStore, setCredentialVault, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import {
  ANOTHER_DEVICE_SYNCING,
  CREDENTIALS_IN_URL,
  LOCKED_BY_ANOTHER,
  REMOTE_NEWER,
  STATE_KEY_PREFIX,
  SyncCoordinator,
  type SyncResult,
} from './SyncCoordinator';
import { slugifyProjectName } from './slug';
import {
  BAD_CREDENTIALS,
  CONNECTION_LOST,
  missingFolderMessage,
  RAW_QUERY_OR_FRAGMENT,
  LOCK_TOKEN_KEY_PREFIX,
  WebDavClient,
} from './WebDavClient';

const PASS = 'cláve-ñ€';
const LOCKED = LOCKED_BY_ANOTHER;
const users = [
  { user: 'demo', pass: 'demo' },
  { user: 'ana', pass: PASS },
];
let counter = 0;

function memoryStorage() {
  const values = new Map<string, string>();
  return {
    values,
    getItem: (k: string) => values.get(k) ?? null,
    setItem: (k: string, v: string) => void values.set(k, v),
  };
}

/** One installation: a store, a coordinator, its local storage. One vault serves all, so
 * two installations can run at the same moment. */
async function installation(url: string, projectId: string, settings: Record<string, unknown> = {}) {
  const store = await openStore(projectId);
  await store.saveSettings({
    ...(await store.getSettings()),
    webdav_sync_enabled: 1,
    webdav_url: url,
    webdav_user: 'demo',
    webdav_pass: 'demo',
    ...settings,
  });
  const storage = memoryStorage();
  const sync = new SyncCoordinator({
    getStore: () => store,
    getCurrentProjectId: () => projectId,
    getProjectFolder: () => null,
    isDesktop: () => false,
    invoke: () => Promise.reject(new Error('no host')),
    persist: async () => undefined,
    storage,
    timeouts: { connectMs: 5_000, stallMs: 5_000, minBytesPerSecond: 100_000 },
  });
  const key = STATE_KEY_PREFIX + `/VarneloSync/${slugifyProjectName(projectId)}`;
  return { store, sync, storage, key };
}

async function addRow(store: SQLiteStore, name: string) {
  await store.executeWithParams('INSERT INTO properties (id, name) VALUES (?, ?)', [name, name]);
}
async function rows(store: SQLiteStore) {
  return (await store.query('SELECT id FROM properties ORDER BY id')).map((r) => r.id);
}

// Every one grants WebDAV locks (nginx and rclone ignore If-Match and If-None-Match on a write).
const servers: { name: DavServerName }[] = [
  { name: 'lighttpd' },
  { name: 'apache' },
  { name: 'nginx' },
  { name: 'rclone' },
];

/** A lock record is left (an emptied one, where the server refuses a DELETE under the
 * lock's token, claims nothing). */
const claimLeft = (path: string) => existsSync(path) && readFileSync(path).length > 0;

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

describe.each(servers)('in-page sync on $name', ({ name }) => {
  let stack: DavStack;
  beforeAll(async () => {
    setCredentialVault(new CredentialVault(memoryKeyStore()));
    stack = await startDavStack({ server: name, users });
  });
  afterAll(async () => stack?.stop());
  beforeEach(() => {
    stack.proxy.clearRules();
    stack.proxy.clearLog();
  });

  const disk = (...names: string[]) => join(stack.dav.root, ...names);

  it('keeps folders and projects of any name where they belong', async () => {
    const cases = [
      { folder: 'Mis copias', typed: 'Mis copias', project: `casa azul ${++counter}` },
      { folder: 'Año ñandú', typed: 'Año ñandú', project: `cabaña ${++counter}` },
      { folder: 'café résumé', typed: 'café résumé', project: `villa #${++counter}` },
      { folder: '50% menos', typed: '50% menos', project: `100% ${++counter}` },
      { folder: 'núm #1', typed: 'n%C3%BAm%20%231', project: `a%41 ${++counter}` },
    ];
    for (const c of cases) {
      mkdirSync(disk(c.folder), { recursive: true });
      chmodSync(disk(c.folder), 0o777); // Apache serves as "nobody" when the tests run as root
      const url = `${stack.url}/${c.typed}/`;
      const a = await installation(url, c.project);
      await addRow(a.store, 'from-a');
      expect(await a.sync.syncUp(), c.folder).toEqual({ success: true });
      // the folder the host's engine names for the same project
      const project = disk(c.folder, 'VarneloSync', slugifyProjectName(c.project));
      expect(existsSync(join(project, 'db.sqlite')), c.folder).toBe(true);
      expect(JSON.parse(readFileSync(join(project, 'sync', 'state.json'), 'utf8')).clientId).toBe(
        a.sync.clientId,
      );
      for (const e of stack.proxy.log) {
        expect(e.path.startsWith(`/${c.folder}/`), e.path).toBe(true);
        if (e.destination) expect(e.destination).toMatch(/^[\x21-\x22\x24-\x7e]+$/);
      }
      const b = await installation(url, c.project);
      expect(await b.sync.syncDown(), c.folder).toEqual({ success: true });
      expect(await rows(b.store)).toContain('from-a');
      stack.proxy.clearLog();
    }
  });

  it('refuses a raw "?" or "#", and a password written into the address, before any request', async () => {
    const withUser = stack.url.replace('http://', `http://ana:${encodeURIComponent(PASS)}@`);
    for (const [address, error] of [
      [`${stack.url}/datos?x=1`, RAW_QUERY_OR_FRAGMENT],
      [`${stack.url}/datos#parte`, RAW_QUERY_OR_FRAGMENT],
      // it would travel inside every uploaded database and backup
      [`${withUser}/`, CREDENTIALS_IN_URL],
    ]) {
      const a = await installation(address!, `q-${++counter}`, { webdav_user: '', webdav_pass: '' });
      expect(await a.sync.syncUp(), address).toEqual({ success: false, error });
      expect(await a.sync.syncDown(), address).toEqual({ success: false, error });
    }
    expect(stack.proxy.log).toHaveLength(0);
  });

  it('names a base folder that is not there, and a wrong password, in Spanish', async () => {
    const a = await installation(`${stack.url}/Año perdido`, `gone-${++counter}`);
    const missing = { success: false, error: missingFolderMessage('/Año perdido') };
    expect(await a.sync.syncUp()).toEqual(missing);
    expect(await a.sync.syncDown()).toEqual(missing);
    expect(existsSync(disk('Año perdido'))).toBe(false);
    const wrong = await installation(stack.url, `wrong-${++counter}`, { webdav_pass: 'no' });
    const refused = { success: false, error: BAD_CREDENTIALS };
    expect(await wrong.sync.syncUp()).toEqual(refused);
    expect(await wrong.sync.syncDown()).toEqual(refused);
  });

  it('agrees, both ways, when a run was cut after the server stored everything', async () => {
    const id = `agree-${++counter}`;
    const a = await installation(stack.url, id);
    await addRow(a.store, 'before');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const before = a.storage.getItem(a.key);
    await addRow(a.store, 'now');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const stored = a.storage.getItem(a.key);
    for (const direction of ['up', 'down'] as const) {
      // the answer was lost: this installation still holds the state before (what it sends
      // are reads only)
      a.storage.setItem(a.key, before!);
      stack.proxy.clearLog();
      const r = direction === 'up' ? await a.sync.syncUp() : await a.sync.syncDown();
      expect(r, direction).toEqual({ success: true });
      expect(a.storage.getItem(a.key), direction).toBe(stored);
      expect(
        stack.proxy.log.filter((e) => !['GET', 'OPTIONS', 'PROPFIND'].includes(e.method)),
        direction,
      ).toEqual([]);
    }
  });

  it('takes an address in capitals as the same server', async () => {
    const id = `caps-${++counter}`;
    const a = await installation(stack.url.replace('http://', 'HTTP://'), id);
    await addRow(a.store, 'caps');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const names = readdirSync(disk('VarneloSync', id));
    expect(names.filter((n) => n.includes('uploading'))).toEqual([]);
    expect(readdirSync(disk('VarneloSync', id, 'sync'))).toContain('state.json');
    expect(names).toContain('db.sqlite');
  });

  it('says a cut upload changed nothing on the server, and the retry uploads', async () => {
    const id = `cut-${++counter}`;
    const a = await installation(stack.url, id);
    await addRow(a.store, 'first');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const state = readFileSync(disk('VarneloSync', id, 'sync', 'state.json'), 'utf8');
    await addRow(a.store, `second-${'x'.repeat(300_000)}`);
    stack.proxy.addRule({ method: 'PUT', path: 'uploading', cutRequestAfter: 100_000, times: 1 });
    const cut = await a.sync.syncUp();
    expect(cut.success).toBe(false);
    expect(cut.error).toMatch(new RegExp(`^${CONNECTION_LOST}`));
    expect(readFileSync(disk('VarneloSync', id, 'sync', 'state.json'), 'utf8')).toBe(state);
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const b = await installation(stack.url, id);
    expect(await b.sync.syncDown()).toEqual({ success: true });
    expect((await rows(b.store)).some((r) => String(r).startsWith('second-'))).toBe(true);
  });

  it("clears its own temporary of a refused MOVE on the next upload, and leaves others' alone", async () => {
    const id = `left-${++counter}`;
    const a = await installation(stack.url, id);
    await addRow(a.store, 'first');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    await addRow(a.store, 'second');
    stack.proxy.addRule({ method: 'MOVE', status: 500, body: 'gone', times: 1 });
    expect((await a.sync.syncUp()).success).toBe(false);
    const uploading = () =>
      readdirSync(disk('VarneloSync', id))
        .filter((n) => n.includes('uploading'))
        .sort();
    expect(uploading()).toHaveLength(1);
    // another installation's and the native engine's of another client stay theirs to clean;
    // this one's go, whatever a server added after the name (nginx after a full disk)
    const others = ['db.sqlite.uploading', 'db.sqlite.uploading.other-client.12'];
    const own = `db.sqlite.uploading.${a.sync.clientId}.1797000000000.0000000013`;
    for (const n of [...others, own]) writeFileSync(disk('VarneloSync', id, n), 'x');
    await addRow(a.store, 'third');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    expect(uploading()).toEqual(others);
  });

  it('answers false for a refused lock write and takes a lock from a wrong clock over', async () => {
    const id = `lock-${++counter}`;
    const client = new WebDavClient({ url: stack.url, user: 'demo', pass: 'demo' });
    await client.makeDir('/VarneloSync');
    await client.makeDir(`/VarneloSync/${id}`);
    await client.makeDir(`/VarneloSync/${id}/sync`);
    stack.proxy.addRule({ method: 'PUT', path: 'lock\\.json$', status: 403, body: 'read-only' });
    expect(await client.acquireLock(`/VarneloSync/${id}/sync/lock.json`, 'me')).toBe(false);
    stack.proxy.clearRules();
    const a = await installation(stack.url, id);
    // the claim as the host's engine writes it, and as older pages did
    const claims = [
      (at: number) => ({ version: 1, clientId: 'other', createdAt: at, expiresAt: at + 60_000 }),
      (at: number) => ({ clientId: 'other', timestamp: at, ttl: 60_000 }),
    ];
    for (const claim of claims) {
      const lockAt = (at: number) =>
        client.putFile(`/VarneloSync/${id}/sync/lock.json`, JSON.stringify(claim(at)), 'application/json');
      await addRow(a.store, `clock-${++counter}`);
      await lockAt(Date.now());
      expect(await a.sync.syncUp()).toEqual({ success: false, error: LOCKED });
      // written by a clock ten hours ahead: it would block every other device for ever
      await lockAt(Date.now() + 10 * 3600_000);
      expect(await a.sync.syncUp()).toEqual({ success: true });
    }
    expect(claimLeft(disk('VarneloSync', id, 'sync', 'lock.json'))).toBe(false);
  });

  it('takes back its own lock a cut run left, and lets go of one whose claim is gone or past', async () => {
    const id = `stuck-${++counter}`;
    const a = await installation(stack.url, id);
    await addRow(a.store, 'seed');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const b = await installation(stack.url, id);
    expect(await b.sync.syncDown()).toEqual({ success: true });
    const lockPath = `/VarneloSync/${id}/sync/lock.json`;
    // A run cut between LOCK and UNLOCK (its page gone: nothing renews the lock any more): the
    // server's lock and its claim stay.
    const strand = async (clientId: string, tokens: ReturnType<typeof memoryStorage>) => {
      const gone = new AbortController();
      const config = { url: stack.url, user: 'demo', pass: 'demo' };
      const run = new WebDavClient(config, undefined, undefined, Date.now, { tokens, cut: gone.signal });
      await run.probe();
      expect(await run.acquireLock(lockPath, clientId)).toBe(true);
      gone.abort();
      const cut = new WebDavClient(config);
      const token = [...tokens.values.entries()].find(([k]) => k.startsWith(LOCK_TOKEN_KEY_PREFIX))![1];
      const claim = (createdAt: number) =>
        cut.putFile(
          lockPath,
          JSON.stringify({ version: 1, clientId, createdAt, expiresAt: createdAt + 60_000 }),
          'application/json',
          { token },
        );
      return { cut, token, claim };
    };
    const cases: {
      name: string;
      who: 'a' | 'other';
      keepToken: boolean;
      claim: 'live' | 'past' | 'gone';
      outcome: SyncResult;
    }[] = [
      // after a reload or a restart: the token it kept
      { name: 'own, token kept', who: 'a', keepToken: true, claim: 'live', outcome: { success: true } },
      // cut before the token was kept: the server names the owner
      { name: 'own, token lost', who: 'a', keepToken: false, claim: 'live', outcome: { success: true } },
      {
        name: 'another, live',
        who: 'other',
        keepToken: false,
        claim: 'live',
        outcome: { success: false, error: LOCKED },
      },
      { name: 'another, past', who: 'other', keepToken: false, claim: 'past', outcome: { success: true } },
      { name: 'another, gone', who: 'other', keepToken: false, claim: 'gone', outcome: { success: true } },
    ];
    // rclone names no lock in lockdiscovery: without the token a stuck lock waits for its
    // time on the server
    const discovers = name !== 'rclone';
    for (const c of cases) {
      if (!discovers && !c.keepToken) c.outcome = { success: false, error: LOCKED };
      const tokens = c.keepToken ? a.storage : memoryStorage();
      const stuck = await strand(c.who === 'a' ? a.sync.clientId : 'other-device', tokens);
      if (c.claim === 'past') await stuck.claim(Date.now() - 3_600_000);
      // removed, or emptied where a DELETE under the token is refused (Apache: 424)
      if (c.claim === 'gone')
        await stuck.cut
          .deleteFile(lockPath, { token: stuck.token })
          .catch(() => stuck.cut.putFile(lockPath, '', 'application/json', { token: stuck.token }));
      const device = c.who === 'a' ? a : b;
      if (c.who === 'a' && !c.keepToken) {
        // the same installation after a restart, without the token
        for (const k of [...a.storage.values.keys()])
          if (k.startsWith(LOCK_TOKEN_KEY_PREFIX)) a.storage.values.delete(k);
      }
      await addRow(device.store, `${c.name}-${++counter}`);
      stack.proxy.clearLog();
      const got = await device.sync.syncUp();
      expect(got, c.name).toEqual(c.outcome);
      if (!c.outcome.success) {
        await stuck.cut
          .deleteFile(lockPath, { token: stuck.token })
          .catch(() => stuck.cut.putFile(lockPath, '', 'application/json', { token: stuck.token }));
        await stuck.cut.unlock(lockPath, stuck.token);
      }
      // whoever uploaded, the other takes it next
      const other = device === a ? b : a;
      expect(await other.sync.syncDown(), c.name).toEqual({ success: true });
      expect(claimLeft(disk('VarneloSync', id, 'sync', 'lock.json')), c.name).toBe(false);
    }
  }, 120_000);

  it('keeps a lock held past its lifetime while the run goes on, and lets it go at the end', async () => {
    const id = `long-${++counter}`;
    const config = { url: stack.url, user: 'demo', pass: 'demo' };
    const holder = new WebDavClient(config);
    for (const f of ['/VarneloSync', `/VarneloSync/${id}`, `/VarneloSync/${id}/sync`])
      await holder.makeDir(f);
    const lockPath = `/VarneloSync/${id}/sync/lock.json`;
    const claimed = () =>
      JSON.parse(readFileSync(disk('VarneloSync', id, 'sync', 'lock.json'), 'utf8')) as {
        createdAt: number;
      };
    await holder.probe();
    expect(await holder.acquireLock(lockPath, 'slow-upload', 1_500)).toBe(true);
    const first = claimed().createdAt;
    // renewed twice: the claim has outlived the lifetime it was first written with
    await expect.poll(() => claimed().createdAt - first, { timeout: 30_000 }).toBeGreaterThanOrEqual(2_000);
    const other = new WebDavClient(config);
    await other.probe();
    expect(await other.acquireLock(lockPath, 'other-device')).toBe(false);
    await holder.releaseLock(lockPath);
    expect(claimLeft(disk('VarneloSync', id, 'sync', 'lock.json'))).toBe(false);
    expect(await other.acquireLock(lockPath, 'other-device')).toBe(true);
    await other.releaseLock(lockPath);
  });

  it('moves 50 MB up and down under names that need encoding', async () => {
    const client = new WebDavClient({ url: stack.url, user: 'ana', pass: PASS });
    const folder = `/grande ñ #${++counter} 100%`;
    await client.makeDir(folder);
    const big = new Uint8Array(50 << 20);
    for (let i = 0; i < big.length; i += 4096) big[i] = (i / 4096) & 0xff;
    await client.putFile(`${folder}/db.sqlite.uploading`, big);
    await client.moveFile(`${folder}/db.sqlite.uploading`, `${folder}/db.sqlite`);
    expect(existsSync(disk(folder.slice(1), 'db.sqlite.uploading'))).toBe(false);
    expect(readFileSync(disk(folder.slice(1), 'db.sqlite')).equals(Buffer.from(big))).toBe(true);
    const back = await client.getFile(`${folder}/db.sqlite`);
    expect(Buffer.from(back).equals(Buffer.from(big))).toBe(true);
  }, 600_000);

  it('never tells two devices syncing at once that both uploaded, and never loses the change of the one told so', async () => {
    const id = `two-${++counter}`;
    const a = await installation(stack.url, id);
    const b = await installation(stack.url, id);
    await addRow(a.store, 'seed');
    expect(await a.sync.syncUp()).toEqual({ success: true });
    const statePath = disk('VarneloSync', id, 'sync', 'state.json');
    let both = 0;
    let winners = 0;
    const dbPath = disk('VarneloSync', id, 'db.sqlite');
    for (let round = 0; round < 30; round++) {
      // both start from the server's state, each with a change of its own
      const current = readFileSync(statePath, 'utf8');
      a.storage.setItem(a.key, current);
      b.storage.setItem(b.key, current);
      await addRow(a.store, `a-${round}`);
      await addRow(b.store, `b-${round}`);
      const [ra, rb]: SyncResult[] = await Promise.all([a.sync.syncUp(), b.sync.syncUp()]);
      if (ra.success && rb.success) both++;
      if (ra.success || rb.success) winners++;
      for (const r of [ra, rb])
        if (!r.success) expect([LOCKED, ANOTHER_DEVICE_SYNCING, REMOTE_NEWER]).toContain(r.error);
      const state = JSON.parse(readFileSync(statePath, 'utf8')) as { clientId: string; sha256: string };
      // the state names the database on the server
      expect(sha256(readFileSync(dbPath)), `round ${round}`).toBe(state.sha256);
      if (ra.success !== rb.success) {
        const winner = ra.success ? a : b;
        expect(state.clientId).toBe(winner.sync.clientId);
        // what the device told "uploaded" sent is what the server holds
        expect(state.sha256, `round ${round}`).toBe(sha256(await winner.store.export()));
      }
      expect(claimLeft(disk('VarneloSync', id, 'sync', 'lock.json')), `round ${round}`).toBe(false);
    }
    expect(both).toBe(0);
    expect(winners).toBeGreaterThan(0);
  }, 300_000);
});

describe.each(servers)('in-page upload when $name is killed', ({ name }) => {
  it('claims nothing on either side, and the retry once it is back uploads and clears what was cut', async () => {
    setCredentialVault(new CredentialVault(memoryKeyStore()));
    const stack = await startDavStack({ server: name, users });
    try {
      const id = `killed-${++counter}`;
      const a = await installation(stack.url, id);
      await addRow(a.store, 'old');
      expect(await a.sync.syncUp()).toEqual({ success: true });
      const before = a.storage.getItem(a.key);
      const stateOnDisk = readFileSync(join(stack.dav.root, 'VarneloSync', id, 'sync', 'state.json'), 'utf8');
      await addRow(a.store, `new-${'x'.repeat(4_000_000)}`);
      stack.proxy.addRule({ method: 'PUT', path: 'uploading', holdRequestAfter: 1 << 20 });
      const running = a.sync.syncUp();
      await expect.poll(() => stack.proxy.log.some((e) => e.held), { timeout: 60_000 }).toBe(true);
      process.kill(-stack.dav.pid, 'SIGKILL');
      const result = await running;
      expect(result.success).toBe(false);
      expect(a.storage.getItem(a.key)).toBe(before);
      expect(readFileSync(join(stack.dav.root, 'VarneloSync', id, 'sync', 'state.json'), 'utf8')).toBe(
        stateOnDisk,
      );

      // Started again on the same folder, the same installation's retry uploads.
      stack.proxy.clearRules();
      await stack.dav.restart();
      expect(await a.sync.syncUp()).toEqual({ success: true });
      const folder = join(stack.dav.root, 'VarneloSync', id);
      const state = JSON.parse(readFileSync(join(folder, 'sync', 'state.json'), 'utf8')) as {
        sha256: string;
      };
      expect(sha256(readFileSync(join(folder, 'db.sqlite')))).toBe(state.sha256);
      expect(state.sha256).toBe(sha256(await a.store.export()));
      expect(readdirSync(folder).filter((n) => n.includes('uploading'))).toEqual([]);
      expect(claimLeft(join(folder, 'sync', 'lock.json'))).toBe(false);
      // Whatever else the server kept of the cut body confuses no download.
      const b = await installation(stack.url, id);
      expect(await b.sync.syncDown()).toEqual({ success: true });
      expect((await rows(b.store)).some((r) => String(r).startsWith('new-'))).toBe(true);
    } finally {
      await stack.stop();
    }
  }, 600_000);
});
