// The page's own WebDAV client: one request per operation with Basic authorisation, fixed
// error texts for refused statuses, time-outs through AbortController, and the simple lock
// record kept in a remote folder. Paths are given as names and every segment is
// percent-encoded on the wire (the MOVE's Destination too); writes may carry a condition.
import { logger } from '../store';
import { blobOf } from './blob-pieces';

export interface WebDavConfig {
  url: string;
  user: string;
  pass: string;
}

/** Time-outs: no answer within `connectMs` (plus the body's time at the lowest rate) fails,
 * and so does a body that arrives slower than `minBytesPerSecond` over `stallMs`. */
export interface WebDavTimeouts {
  connectMs: number;
  stallMs: number;
  minBytesPerSecond: number;
}

export const DEFAULT_TIMEOUTS: WebDavTimeouts = {
  connectMs: 15_000,
  stallMs: 60_000,
  minBytesPerSecond: 1024,
};

export interface WebDavLock {
  clientId: string;
  timestamp: number;
  ttl: number;
}

export const LOCK_TTL_MS = 60_000;
/** Clocks of working devices differ by seconds; a lock further ahead than its lifetime plus
 * this was written by a wrong clock and is stale. */
export const CLOCK_SKEW_MS = 30_000;

export const RAW_QUERY_OR_FRAGMENT =
  'La dirección WebDAV no puede llevar «?» ni «#»: el servidor tomaría lo que sigue por una ' +
  'consulta o un fragmento, no por parte de la carpeta, y todos los archivos irían a parar al ' +
  'mismo sitio. Si forman parte del nombre de una carpeta, escríbelos como %3F y %23.';

export const BAD_CREDENTIALS = 'El servidor WebDAV rechazó el usuario o la contraseña.';
export const CONNECTION_LOST = 'Se perdió la conexión con el servidor WebDAV.';

export const missingFolderMessage = (folder: string) =>
  `La carpeta «${folder}» no existe en el servidor: créala o corrige la dirección WebDAV.`;

/** A base address made fit for requests; `error` (Spanish) when it cannot be. */
export interface WebDavAddress {
  /** scheme://host[:port]/encoded/path, without credentials or a trailing "/". */
  base: string;
  /** The base folder's path as a person reads it. */
  folder: string;
  user: string;
  pass: string;
  hadCredentials: boolean;
}

