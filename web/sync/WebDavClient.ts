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
  return {
    base: typed.slice(0, start) + authority + encodeTypedPath(path),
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

/** What a write asks of the resource's current state (RFC 7232). */
export type Precondition = { absent: true } | { etag: string } | null;

function preconditionHeaders(p: Precondition | undefined): Record<string, string> {
  if (!p) return {};
  return 'absent' in p ? { 'If-None-Match': '*' } : { 'If-Match': p.etag };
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
  /** The ETag of each lock this client wrote, by folder, so it releases only its own. */
  private readonly heldLocks = new Map<string, string | null>();
  private readonly noted = new Set<string>();

  constructor(
    config: WebDavConfig,
    private readonly fetchImpl: Fetch = (...args) => globalThis.fetch(...args),
    private readonly timeouts: WebDavTimeouts = DEFAULT_TIMEOUTS,
    private readonly now: () => number = Date.now,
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
  ): Promise<{
    status: number;
    etag: string | null;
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
      res = await this.fetchImpl(`${this.baseUrl}${encodePath(path)}`, {
        method,
        headers: this.getHeaders(headers),
        body: sent,
        signal: controller.signal,
      });
    } catch (err) {
      throw timedOut ? new TimeoutError(`${method} ${path}: no answer in time`) : err;
    } finally {
      clearTimeout(answerTimer);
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
    return { status: res.status, etag: strongEtag(res.headers.get('ETag')), bytes, text };
  }

  async makeDir(path: string): Promise<void> {
    const r = await this.request('MKCOL', path);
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
    const r = await this.request('PROPFIND', path, { Depth: '0' });
    return r.status !== 404;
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
   * Writes this client's lock unless another client holds a live one. The write is
   * conditional ("If-None-Match: *" when there was none, "If-Match" with the ETag of the one
   * replaced), so of two devices only one gets it. False when the lock is held, when another
   * device wrote first (412) and when the write is refused; never throws.
   */
  async acquireLock(folder: string, clientId: string, ttl = LOCK_TTL_MS): Promise<boolean> {
    const lockPath = `${folder}/lock.json`;
    let read: { text: string; etag: string | null } | null = null;
    try {
      read = await this.getTextAndTag(lockPath);
    } catch {
      read = null; // an unreadable lock counts as none; the conditional write settles it
    }
    try {
      let take: Precondition = { absent: true };
      if (read) {
        let held: Partial<WebDavLock> | null = null;
        try {
          held = JSON.parse(read.text) as Partial<WebDavLock>;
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
        )
          return false;
        if (read.etag) take = { etag: read.etag };
        else {
          take = null;
          this.noteUnconditional(`${lockPath}: the lock is only a claim`);
        }
      }
      const lock: WebDavLock = { clientId, timestamp: this.now(), ttl };
      const etag = await this.putFile(lockPath, JSON.stringify(lock), 'application/json', take);
      this.heldLocks.set(folder, etag);
      return true;
    } catch (err) {
      if (!(err instanceof PreconditionFailed)) logger.error(`Error acquiring lock at ${lockPath}:`, err);
      return false;
    }
  }

  /** Deletes the folder's lock if it is still the one this client wrote. */
  /** Says once per file that the server gave no ETag, so a write to it goes unconditionally. */
  noteUnconditional(what: string): void {
    if (this.noted.has(what)) return;
    this.noted.add(what);
    // always shown: the user's server cannot keep two devices apart here
    console.warn(`[Sync] the server gives no ETag for ${what}`);
  }

  async releaseLock(folder: string): Promise<void> {
    const etag = this.heldLocks.get(folder) ?? null;
    this.heldLocks.delete(folder);
    try {
      await this.deleteFile(`${folder}/lock.json`, etag ? { etag } : null);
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
