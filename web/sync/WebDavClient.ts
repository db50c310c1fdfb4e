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

/** At 16 KB/s (any broadband uplink sends more) a stalled upload of a 5 MB project ends
 * within six minutes, not hours. */
export const DEFAULT_TIMEOUTS: WebDavTimeouts = {
  connectMs: 15_000,
  stallMs: 60_000,
  minBytesPerSecond: 16 * 1024,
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
export const CORS_REFUSED =
  'El servidor WebDAV no admite conexiones desde el navegador (CORS): configúralo como indica el ' +
  'README o usa la aplicación de escritorio.';
export const NO_ANSWER =
  'El servidor WebDAV no respondió a tiempo: comprueba la conexión y vuelve a intentarlo.';
export const NO_SPACE =
  'El servidor WebDAV no tiene espacio (507): libera espacio en el servidor y vuelve a intentarlo.';
export const SERVER_FAILED =
  'El servidor WebDAV respondió con un error (500): revisa el registro del servidor y vuelve a intentarlo.';

/** What a refusing status means to the owner; the server's page is never shown. */
export function statusMessage(status: number): string {
  if (status === 507) return NO_SPACE;
  if (status === 500) return SERVER_FAILED;
  if (status === 403)
    return 'El servidor WebDAV no permite escribir en esta carpeta (403): revisa los permisos de la cuenta.';
  if (status === 404) return 'El servidor WebDAV no encuentra la carpeta (404): revisa la dirección WebDAV.';
  if (status === 413)
    return 'El servidor WebDAV no acepta un archivo tan grande (413): sube su límite de tamaño.';
  if (status === 405 || status === 501)
    return `El servidor WebDAV no admite esta operación (${status}): comprueba que la dirección apunta a una carpeta WebDAV.`;
  return `El servidor WebDAV respondió con un error (${status}): vuelve a intentarlo; si se repite, revisa el servidor.`;
}

/** A refused request: the owner's sentence, with the status kept for the callers. */
export class ServerRefused extends Error {
  override readonly name = 'ServerRefused';
  constructor(
    readonly status: number,
    readonly what: string,
  ) {
    super(statusMessage(status));
  }
}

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

/** The user and password written into an address ("https://ana:secreto@host/dav"), and the
 * address without them; null when it holds none. */
export function credentialsInAddress(url: string): { url: string; user: string; pass: string } | null {
  const typed = url.trim();
  const scheme = typed.indexOf('://');
  if (scheme < 0) return null;
  const start = scheme + 3;
  const rest = typed.slice(start).search(/[/?#]/);
  const end = rest < 0 ? typed.length : start + rest;
  const authority = typed.slice(start, end);
  const at = authority.lastIndexOf('@');
  if (at < 0) return null;
  const info = authority.slice(0, at);
  const colon = info.indexOf(':');
  return {
    url: typed.slice(0, start) + authority.slice(at + 1) + typed.slice(end),
    user: decodeLoosely(colon < 0 ? info : info.slice(0, colon)),
    pass: colon < 0 ? '' : decodeLoosely(info.slice(colon + 1)),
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

/** The server answers, but not to this page's origin (the browser's CORS check refused it). */
export class CorsRefused extends Error {
  override readonly name = 'CorsRefused';
  constructor() {
    super(CORS_REFUSED);
  }
}

/** The run was cut (the window closes): nothing more is sent but the lock's release. */
export class RunCut extends Error {
  override readonly name = 'RunCut';
  constructor() {
    super('La sincronización se interrumpió al cerrar la ventana.');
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
  constructor(readonly what: string) {
    super(NO_ANSWER);
  }
}

/** What the server says of itself: its DAV compliance classes (null when not told or not
 * readable, as when CORS does not expose the header). */
export interface ServerTraits {
  classes: string[] | null;
}

/** Where tokens of server locks this installation took are kept, so a later run (after a
 * reload or a restart) can take back or let go a lock a cut run left. */
export type TokenStore = Pick<Storage, 'getItem' | 'setItem'> & { removeItem?(key: string): void };

export const LOCK_TOKEN_KEY_PREFIX = 'varnelo_sync_lock_token:';

/** A server lock as PROPFIND's lockdiscovery names it. */
export interface ActiveLock {
  token: string;
  owner: string;
}

/** The active locks a PROPFIND answer names (RFC 4918 §15.8, §15.10). */
export function parseLockDiscovery(xml: string): ActiveLock[] {
  const out: ActiveLock[] = [];
  const tag = (name: string) =>
    new RegExp(`<(?:[A-Za-z_][\\w.-]*:)?${name}\\b[^>]*>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?${name}>`, 'i');
  const every = /<(?:[A-Za-z_][\w.-]*:)?activelock\b[^>]*>([\s\S]*?)<\/(?:[A-Za-z_][\w.-]*:)?activelock>/gi;
  for (const m of xml.matchAll(every)) {
    const body = m[1]!;
    const tokenPart = tag('locktoken').exec(body)?.[1] ?? '';
    const token = tag('href').exec(tokenPart)?.[1]?.trim();
    if (!token) continue;
    const owner = (tag('owner').exec(body)?.[1] ?? '').replace(/<[^>]*>/g, '').trim();
    out.push({ token, owner: decodeEntities(owner) });
  }
  return out;
}

function decodeEntities(text: string): string {
  return text
    .replace(/&#(\d+);/g, (_, n: string) => String.fromCharCode(Number(n)))
    .replace(/&#x([0-9a-f]+);/gi, (_, n: string) => String.fromCharCode(parseInt(n, 16)))
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, '&');
}

export interface WebDavClientOptions {
  /** Tokens of server locks taken, kept across runs (localStorage in the page). */
  tokens?: TokenStore;
  /** Aborted when the run must stop at once (the window closes); the lock is still let go. */
  cut?: AbortSignal;
  /** How long a server lock without its claim record is given for the claim to appear. */
  claimGraceMs?: number;
  /** Whether the browser checks this page's origin against the server (CORS). */
  crossOrigin?: boolean;
}

/** A lock claim in lock.json: the record both writers of a folder read and write
 * ({version, clientId, createdAt, expiresAt}); an older page form {clientId, timestamp, ttl}
 * is read too. */
export interface LockClaim {
  clientId: string;
  expiresAt: number;
  ttl: number;
}

export function readClaim(text: string): LockClaim | null {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  if (typeof r.clientId !== 'string') return null;
  if (typeof r.expiresAt === 'number' && typeof r.createdAt === 'number')
    return { clientId: r.clientId, expiresAt: r.expiresAt, ttl: r.expiresAt - r.createdAt };
  if (typeof r.timestamp === 'number' && typeof r.ttl === 'number')
    return { clientId: r.clientId, expiresAt: r.timestamp + r.ttl, ttl: r.ttl };
  return null;
}

/** Another installation's claim that still counts: before its end, and not further ahead
 * than its lifetime (a wrong clock wrote that). */
export function claimHolds(claim: LockClaim | null, clientId: string, now: number): boolean {
  return (
    !!claim &&
    claim.clientId !== clientId &&
    now < claim.expiresAt &&
    claim.expiresAt - now <= Math.max(claim.ttl, 0) + CLOCK_SKEW_MS
  );
}

const delay = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function memoryTokens(): TokenStore {
  const values = new Map<string, string>();
  return {
    getItem: (k) => values.get(k) ?? null,
    setItem: (k, v) => void values.set(k, v),
    removeItem: (k) => void values.delete(k),
  };
}

export class WebDavClient {
  readonly baseUrl: string;
  /** The base folder as a person reads it, for messages. */
  readonly folder: string;
  private readonly authorization: string;
  /** Each lock this client holds, by lock path: the ETag of the record it wrote (so it
   * releases only its own) and the server's lock token, when the server grants locks. */
  private readonly heldLocks = new Map<string, { etag: string | null; token: string | null }>();
  private readonly noted = new Set<string>();
  /** The renewal of each held lock (see `keepHolding`). */
  private readonly renewals = new Map<
    string,
    { timer: ReturnType<typeof setInterval>; running: Promise<void> }
  >();
  private readonly tokens: TokenStore;
  private readonly cut: AbortSignal | undefined;
  private readonly claimGraceMs: number;
  private readonly crossOrigin: boolean;
  /** Set while the lock is let go: those requests go out even after a cut. */
  private releasing = false;
  /** What the server said of itself (`probe`). */
  traits: ServerTraits = { classes: null };
  /** False once the server is known to grant no locks: the lock is then only a claim. */
  grantsLocks: boolean | null = null;

  constructor(
    config: WebDavConfig,
    private readonly fetchImpl: Fetch = (...args) => globalThis.fetch(...args),
    private readonly timeouts: WebDavTimeouts = DEFAULT_TIMEOUTS,
    private readonly now: () => number = Date.now,
    options: WebDavClientOptions = {},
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
    this.tokens = options.tokens ?? memoryTokens();
    this.cut = options.cut;
    this.claimGraceMs = options.claimGraceMs ?? 2_000;
    this.crossOrigin = options.crossOrigin ?? false;
  }

  getHeaders(extra: Record<string, string> = {}): Record<string, string> {
    return { ...extra, Authorization: this.authorization };
  }

  private address(path: string): string {
    return `${this.baseUrl}${encodePath(path)}`;
  }

  /** Whether the server answers at all, its answer unread (a request the browser sends
   * without asking the server first, so no CORS check stands in its way). */
  private async reachable(): Promise<boolean> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.timeouts.connectMs);
    try {
      await this.fetchImpl(`${this.baseUrl}/`, { mode: 'no-cors', signal: controller.signal });
      return true;
    } catch {
      return false;
    } finally {
      clearTimeout(timer);
    }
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
    if (this.cut?.aborted && !this.releasing) throw new RunCut();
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
    const onCut = () => {
      if (!this.releasing) controller.abort();
    };
    this.cut?.addEventListener('abort', onCut);
    const cutNow = () => !!this.cut?.aborted && !this.releasing;
    // the answer's head is due once the body went at the lowest rate
    const answerTimer = setTimeout(abort, connectMs + (size / minBytesPerSecond) * 1000);
    let res: Response;
    try {
      // a collection is named with its trailing "/": nginx refuses MKCOL without it
      const target = `${this.address(path)}${options.collection && !path.endsWith('/') ? '/' : ''}`;
      res = await this.fetchImpl(target, {
        method,
        headers: this.getHeaders(headers),
        body: sent,
        signal: controller.signal,
      });
    } catch (err) {
      this.cut?.removeEventListener('abort', onCut);
      if (cutNow()) throw new RunCut();
      if (timedOut) {
        logger.error(`[Sync] ${method} ${path}: no answer in time`);
        throw new TimeoutError(`${method} ${path}`);
      }
      logger.error(`[Sync] ${method} ${path}: the connection broke:`, err);
      // A browser refuses an answer its origin may not read exactly as a broken connection;
      // a server that still answers refused this page.
      if (this.crossOrigin && (await this.reachable())) throw new CorsRefused();
      throw new ConnectionLost();
    } finally {
      clearTimeout(answerTimer);
    }
    if (res.status === 401) {
      this.cut?.removeEventListener('abort', onCut);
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
          if (cutNow()) throw new RunCut();
          if (timedOut) throw new TimeoutError(`${method} ${path}: the answer stalled`);
          logger.error(`[Sync] ${method} ${path}: the answer broke off:`, err);
          throw new ConnectionLost();
        } finally {
          clearInterval(watch);
          this.cut?.removeEventListener('abort', onCut);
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

  /** A refused request, told to the log with its status and turned into the owner's sentence. */
  private refused(method: string, path: string, r: { status: number; text: () => Promise<string> }) {
    void r.text().catch(() => undefined);
    logger.error(`[Sync] ${method} ${path}: ${r.status}`);
    return r.status === 412
      ? new PreconditionFailed(`${method} ${path}: 412`)
      : new ServerRefused(r.status, `${method} ${path}`);
  }

  /**
   * The first requests of a run, before anything is written: an authenticated PROPFIND and
   * OPTIONS on the base folder. They prove the browser may talk to the server (CORS), that the
   * account is accepted and the folder is there, and read the server's DAV compliance classes
   * (RFC 4918 §10.1) when the browser lets the page see them.
   */
  async probe(): Promise<ServerTraits> {
    // The base folder first: lighttpd never ends its answer to an OPTIONS on a missing path.
    if (!(await this.folderExists('/'))) throw new Error(missingFolderMessage(this.folder));
    const r = await this.request('OPTIONS', '/', {}, undefined, { collection: true });
    void r.text().catch(() => undefined);
    const dav = r.headers.get('DAV');
    const classes = dav
      ? dav
          .split(',')
          .map((c) => c.trim())
          .filter(Boolean)
      : null;
    this.traits = { classes };
    if (classes && !classes.includes('2')) this.grantsLocks = false;
    return this.traits;
  }

  async makeDir(path: string): Promise<void> {
    const r = await this.request('MKCOL', path, {}, undefined, { collection: true });
    if (r.status === 201 || r.status === 405) return void r.text().catch(() => undefined);
    throw this.refused('MKCOL', path, r);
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
    void r.text().catch(() => undefined);
    if (r.status >= 200 && r.status <= 299) return r.etag;
    throw this.refused('PUT', path, r);
  }

  /** The base folder or a folder under it: false only when the server says it is not there. */
  async folderExists(path: string): Promise<boolean> {
    const r = await this.request('PROPFIND', path, { Depth: '0' }, undefined, { collection: true });
    void r.text().catch(() => undefined);
    return r.status !== 404;
  }

  /** A file's size and strong ETag, as HEAD gives them (null when not given). */
  async head(path: string): Promise<{ size: number | null; etag: string | null }> {
    const r = await this.request('HEAD', path);
    if (r.status < 200 || r.status > 299) throw this.refused('HEAD', path, r);
    const length = r.headers.get('Content-Length');
    return { size: length === null ? null : Number(length), etag: r.etag };
  }

  /**
   * An exclusive WebDAV write lock on `path` (depth 0): its token; "held" when another
   * client holds it (423); "unsupported" when the server grants no locks (its DAV classes
   * lack 2, or it refuses LOCK with 400, 405 or 501, or 500 where it never said it has them).
   */
  async lock(path: string, owner: string): Promise<string | 'held' | 'unsupported'> {
    if (this.grantsLocks === false) return 'unsupported';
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
    const answer = await r.text().catch(() => '');
    if (r.status === 423) return 'held';
    const saysClass2 = this.traits.classes?.includes('2') === true;
    if (r.status === 400 || r.status === 405 || r.status === 501 || (r.status === 500 && !saysClass2)) {
      this.grantsLocks = false;
      return 'unsupported';
    }
    if (r.status >= 200 && r.status <= 299) {
      // the header, or (where CORS does not expose it) the lock the answer's body describes
      const token =
        /<([^>]+)>/.exec(r.headers.get('Lock-Token') ?? '')?.[1] ?? parseLockDiscovery(answer)[0]?.token;
      if (token) {
        this.grantsLocks = true;
        return token;
      }
    }
    throw this.refused('LOCK', path, { status: r.status, text: async () => answer });
  }

  /** Extends a held lock for the server's lock time again; false when it is no longer held. */
  async refreshLock(path: string, token: string): Promise<boolean> {
    const r = await this.request('LOCK', path, {
      If: `(<${token}>)`,
      Timeout: `Second-${SERVER_LOCK_SECONDS}`,
    });
    const answer = await r.text().catch(() => '');
    if (r.status < 200 || r.status > 299) return false;
    // lighttpd answers 200 to a token it no longer knows: the lock the answer names counts
    const named = parseLockDiscovery(answer);
    return named.length === 0 || named.some((l) => l.token === token);
  }

  /** True when the server let the lock go. */
  async unlock(path: string, token: string): Promise<boolean> {
    const r = await this.request('UNLOCK', path, { 'Lock-Token': `<${token}>` });
    void r.text().catch(() => undefined);
    return r.status >= 200 && r.status <= 299;
  }

  /** The server's locks on `path`, as its lockdiscovery property names them. */
  async lockDiscovery(path: string): Promise<ActiveLock[]> {
    const r = await this.request(
      'PROPFIND',
      path,
      { Depth: '0', 'Content-Type': 'application/xml; charset=utf-8' },
      '<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop><D:lockdiscovery/></D:prop></D:propfind>',
    );
    const text = await r.text().catch(() => '');
    return r.status === 207 ? parseLockDiscovery(text) : [];
  }

  /** The names of the files and folders right under the folder `path`. */
  async listNames(path: string): Promise<string[]> {
    const r = await this.request('PROPFIND', path, { Depth: '1' }, undefined, { collection: true });
    if (r.status !== 207) throw this.refused('PROPFIND', path, r);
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

  /** Whether this client still holds the lock at `lockPath`, for the server's lock time again
   * (always true where the server grants no locks: there the claim is all there is). */
  async stillHolding(lockPath: string): Promise<boolean> {
    const token = this.heldLocks.get(lockPath)?.token;
    return token ? this.refreshLock(lockPath, token) : true;
  }

  async getFile(path: string): Promise<Uint8Array> {
    const r = await this.request('GET', path);
    if (r.status >= 200 && r.status <= 299) return r.bytes();
    throw this.refused('GET', path, r);
  }

  /** The file's text, or null when the server has none (404); any other failure throws. */
  async getTextOrNull(path: string): Promise<string | null> {
    return (await this.getTextAndTag(path))?.text ?? null;
  }

  /** The file's text and strong ETag, or null on 404; any other failure throws. */
  async getTextAndTag(path: string): Promise<{ text: string; etag: string | null } | null> {
    const r = await this.request('GET', path);
    if (r.status === 404) {
      void r.text().catch(() => undefined);
      return null;
    }
    if (r.status >= 200 && r.status <= 299) return { text: await r.text(), etag: r.etag };
    throw this.refused('GET', path, r);
  }

  async getFileAsText(path: string): Promise<string> {
    return new TextDecoder().decode(await this.getFile(path));
  }

  async deleteFile(path: string, precondition?: Precondition): Promise<void> {
    const r = await this.request('DELETE', path, preconditionHeaders(precondition));
    void r.text().catch(() => undefined);
    if ((r.status >= 200 && r.status <= 299) || r.status === 404) return;
    throw this.refused('DELETE', path, r);
  }

  async moveFile(from: string, to: string): Promise<void> {
    const r = await this.request('MOVE', from, {
      Destination: this.address(to),
      Overwrite: 'T',
    });
    void r.text().catch(() => undefined);
    if (r.status >= 200 && r.status <= 299) return;
    throw this.refused('MOVE', from, r);
  }

  private tokenKey(lockPath: string): string {
    return LOCK_TOKEN_KEY_PREFIX + this.address(lockPath);
  }

  private forgetToken(lockPath: string): void {
    const key = this.tokenKey(lockPath);
    if (this.tokens.removeItem) this.tokens.removeItem(key);
    else this.tokens.setItem(key, '');
  }

  private async claimAt(lockPath: string): Promise<LockClaim | null> {
    const read = await this.getTextAndTag(lockPath).catch((err: unknown) => {
      if (err instanceof BadCredentials || err instanceof ConnectionLost || err instanceof RunCut) throw err;
      return null;
    });
    return read?.text ? readClaim(read.text) : null;
  }

  /**
   * The server says the lock is held. It is this installation's own when it kept the token
   * (an earlier run cut off, before a reload or restart included) or when the server names it
   * as the lock's owner: then it is taken back. Another's lock counts while its claim does; one
   * whose claim is missing or past its time is let go through its token and taken again.
   */
  private async takeBack(lockPath: string, clientId: string): Promise<string | 'held' | 'unsupported'> {
    const kept = this.tokens.getItem(this.tokenKey(lockPath));
    if (kept && (await this.refreshLock(lockPath, kept))) return kept;
    const active = await this.lockDiscovery(lockPath).catch((err: unknown) => {
      if (err instanceof BadCredentials || err instanceof ConnectionLost || err instanceof RunCut) throw err;
      return [] as ActiveLock[];
    });
    const own = active.find((l) => l.owner.includes(clientId));
    if (own && (await this.refreshLock(lockPath, own.token))) return own.token;
    let claim = await this.claimAt(lockPath);
    if (!claim) {
      // a device that has just taken the lock writes its claim a moment later
      await delay(this.claimGraceMs);
      claim = await this.claimAt(lockPath);
    }
    if (claimHolds(claim, clientId, this.now())) return 'held';
    if (active.length === 0) return 'held';
    for (const l of active) {
      logger.warn(`[Sync] ${lockPath}: a lock whose claim ran out is let go`);
      await this.unlock(lockPath, l.token).catch(() => false);
    }
    return this.lock(lockPath, clientId);
  }

  /**
   * Takes the lock at `lockPath`. Exclusion is the server's WebDAV lock on lock.json: of two
   * devices only one gets it, and every write of lock.json carries its token. The claim
   * record in lock.json stays as what other installations read; where the server grants no
   * locks it is all there is, written conditionally ("If-None-Match: *" when there was none,
   * "If-Match" with the ETag of the one replaced). False when the lock is held, when another
   * device wrote first (412, 423) and when the write is refused; a refused user or password,
   * a broken connection and a cut run throw.
   */
  async acquireLock(lockPath: string, clientId: string, ttl = LOCK_TTL_MS): Promise<boolean> {
    let token: string | null = null;
    const passOn = (err: unknown) =>
      err instanceof BadCredentials ||
      err instanceof ConnectionLost ||
      err instanceof CorsRefused ||
      err instanceof TimeoutError ||
      err instanceof RunCut;
    try {
      let got = await this.lock(lockPath, clientId);
      if (got === 'held') got = await this.takeBack(lockPath, clientId);
      if (got === 'held') return false;
      if (got === 'unsupported')
        this.noteUnconditional('the server grants no WebDAV locks: the lock is only a claim');
      else {
        token = got;
        this.tokens.setItem(this.tokenKey(lockPath), token);
      }
    } catch (err) {
      if (passOn(err)) throw err;
      if (err instanceof ServerRefused && err.status >= 500) throw err;
      logger.error(`Error acquiring lock at ${lockPath}:`, err);
      return false;
    }
    const letGo = async () => {
      if (!token) return;
      this.releasing = true;
      try {
        if (await this.unlock(lockPath, token).catch(() => false)) this.forgetToken(lockPath);
      } finally {
        this.releasing = false;
      }
    };
    let read: { text: string; etag: string | null } | null = null;
    try {
      read = await this.getTextAndTag(lockPath);
    } catch (err) {
      if (passOn(err)) {
        await letGo();
        throw err;
      }
      read = null; // an unreadable lock counts as none; the conditional write settles it
    }
    try {
      let take: Precondition = token ? { token } : { absent: true };
      if (read) {
        if (read.text && claimHolds(readClaim(read.text), clientId, this.now())) {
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
      const createdAt = this.now();
      const claim = { version: 1, clientId, createdAt, expiresAt: createdAt + ttl };
      const etag = await this.putFile(lockPath, JSON.stringify(claim), 'application/json', take);
      this.heldLocks.set(lockPath, { etag, token });
      this.keepHolding(lockPath, clientId, ttl);
      return true;
    } catch (err) {
      await letGo();
      if (passOn(err)) throw err;
      if (err instanceof ServerRefused && err.status >= 500) throw err;
      if (!(err instanceof PreconditionFailed) && !(err instanceof ServerRefused && err.status === 423))
        logger.error(`Error acquiring lock at ${lockPath}:`, err);
      return false;
    }
  }

  /**
   * While the lock is held, the server's lock and the claim are renewed a third of their
   * lifetime apart: a long upload outlives both, and another device would otherwise take a
   * lock whose claim ran out from under it.
   */
  private keepHolding(lockPath: string, clientId: string, ttl: number): void {
    const renewal: { timer: ReturnType<typeof setInterval>; running: Promise<void> } = {
      timer: setInterval(
        () => {
          renewal.running = renewal.running.then(() => this.renew(lockPath, clientId, ttl));
        },
        Math.max(1_000, Math.floor(ttl / 3)),
      ),
      running: Promise.resolve(),
    };
    this.renewals.set(lockPath, renewal);
  }

  private async renew(lockPath: string, clientId: string, ttl: number): Promise<void> {
    const held = this.heldLocks.get(lockPath);
    if (!held || this.cut?.aborted) {
      // a cut run renews nothing more; its release (or the next run) deals with the lock
      const renewal = this.renewals.get(lockPath);
      if (renewal && this.cut?.aborted) clearInterval(renewal.timer);
      return;
    }
    try {
      if (held.token && !(await this.refreshLock(lockPath, held.token))) return;
      if (this.heldLocks.get(lockPath) !== held) return;
      const createdAt = this.now();
      const claim = { version: 1, clientId, createdAt, expiresAt: createdAt + ttl };
      const condition: Precondition = held.token
        ? { token: held.token }
        : held.etag
          ? { etag: held.etag }
          : null;
      const etag = await this.putFile(lockPath, JSON.stringify(claim), 'application/json', condition);
      held.etag = etag;
    } catch {
      // the run's next step finds out whether it still holds the lock
    }
  }

  /** Says once what the server leaves unguarded (no locks, no ETag for a file). */
  noteUnconditional(what: string): void {
    if (this.noted.has(what)) return;
    this.noted.add(what);
    console.warn(`[Sync] ${what}`);
  }

  /** Removes the claim and lets the server's lock go. The claim goes while the lock is still
   * held, so no one who takes it next reads it; a server that refuses a DELETE under the
   * token (Apache: 424) gets the claim emptied. Without server locks the claim goes only if
   * it is still the one this client wrote. Sent even after a cut. Never throws. */
  async releaseLock(lockPath: string): Promise<void> {
    const held = this.heldLocks.get(lockPath);
    this.heldLocks.delete(lockPath);
    const renewal = this.renewals.get(lockPath);
    this.renewals.delete(lockPath);
    if (renewal) {
      clearInterval(renewal.timer);
      // a claim written after the release would hold the others off for its lifetime
      await renewal.running;
    }
    this.releasing = true;
    try {
      if (held?.token) {
        const token = held.token;
        const gone = await this.deleteFile(lockPath, { token }).then(
          () => true,
          () => false,
        );
        if (!gone) await this.putFile(lockPath, '', 'application/json', { token }).catch(() => undefined);
        // rclone keeps the lock of a deleted file; a lock the server could not be told to let
        // go keeps its token for the next run
        const r = await this.request('UNLOCK', lockPath, { 'Lock-Token': `<${token}>` });
        void r.text().catch(() => undefined);
        if (r.status < 500) this.forgetToken(lockPath);
        return;
      }
      await this.deleteFile(lockPath, held?.etag ? { etag: held.etag } : null);
    } catch {
      // the lock runs out on its own
    } finally {
      this.releasing = false;
    }
  }
}