const SEGMENT_SAFE = /[A-Za-z0-9\-._~!$&'()*+,;=:@]/;

/** A name as one path segment: everything but the unreserved characters as %XX (UTF-8). */
export function encodeSegment(name: string): string {
  return encodeURIComponent(name).replace(
    /[!'()*]/g,
    (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`,
  );
}

/** A path of names ("/VarneloSync/Año 1/db.sqlite") with each segment encoded. */
export function encodePath(path: string): string {
  return path.split('/').map(encodeSegment).join('/');
}

/** A path as typed: a valid %XX is kept (it may come encoded), every other byte outside what
 * a segment may hold is encoded. */
function encodeTypedPath(path: string): string {
  let out = '';
  for (let i = 0; i < path.length;) {
    const c = path[i]!;
    if (c === '/' || SEGMENT_SAFE.test(c)) {
      out += c;
      i++;
    } else if (c === '%' && /^%[0-9A-Fa-f]{2}/.test(path.slice(i, i + 3))) {
      out += path.slice(i, i + 3);
      i += 3;
    } else {
      const cp = path.codePointAt(i)!;
      const ch = String.fromCodePoint(cp);
      for (const b of new TextEncoder().encode(ch))
        out += `%${b.toString(16).toUpperCase().padStart(2, '0')}`;
      i += ch.length;
    }
  }
  return out;
}

function decodeLoosely(text: string): string {
  return text.replace(/(%[0-9A-Fa-f]{2})+/g, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      return run;
    }
  });
}

export function parseWebDavAddress(url: string): WebDavAddress | { error: string } {
  let typed = url.trim();
  if (/[?#]/.test(typed)) return { error: RAW_QUERY_OR_FRAGMENT };
  while (typed.endsWith('/')) typed = typed.slice(0, -1);
  const scheme = typed.indexOf('://');
  if (scheme < 0) return { base: typed, folder: '/', user: '', pass: '', hadCredentials: false };
  const start = scheme + 3;
  const slash = typed.indexOf('/', start);
  let authority = slash < 0 ? typed.slice(start) : typed.slice(start, slash);
  const path = slash < 0 ? '' : typed.slice(slash);
  let user = '';
  let pass = '';
  const at = authority.lastIndexOf('@');
  const hadCredentials = at >= 0;
  if (hadCredentials) {
    const info = authority.slice(0, at);
    authority = authority.slice(at + 1);
    const colon = info.indexOf(':');
    user = decodeLoosely(colon < 0 ? info : info.slice(0, colon));
    pass = colon < 0 ? '' : decodeLoosely(info.slice(colon + 1));
  }
  // Scheme and host are case-insensitive; servers compare a MOVE's Destination with their own
  // lower-case name.
  return {
    base: typed.slice(0, start).toLowerCase() + authority.toLowerCase() + encodeTypedPath(path),
    folder: path ? decodeLoosely(path) : '/',
    user,
    pass,
    hadCredentials,
  };
}

/** A conditional write was refused (412): another device wrote first. */
export class PreconditionFailed extends Error {
  override readonly name = 'PreconditionFailed';
}

/** The server answered 401: the user or the password is wrong. */
export class BadCredentials extends Error {
  override readonly name = 'BadCredentials';
  constructor() {
    super(BAD_CREDENTIALS);
  }
}

/** The connection broke before an answer came (fetch itself failed). */
export class ConnectionLost extends Error {
  override readonly name = 'ConnectionLost';
  constructor() {
    super(CONNECTION_LOST);
  }
}

/** What a write asks of the resource's current state (RFC 7232), or that the writer holds
 * the WebDAV lock with this token (RFC 4918). */
export type Precondition = { absent: true } | { etag: string } | { token: string } | null;

function preconditionHeaders(p: Precondition | undefined): Record<string, string> {
  if (!p) return {};
  if ('token' in p) return { If: `(<${p.token}>)` };
  return 'absent' in p ? { 'If-None-Match': '*' } : { 'If-Match': p.etag };
}

/** Seconds the server keeps the lock of a client that went away. */
const SERVER_LOCK_SECONDS = LOCK_TTL_MS / 1000;

function lockInfo(owner: string): string {
  const escaped = owner.replace(/[<>&]/g, (c) => `&#${c.charCodeAt(0)};`);
  return (
    '<?xml version="1.0" encoding="utf-8"?><D:lockinfo xmlns:D="DAV:">' +
    '<D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>' +
    `<D:owner>${escaped}</D:owner></D:lockinfo>`
  );
}

/** A strong ETag, or null (none, or a weak one, which If-Match never matches). */
function strongEtag(value: string | null): string | null {
  return value && value.startsWith('"') ? value : null;
}

type Fetch = typeof fetch;

/** "Basic " + Base64 of the UTF-8 bytes of "user:pass". */
export function basicAuthorization(user: string, pass: string): string {
  const bytes = new TextEncoder().encode(`${user}:${pass}`);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `Basic ${btoa(binary)}`;
}

export class TimeoutError extends Error {
  override readonly name = 'TimeoutError';
}

export class WebDavClient {
  readonly baseUrl: string;
  /** The base folder as a person reads it, for messages. */
  readonly folder: string;
  private readonly authorization: string;
  /** Each lock this client holds, by folder: the ETag of the record it wrote (so it
   * releases only its own) and the server's lock token, when the server grants locks. */
  private readonly heldLocks = new Map<string, { etag: string | null; token: string | null }>();
  private readonly noted = new Set<string>();

  constructor(
    config: WebDavConfig,
    private readonly fetchImpl: Fetch = (...args) => globalThis.fetch(...args),
    private readonly timeouts: WebDavTimeouts = DEFAULT_TIMEOUTS,
    private readonly now: () => number = Date.now,
    /** Locks of earlier runs that the server did not let go (it went away mid-run), by lock
     * address: their tokens, for the next run of this installation to take them over. */
    private readonly strandedLocks = new Map<string, string>(),
  ) {
    const address = parseWebDavAddress(config.url);
    if ('error' in address) throw new Error(address.error);
    this.baseUrl = address.base;
    this.folder = address.folder;
    // Credentials written into the address travel only in the Authorization header.
    const fromAddress = address.hadCredentials && !config.user && !config.pass;
    this.authorization = fromAddress
      ? basicAuthorization(address.user, address.pass)
      : basicAuthorization(config.user, config.pass);
  }

  getHeaders(extra: Record<string, string> = {}): Record<string, string> {
    return { ...extra, Authorization: this.authorization };
  }

  /** One request; the answer's body is read whole here, under the stall watch. */
  private async request(
    method: string,
    path: string,
    headers: Record<string, string> = {},
    body?: Uint8Array | string,
    options: { collection?: boolean } = {},
  ): Promise<{
    status: number;
    etag: string | null;
    headers: Headers;
    bytes: () => Promise<Uint8Array>;
    text: () => Promise<string>;
  }> {
    const controller = new AbortController();
    const size = typeof body === 'string' ? body.length : (body?.byteLength ?? 0);
    // bytes as a Blob: the browser streams it, where a Uint8Array body holds the page's thread
    // until the whole upload has gone
    const sent = body instanceof Uint8Array ? await blobOf(body) : body;
    const { connectMs, stallMs, minBytesPerSecond } = this.timeouts;
    let timedOut = false;
    const abort = () => {
      timedOut = true;
      controller.abort();
    };
    const answerTimer = setTimeout(abort, connectMs + Math.max(stallMs, (size / minBytesPerSecond) * 1000));
    let res: Response;
    try {
      // a collection is named with its trailing "/": nginx refuses MKCOL without it
      const target = `${this.baseUrl}${encodePath(path)}${options.collection && !path.endsWith('/') ? '/' : ''}`;
      res = await this.fetchImpl(target, {
        method,
        headers: this.getHeaders(headers),
        body: sent,
        signal: controller.signal,
      });
    } catch (err) {
      if (timedOut) throw new TimeoutError(`${method} ${path}: no answer in time`);
      logger.error(`[Sync] ${method} ${path}: the connection broke:`, err);
      throw new ConnectionLost();
    } finally {
      clearTimeout(answerTimer);
    }
    if (res.status === 401) {
      // the status goes to the log; the server's page is never shown
      logger.error(`[Sync] ${method} ${path}: 401 ${res.statusText}`);
      void res.body?.cancel().catch(() => undefined);
      throw new BadCredentials();
    }
    let read: Promise<Uint8Array> | null = null;
    const bytes = () => {
      read ??= (async () => {
        const reader = res.body?.getReader();
        if (!reader) return new Uint8Array(0);
        const parts: Uint8Array[] = [];
        let total = 0;
        let mark = 0;
        const watch = setInterval(() => {
          if (total - mark < (minBytesPerSecond * stallMs) / 1000) abort();
          mark = total;
        }, stallMs);
        try {
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            parts.push(value);
            total += value.byteLength;
          }
        } catch (err) {
          throw timedOut ? new TimeoutError(`${method} ${path}: the answer stalled`) : err;
        } finally {
          clearInterval(watch);
        }
        const out = new Uint8Array(total);
        let at = 0;
        for (const p of parts) {
          out.set(p, at);
          at += p.byteLength;
        }
        return out;
      })();
      return read;
    };
    const text = async () => new TextDecoder().decode(await bytes());
    return {
      status: res.status,
      etag: strongEtag(res.headers.get('ETag')),
      headers: res.headers,
      bytes,
      text,
    };
  }

  async makeDir(path: string): Promise<void> {
    const r = await this.request('MKCOL', path, {}, undefined, { collection: true });
    if (r.status === 201 || r.status === 405) return;
    throw new Error(`Failed to create directory ${path}: ${r.status} ${await quoted(r.text)}`);
  }

  /** Resolves with the new version's strong ETag when the server gives one. */
  async putFile(
    path: string,
    data: Uint8Array | string,
    contentType = 'application/octet-stream',
    precondition?: Precondition,
  ): Promise<string | null> {
    const headers = { 'Content-Type': contentType, ...preconditionHeaders(precondition) };
    const r = await this.request('PUT', path, headers, data);
    if (r.status >= 200 && r.status <= 299) return r.etag;
    const text = `Failed to put file ${path}: ${r.status} ${await quoted(r.text)}`;
    throw r.status === 412 ? new PreconditionFailed(text) : new Error(text);
  }

  /** The base folder or a folder under it: false only when the server says it is not there. */
  async folderExists(path: string): Promise<boolean> {
    const r = await this.request('PROPFIND', path, { Depth: '0' }, undefined, { collection: true });
    return r.status !== 404;
  }

  /** A file's size and strong ETag, as HEAD gives them (null when not given). */
  async head(path: string): Promise<{ size: number | null; etag: string | null }> {
    const r = await this.request('HEAD', path);
    if (r.status < 200 || r.status > 299) throw new Error(`Failed to get file ${path}: ${r.status}`);
    const length = r.headers.get('Content-Length');
    return { size: length === null ? null : Number(length), etag: r.etag };
  }

  /**
   * An exclusive WebDAV write lock on `path` (depth 0): its token; "held" when another
   * client holds it (423); "unsupported" when the server grants no locks (400, 405, 501).
   */
  async lock(path: string, owner: string): Promise<string | 'held' | 'unsupported'> {
    const r = await this.request(
      'LOCK',
      path,
      {
        Depth: '0',
        Timeout: `Second-${SERVER_LOCK_SECONDS}`,
        'Content-Type': 'application/xml; charset=utf-8',
      },
      lockInfo(owner),
    );
    if (r.status === 423) return 'held';
    if (r.status === 400 || r.status === 405 || r.status === 501) return 'unsupported';
    const token = /<([^>]+)>/.exec(r.headers.get('Lock-Token') ?? '')?.[1];
    if (r.status >= 200 && r.status <= 299 && token) return token;
    throw new Error(`Failed to lock ${path}: ${r.status} ${await quoted(r.text)}`);
  }

  /** Extends a held lock for the server's lock time again; false when it is no longer held. */
  async refreshLock(path: string, token: string): Promise<boolean> {
    const r = await this.request('LOCK', path, {
      If: `(<${token}>)`,
      Timeout: `Second-${SERVER_LOCK_SECONDS}`,
    });
    return r.status >= 200 && r.status <= 299;
  }

  /** True when the server let the lock go. */
  async unlock(path: string, token: string): Promise<boolean> {
    const r = await this.request('UNLOCK', path, { 'Lock-Token': `<${token}>` });
    return r.status >= 200 && r.status <= 299;
  }

  /** The names of the files and folders right under the folder `path`. */
  async listNames(path: string): Promise<string[]> {
    const r = await this.request('PROPFIND', path, { Depth: '1' }, undefined, { collection: true });
    if (r.status !== 207) throw new Error(`Failed to list ${path}: ${r.status}`);
    const names: string[] = [];
    for (const m of (await r.text()).matchAll(/<(?:[A-Za-z_][\w.-]*:)?href>\s*([^<]*?)\s*<\//gi)) {
      const last = m[1]!.replace(/\/+$/, '').split('/').pop() ?? '';
      try {
        names.push(decodeURIComponent(last));
      } catch {
        // a name the server did not encode soundly is none of this client's
      }
    }
    return names;
  }

  /** Whether this client still holds the lock of `folder`, for the server's lock time again
   * (always true where the server grants no locks: there the claim is all there is). */
  async stillHolding(folder: string): Promise<boolean> {
    const token = this.heldLocks.get(folder)?.token;
    return token ? this.refreshLock(`${folder}/lock.json`, token) : true;
  }

  async getFile(path: string): Promise<Uint8Array> {
    const r = await this.request('GET', path);
    if (r.status >= 200 && r.status <= 299) return r.bytes();
    throw new Error(`Failed to get file ${path}: ${r.status}`);
  }

  /** The file's text, or null when the server has none (404); any other failure throws. */
  async getTextOrNull(path: string): Promise<string | null> {
    return (await this.getTextAndTag(path))?.text ?? null;
  }

  /** The file's text and strong ETag, or null on 404; any other failure throws. */
  async getTextAndTag(path: string): Promise<{ text: string; etag: string | null } | null> {
    const r = await this.request('GET', path);
    if (r.status === 404) return null;
    if (r.status >= 200 && r.status <= 299) return { text: await r.text(), etag: r.etag };
    throw new Error(`Failed to get file ${path}: ${r.status}`);
  }

  async getFileAsText(path: string): Promise<string> {
    return new TextDecoder().decode(await this.getFile(path));
  }

  async deleteFile(path: string, precondition?: Precondition): Promise<void> {
    const r = await this.request('DELETE', path, preconditionHeaders(precondition));
    if ((r.status >= 200 && r.status <= 299) || r.status === 404) return;
    throw new Error(`Failed to delete file ${path}: ${r.status}`);
  }

  async moveFile(from: string, to: string): Promise<void> {
    const r = await this.request('MOVE', from, {
      Destination: `${this.baseUrl}${encodePath(to)}`,
      Overwrite: 'T',
    });
    if (r.status >= 200 && r.status <= 299) return;
    throw new Error(`Failed to move file from ${from} to ${to}: ${r.status} ${await quoted(r.text)}`);
  }

  /**
   * Takes the folder's lock. Exclusion is the server's WebDAV lock on lock.json: of two
   * devices only one gets it, and every write of lock.json carries its token. The record in
   * lock.json stays as the claim other installations read; where the server grants no locks
   * it is all there is (said once), written conditionally ("If-None-Match: *" when there was
   * none, "If-Match" with the ETag of the one replaced). False when the lock is held, when
   * another device wrote first (412, 423) and when the write is refused; a refused user or
   * password and a broken connection throw.
   */
  async acquireLock(folder: string, clientId: string, ttl = LOCK_TTL_MS): Promise<boolean> {
    const lockPath = `${folder}/lock.json`;
    let token: string | null = null;
    const lockAddress = `${this.baseUrl}${encodePath(lockPath)}`;
    try {
      let got = await this.lock(lockPath, clientId);
      // An earlier run of this installation left it: taken over at once.
      const stranded = this.strandedLocks.get(lockAddress);
      if (got === 'held' && stranded && (await this.refreshLock(lockPath, stranded))) got = stranded;
      this.strandedLocks.delete(lockAddress);
      if (got === 'held') return false;
      if (got === 'unsupported')
        this.noteUnconditional('the server grants no WebDAV locks: the lock is only a claim');
      else token = got;
    } catch (err) {
      if (err instanceof BadCredentials || err instanceof ConnectionLost) throw err;
      logger.error(`Error acquiring lock at ${lockPath}:`, err);
      return false;
    }
    const letGo = async () => {
      if (token) await this.unlock(lockPath, token).catch(() => undefined);
    };
    let read: { text: string; etag: string | null } | null = null;
    try {
      read = await this.getTextAndTag(lockPath);
    } catch (err) {
      if (err instanceof BadCredentials || err instanceof ConnectionLost) {
        await letGo();
        throw err;
      }
      read = null; // an unreadable lock counts as none; the conditional write settles it
    }
    try {
      let take: Precondition = token ? { token } : { absent: true };
      if (read) {
        let held: Partial<WebDavLock> | null = null;
        try {
          held = read.text ? (JSON.parse(read.text) as Partial<WebDavLock>) : null;
        } catch {
          held = null; // a lock that cannot be read is no lock
        }
        const now = this.now();
        if (
          held &&
          typeof held === 'object' &&
          held.clientId !== clientId &&
          typeof held.timestamp === 'number' &&
          typeof held.ttl === 'number' &&
          now < held.timestamp + held.ttl &&
          // further ahead than its lifetime: a wrong clock wrote it
          held.timestamp + held.ttl - now <= held.ttl + CLOCK_SKEW_MS
        ) {
          await letGo();
          return false;
        }
        if (token) take = { token };
        else if (read.etag) take = { etag: read.etag };
        else {
          take = null;
          this.noteUnconditional(`the server gives no ETag for ${lockPath}: the lock is only a claim`);
        }
      }
      const lock: WebDavLock = { clientId, timestamp: this.now(), ttl };
      const etag = await this.putFile(lockPath, JSON.stringify(lock), 'application/json', take);
      this.heldLocks.set(folder, { etag, token });
      return true;
    } catch (err) {
      await letGo();
      if (err instanceof BadCredentials || err instanceof ConnectionLost) throw err;
      if (!(err instanceof PreconditionFailed) && !/: 423 /.test(err instanceof Error ? err.message : ''))
        logger.error(`Error acquiring lock at ${lockPath}:`, err);
      return false;
    }
  }

  /** Says once what the server leaves unguarded (no locks, no ETag for a file). */
  noteUnconditional(what: string): void {
    if (this.noted.has(what)) return;
    this.noted.add(what);
    // always shown: the user's server cannot keep two devices apart here
    console.warn(`[Sync] ${what}`);
  }

  /** Removes the claim and lets the server's lock go. The claim goes while the lock is still
   * held, so no one who takes it next reads it; a server that refuses a DELETE under the
   * token (Apache: 424) gets the claim emptied. Without server locks the claim goes only if
   * it is still the one this client wrote. Never throws. */
  async releaseLock(folder: string): Promise<void> {
    const held = this.heldLocks.get(folder);
    this.heldLocks.delete(folder);
    const lockPath = `${folder}/lock.json`;
    const lockAddress = `${this.baseUrl}${encodePath(lockPath)}`;
    try {
      if (held?.token) {
        const token = held.token;
        this.strandedLocks.set(lockAddress, token);
        const gone = await this.deleteFile(lockPath, { token }).then(
          () => true,
          () => false,
        );
        if (!gone) await this.putFile(lockPath, '', 'application/json', { token }).catch(() => undefined);
        // rclone keeps the lock of a deleted file
        if (await this.unlock(lockPath, token)) this.strandedLocks.delete(lockAddress);
        return;
      }
      await this.deleteFile(lockPath, held?.etag ? { etag: held.etag } : null);
    } catch {
      // the lock runs out on its own
    }
  }
}

/** A refusing server's body, at most 2 KB of it. */
async function quoted(text: () => Promise<string>): Promise<string> {
  try {
    const t = await text();
    return t.length > 2048 ? t.slice(0, 2048) : t;
  } catch {
    return '';
  }
}
