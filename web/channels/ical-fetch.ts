// Fetch of one iCal connection's feed: through the worker's proxy (or the user's own), or
// directly; checks that the answer is a calendar, recognises an unchanged feed, parses it.
import { logger } from '../store';
import {
  ICAL_IMPORT_UID_DOMAIN,
  PUBLIC_PROXIES,
  channelWorkerUrl,
  isDemoProject,
  isOnline,
  userProxyUrl,
} from './config';
import { icalDebugLog, type ICalLogSink } from './debug-log';
import {
  FEED_LIMITS,
  ICalFeedRefused,
  feedTooLarge,
  parseICalInSlices,
  type ParsedICalEvent,
} from './ical-parser';
import { redactUrl, redactUrls } from './redact';
import type { ChannelConnection } from './store';

/** One event as the adapter hands it to the sync engine. */
export interface ICalEvent {
  external_uid: string;
  ical_uid: string;
  event_kind: 'BOOKING' | 'BLOCK';
  start_date: string;
  end_date: string;
  status: 'confirmed' | 'cancelled';
  summary: string;
  description: string;
  raw_data: string;
}

export interface PullResult {
  events: ICalEvent[];
  metadataUpdates: Partial<Pick<ChannelConnection, 'content_hash' | 'http_etag' | 'http_last_modified'>>;
  log: string;
  status?: 'blocked';
  reason?: 'anti-bot';
}

/** A failed pull; a fatal one means the feed's token is invalid or expired. */
export class ChannelPullError extends Error {
  readonly fatal: boolean;
  constructor(message: string, fatal = false) {
    super(message);
    this.name = 'ChannelPullError';
    this.fatal = fatal;
  }
}

/** An answer with its body already read (the bytes as they came, and their text). */
export interface FeedResponse {
  status: number;
  ok: boolean;
  headers: Headers;
  bytes: Uint8Array;
  text: string;
}

export const REQUEST_TIMEOUT_MS = 15_000;

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export interface FetchOptions {
  headers?: Record<string, string>;
  /** A body larger than this is refused (the feed limit by default). */
  maxBytes?: number;
  fetch?: FetchLike;
  log?: ICalLogSink;
}

function timeoutError(ms: number): Error {
  const err = new Error(`Request timed out after ${ms} ms`);
  err.name = 'TimeoutError';
  return err;
}

function messageOf(err: unknown): string {
  return redactUrls(err instanceof Error ? err.message : String(err));
}

/** The whole body, read as it arrives; a body over the feed limit is refused before it is all in memory. */
async function readCapped(res: Response, maxBytes: number): Promise<Uint8Array> {
  const declared = Number(res.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > maxBytes) {
    await res.body?.cancel().catch(() => undefined);
    throw feedTooLarge({ maxBytes });
  }
  if (!res.body) return new Uint8Array(await res.arrayBuffer());
  const reader = res.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > maxBytes) {
      await reader.cancel().catch(() => undefined);
      throw feedTooLarge({ maxBytes });
    }
    chunks.push(value);
  }
  if (chunks.length === 1) return chunks[0]!;
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

/** One request, aborted with its own time-out error when the answer (body included) takes longer. */
async function request(url: string, options: FetchOptions, timeoutMs: number): Promise<FeedResponse> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(timeoutError(timeoutMs)), timeoutMs);
  const doFetch = options.fetch ?? ((u: string, i?: RequestInit) => globalThis.fetch(u, i));
  try {
    const res = await doFetch(url, {
      headers: options.headers,
      cache: 'no-store',
      signal: controller.signal,
    });
    const bytes = await readCapped(res, options.maxBytes ?? FEED_LIMITS.maxBytes);
    return {
      status: res.status,
      ok: res.ok,
      headers: res.headers,
      bytes,
      text: new TextDecoder().decode(bytes),
    };
  } catch (err) {
    if (err instanceof ICalFeedRefused) throw err;
    throw controller.signal.aborted && controller.signal.reason instanceof Error
      ? controller.signal.reason
      : err;
  } finally {
    clearTimeout(timer);
  }
}

// The built-in proxy list holds the worker alone; the index is kept for the life of the page.
let proxyIndex = 0;

function builtInProxies(): string[] {
  return [`${channelWorkerUrl()}/cm-proxy`];
}

/** The user's https: proxy when set, else the built-in entry in use. */
export function getProxyUrl(): string {
  const own = userProxyUrl();
  if (own) return own;
  const list = builtInProxies();
  return list[proxyIndex % list.length];
}

/** Moves to the next built-in proxy (nothing to do with a single one). */
export function rotateProxy(): void {
  const list = builtInProxies();
  if (list.length <= 1) return;
  proxyIndex = (proxyIndex + 1) % list.length;
  console.warn(`[SyncEngine] Rotating Proxy to index ${proxyIndex}: ${list[proxyIndex]}`);
}

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return '';
  }
}

const namesHost = (host: string, wanted: string) => host === wanted || host.endsWith(`.${wanted}`);

const appendParam = (url: string, param: string) => `${url}${url.includes('?') ? '&' : '?'}${param}`;

/** The request URL for a feed through a proxy; the public proxies' forms apply only to the user's own URL. */
export function buildProxyRequestUrl(
  proxyUrl: string,
  feedUrl: string,
  now = Date.now(),
  own = true,
): string {
  const encoded = encodeURIComponent(feedUrl);
  const host = own ? hostOf(proxyUrl) : '';
  let url: string;
  if (host && namesHost(host, PUBLIC_PROXIES.prefix.host))
    url = `https://${PUBLIC_PROXIES.prefix.host}/?${encoded}`;
  else if (host && namesHost(host, PUBLIC_PROXIES.raw.host))
    url = `https://${PUBLIC_PROXIES.raw.apiHost}/raw?url=${encoded}`;
  else url = appendParam(proxyUrl, `url=${encoded}`);
  return appendParam(url, `t=${now}`);
}

/** A feed through the proxy; the answer comes back whatever its status, a failure rejects. */
export async function fetchViaProxy(
  feedUrl: string,
  options: FetchOptions = {},
  timeoutMs = REQUEST_TIMEOUT_MS,
): Promise<FeedResponse> {
  const log = options.log ?? icalDebugLog;
  const proxy = getProxyUrl();
  const target = buildProxyRequestUrl(proxy, feedUrl, Date.now(), proxy === userProxyUrl());
  try {
    const res = await request(target, options, timeoutMs);
    if (res.status === 403 || res.status === 429 || res.status >= 500) {
      rotateProxy();
      log.logWarn('PROXY', `Proxy ${redactUrl(proxy)} returned ${res.status}. Rotated.`);
    }
    return res;
  } catch (err) {
    rotateProxy();
    throw err;
  }
}

/** Whether an answer is a web page rather than a calendar, judged on the body as a whole. */
export function isWebPage(contentType: string, body: string): boolean {
  const head = body.trimStart().slice(0, 64).toLowerCase();
  if (head.startsWith('begin:vcalendar')) return false;
  return (
    contentType.toLowerCase().includes('text/html') ||
    head.startsWith('<!doctype html') ||
    body.includes('<html')
  );
}

/** Whether the body holds a whole calendar: its BEGIN and, after it, its END (a cut-off download has none). */
function calendarProblem(body: string): string | null {
  const begin = body.indexOf('BEGIN:VCALENDAR');
  if (begin < 0) return 'MISSING BEGIN:VCALENDAR';
  if (body.lastIndexOf('END:VCALENDAR') < begin) return 'MISSING END:VCALENDAR';
  return null;
}

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await globalThis.crypto.subtle.digest('SHA-256', bytes as BufferSource);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

function parseJson(text: string): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text);
    return v && typeof v === 'object' ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const ALLOWED_SCHEMES = /^(https?|mock):/i;

/** The UID an event is stored under: an instance of a series gets its own beside the series'. */
export function eventUid(e: Pick<ParsedICalEvent, 'uid' | 'recurrenceId'>): string {
  return e.recurrenceId ? `${e.uid}#${e.recurrenceId}` : e.uid;
}

/** The adapter's record of a parsed event; its raw lines are read from the feed when asked. */
function toICalEvent(e: ParsedICalEvent): ICalEvent {
  const uid = eventUid(e);
  return {
    external_uid: uid,
    ical_uid: uid,
    event_kind: e.eventKind,
    start_date: e.startDate,
    end_date: e.endDate,
    status: e.status === 'CANCELLED' ? 'cancelled' : 'confirmed',
    summary: e.summary,
    description: e.description,
    get raw_data() {
      return e.raw;
    },
  };
}

export interface ChannelAdapter {
  pullReservations(connection: ChannelConnection): Promise<PullResult>;
  pushAvailability(connection: ChannelConnection, data: unknown): Promise<void>;
  pushRates(connection: ChannelConnection, data: unknown): Promise<void>;
  getSyncStatus(connection: ChannelConnection): Promise<'OK'>;
}

export interface ICalAdapterOptions {
  /** Time-out of every request, proxied or direct. */
  timeoutMs?: number;
  fetch?: FetchLike;
  log?: ICalLogSink;
}

export class ICalChannelAdapter implements ChannelAdapter {
  constructor(private readonly options: ICalAdapterOptions = {}) {}

  private get log(): ICalLogSink {
    return this.options.log ?? icalDebugLog;
  }

  async pullReservations(connection: ChannelConnection): Promise<PullResult> {
    const log = this.log;
    const timeoutMs = this.options.timeoutMs ?? REQUEST_TIMEOUT_MS;
    const url = (connection.ical_url ?? '').trim();
    if (!url) throw new ChannelPullError('URL iCal vacía');
    if (!ALLOWED_SCHEMES.test(url))
      throw new ChannelPullError(
        'URL iCal no admitida: solo se aceptan enlaces https://, http:// o mock://.',
      );
    if (isDemoProject()) {
      log.logWarn('SYNC', 'Demo mode detected, skipping remote sync.');
      return { events: [], metadataUpdates: {}, log: 'Sincronización omitida (Modo DEMO)' };
    }
    if (/^mock:\/\//i.test(url)) {
      log.logInfo('FETCH', 'Using Mock URL', { url: redactUrl(url) });
      return { events: [], metadataUpdates: {}, log: 'Simulación completada (Mock)' };
    }
    if (!isOnline()) throw new ChannelPullError('Offline');

    const isVrbo = /vrbo|abritel|fewo-direkt/i.test(url);
    const headers: Record<string, string> = { Accept: 'text/calendar, text/plain, */*' };
    if (connection.http_etag) headers['If-None-Match'] = connection.http_etag;
    const opts: FetchOptions = { headers, fetch: this.options.fetch, log };
    const direct = () => request(url, opts, timeoutMs);

    let res: FeedResponse;
    let origin: 'Worker' | 'Direct';
    if (connection.force_direct) {
      log.logInfo('FETCH', 'Forcing Direct Connection', `${redactUrl(url).slice(0, 50)}...`);
      try {
        res = await direct();
      } catch (err) {
        if (err instanceof ICalFeedRefused) throw this.refused(err);
        const message = messageOf(err);
        log.logError('FETCH', `Direct Error: ${message}`);
        throw new ChannelPullError(`DIRECT ERROR: ${message}. Desactiva 'Forzar conexión directa'.`);
      }
      origin = 'Direct';
    } else {
      let proxyFailure: ChannelPullError | null = null;
      let proxied: FeedResponse | null = null;
      try {
        proxied = await fetchViaProxy(url, opts, timeoutMs);
        const blocked = this.judgeProxyAnswer(proxied);
        if (blocked) return blocked;
      } catch (err) {
        // A feed too large is as large directly: no fallback.
        if (err instanceof ICalFeedRefused) throw this.refused(err);
        proxyFailure = err instanceof ChannelPullError ? err : new ChannelPullError(messageOf(err));
      }
      if (proxyFailure) {
        log.logError('FETCH', `Wrapper Error: ${proxyFailure.message}`);
        if (proxyFailure.fatal) throw proxyFailure;
        log.logWarn('FETCH', 'Proxy failed. Trying direct fallback...');
        try {
          res = await direct();
        } catch (err) {
          if (err instanceof ICalFeedRefused) throw this.refused(err);
          throw new ChannelPullError(
            `Error de conexión: ${proxyFailure.message}. Direct fell back too: ${messageOf(err)}`,
          );
        }
        origin = 'Direct';
      } else {
        res = proxied as FeedResponse;
        origin = 'Worker';
      }
    }

    if (res.status === 304) {
      return { events: [], metadataUpdates: {}, log: `Sin cambios (304 Not Modified - ${origin})` };
    }
    if (!res.ok) {
      throw new ChannelPullError(
        `HTTP ${res.status}: ${redactUrls(res.text.slice(0, 160).replace(/\n/g, ' '))}`,
      );
    }
    const contentType = res.headers.get('content-type') ?? '';
    if (isWebPage(contentType, res.text)) {
      log.logError('VALIDATE', 'Received HTML instead of iCal (Possible blocking)', { contentType });
      throw new ChannelPullError(
        `Bloqueo de seguridad detectado. ${isVrbo ? 'VRBO' : 'la plataforma'} devolvió una página web (HTML) en lugar del calendario. Posible Captcha/Anti-bot.`,
      );
    }
    const problem = calendarProblem(res.text);
    if (problem) {
      log.logError('VALIDATE', `Invalid iCal content (${problem})`);
      throw new ChannelPullError(
        'Contenido inválido (No es iCal). El archivo descargado no parece un calendario válido.',
      );
    }
    const hash = await sha256Hex(res.bytes);
    const etag = res.headers.get('etag');
    const lastModified = res.headers.get('last-modified');
    if (hash === connection.content_hash) {
      return {
        events: [],
        metadataUpdates: { http_etag: etag },
        log: `Sin cambios (Hash Local - ${origin})`,
      };
    }
    const ownSuffix = `@${ICAL_IMPORT_UID_DOMAIN}`;
    let parsed: ParsedICalEvent[];
    try {
      parsed = await parseICalInSlices(res.bytes, log);
    } catch (err) {
      if (err instanceof ICalFeedRefused) throw this.refused(err);
      throw err;
    }
    const events = parsed.filter((e) => !e.uid.endsWith(ownSuffix)).map(toICalEvent);
    return {
      events,
      metadataUpdates: { content_hash: hash, http_etag: etag, http_last_modified: lastModified },
      log: `Descarga OK (${events.length} eventos) - ${origin}`,
    };
  }

  /** A feed refused for its size: logged, and the pull fails with the reason in Spanish. */
  private refused(err: ICalFeedRefused): ChannelPullError {
    this.log.logError('PARSE', `Feed refused (${err.reason}): ${err.message}`);
    return new ChannelPullError(err.message);
  }

  /** The blocked answer for a proxied web page on 401/403/429; a rejection for the other refusals. */
  private judgeProxyAnswer(res: FeedResponse): PullResult | null {
    const { status, text } = res;
    if (status === 401 || status === 403 || status === 429) {
      const contentType = res.headers.get('content-type') ?? '';
      if (isWebPage(contentType, text)) {
        this.log.logWarn('VALIDATE', 'Blocked by provider (HTML on error status)', { status, contentType });
        return {
          events: [],
          metadataUpdates: {},
          status: 'blocked',
          reason: 'anti-bot',
          log: 'Bloqueado por proveedor (Anti-bot).',
        };
      }
      const json = parseJson(text);
      if (json?.code === 'DOMAIN_NOT_ALLOWED') {
        const host = typeof json.host === 'string' && json.host ? json.host : 'desconocido';
        throw new ChannelPullError(`Dominio no permitido en el Proxy: ${host}.`, true);
      }
      if (
        !json &&
        status === 403 &&
        (text.includes('Host not allowed') || text.includes('Dominio no permitido'))
      ) {
        throw new ChannelPullError('Dominio no permitido en el Proxy central.', true);
      }
      throw new ChannelPullError(
        status === 429
          ? 'Límite de peticiones alcanzado en el proxy.'
          : 'El proveedor bloquea accesos desde navegador. Revisa URL/token o usa integración alternativa.',
      );
    }
    if (status === 400 && text.includes('Invalid Token')) {
      throw new ChannelPullError(
        'Token de Booking inválido o caducado. Por favor, pega un nuevo enlace.',
        true,
      );
    }
    if (status >= 500) throw new ChannelPullError(`Proxy error ${status}`);
    return null;
  }

  async pushAvailability(): Promise<void> {
    console.warn('Push Availability not supported for iCal (Read Only)');
  }

  async pushRates(): Promise<void> {
    console.warn('Push Rates not supported for iCal (Read Only)');
  }

  async getSyncStatus(): Promise<'OK'> {
    return 'OK';
  }
}

export class ApiChannelAdapter implements ChannelAdapter {
  async pullReservations(connection: ChannelConnection): Promise<PullResult> {
    logger.log(`[API Stub] Pulling reservations for ${connection.channel_name}`);
    return { events: [], metadataUpdates: {}, log: 'API Integration Not Implemented Yet' };
  }

  async pushAvailability(): Promise<void> {
    throw new Error('Method not implemented.');
  }

  async pushRates(): Promise<void> {
    throw new Error('Method not implemented.');
  }

  async getSyncStatus(): Promise<'OK'> {
    return 'OK';
  }
}

const icalAdapter = new ICalChannelAdapter();
const apiAdapter = new ApiChannelAdapter();

/** The adapter for a connection: the API one for "API" connections, else the iCal one. */
export function getChannelAdapter(connection: Pick<ChannelConnection, 'connection_type'>): ChannelAdapter {
  return connection.connection_type === 'API' ? apiAdapter : icalAdapter;
}
