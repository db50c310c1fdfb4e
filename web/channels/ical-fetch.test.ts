import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startChannelWorkerStub, type ChannelWorkerStub } from '../../tests/lib/channel-worker-stub.mjs';
import { CHANNEL_WORKER_URL_KEY, PROJECT_MODE_KEY, PROXY_URL_KEY, connectOnlineState } from './config';
import type { ICalLogSink } from './debug-log';
import { ICalChannelAdapter, buildProxyRequestUrl, getProxyUrl, type PullResult } from './ical-fetch';
import type { ChannelConnection } from './store';

const storage = new Map<string, string>();
vi.stubGlobal('localStorage', {
  getItem: (k: string) => storage.get(k) ?? null,
  setItem: (k: string, v: string) => void storage.set(k, String(v)),
  removeItem: (k: string) => void storage.delete(k),
});

const AIRBNB = readFileSync(new URL('../../public/mock_airbnb.ics', import.meta.url), 'utf8');
const sha256 = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');

let stub: ChannelWorkerStub;
beforeAll(async () => {
  stub = await startChannelWorkerStub();
});
afterAll(() => stub.close());

let entries: string[] = [];
const sink: ICalLogSink = {
  logInfo: (step, m) => entries.push(`INFO ${step} ${m}`),
  logWarn: (step, m) => entries.push(`WARN ${step} ${m}`),
  logError: (step, m) => entries.push(`ERROR ${step} ${m}`),
};
const adapter = new ICalChannelAdapter({ timeoutMs: 10_000, log: sink });
// the silent cases wait out a shortened time-out, long enough for a loaded machine's answers
const TIMEOUT = 1_500;
const impatient = new ICalChannelAdapter({ timeoutMs: TIMEOUT, log: sink });

beforeEach(() => {
  storage.clear();
  storage.set(CHANNEL_WORKER_URL_KEY, stub.url);
  entries = [];
  stub.requests.length = 0;
  stub.scriptProxy(null);
  stub.script('feed', null);
  stub.setFeed('feed', AIRBNB, { 'Last-Modified': 'Tue, 01 Dec 2026 10:00:00 GMT' });
  connectOnlineState(() => true);
});

const connection = (patch: Partial<ChannelConnection> = {}): ChannelConnection => ({
  id: 'c1',
  apartment_id: 'a1',
  channel_name: 'AIRBNB',
  ical_url: stub.feedUrl('feed'),
  ...patch,
});

const feedRequests = () => stub.requests.filter((r) => r.path === '/feeds/feed').length;
const pull = (patch: Partial<ChannelConnection> = {}, by = adapter) => by.pullReservations(connection(patch));
const failure = (patch: Partial<ChannelConnection> = {}, by = adapter) =>
  pull(patch, by).then(
    (r) => ({ ok: r as PullResult | string, fatal: undefined as boolean | undefined }),
    (e: { message: string; fatal?: boolean }) => ({ ok: e.message, fatal: e.fatal }),
  );

describe('a pull through the worker', () => {
  it('reads a new feed: events, hash, ETag and Last-Modified', async () => {
    const result = await pull();
    expect(result.log).toBe('Descarga OK (5 eventos) - Worker');
    // the raw lines are read from the download when asked, unfolded, LF-joined
    expect(result.events[0].raw_data).toMatch(
      /^BEGIN:VEVENT\n[^\r]*\nUID:airbnb-allday-2026-001@airbnb\.com\n[^\r]*\nEND:VEVENT$/,
    );
    expect(result.events.map((e) => e.status)).toEqual([
      'confirmed',
      'confirmed',
      'confirmed',
      'cancelled',
      'confirmed',
    ]);
    expect(result.events[0]).toMatchObject({
      external_uid: 'airbnb-allday-2026-001@airbnb.com',
      ical_uid: 'airbnb-allday-2026-001@airbnb.com',
      start_date: '2026-02-28',
      end_date: '2026-03-01',
      event_kind: 'BOOKING',
    });
    expect(result.metadataUpdates).toEqual({
      content_hash: sha256(AIRBNB),
      http_etag: expect.stringMatching(/^".+"$/),
      http_last_modified: 'Tue, 01 Dec 2026 10:00:00 GMT',
    });
    expect(stub.requests.find((r) => r.path === '/cm-proxy')).toBeTruthy();
  });

  it('recognises an unchanged feed by its ETag (304) and by its hash', async () => {
    const first = await pull();
    expect((await pull({ http_etag: first.metadataUpdates.http_etag })).log).toBe(
      'Sin cambios (304 Not Modified - Worker)',
    );
    stub.setFeed('feed', AIRBNB, { ETag: '"other"' });
    expect(await pull({ content_hash: sha256(AIRBNB) })).toEqual({
      events: [],
      metadataUpdates: { http_etag: '"other"' },
      log: 'Sin cambios (Hash Local - Worker)',
    });
  });

  it.each<[string, Record<string, unknown>, string, boolean | undefined]>([
    [
      'a web page instead of a calendar',
      { status: 200, headers: { 'Content-Type': 'text/html' }, body: '<!DOCTYPE html><p>captcha' },
      'Bloqueo de seguridad detectado. la plataforma devolvió una página web (HTML) en lugar del calendario. Posible Captcha/Anti-bot.',
      false,
    ],
    [
      'a text that is no calendar',
      { status: 200, body: 'hello' },
      'Contenido inválido (No es iCal). El archivo descargado no parece un calendario válido.',
      false,
    ],
    [
      'a cut-off download',
      { status: 200, body: AIRBNB.slice(0, AIRBNB.length / 2) },
      'Contenido inválido (No es iCal). El archivo descargado no parece un calendario válido.',
      false,
    ],
    ['a platform 404', { status: 404, body: 'No such\ncalendar' }, 'HTTP 404: No such calendar', false],
    [
      '403 "Host not allowed"',
      { status: 403, body: 'Host not allowed' },
      'Dominio no permitido en el Proxy central.',
      true,
    ],
    [
      '400 "Invalid Token"',
      { status: 400, body: 'Invalid Token' },
      'Token de Booking inválido o caducado. Por favor, pega un nuevo enlace.',
      true,
    ],
  ])('%s', async (_name, answer, message, fatal) => {
    stub.script('feed', answer);
    const result = await failure();
    expect(result.ok).toBe(message);
    expect(result.fatal ?? false).toBe(fatal);
    // a fatal answer is final: no direct attempt after the proxied one
    if (fatal) expect(feedRequests()).toBe(1);
  });

  it('a host the worker refuses is fatal', async () => {
    expect(await failure({ ical_url: 'https://calendar.platform.test/ical/1.ics' })).toEqual({
      ok: 'Dominio no permitido en el Proxy: calendar.platform.test.',
      fatal: true,
    });
  });

  it('a web page on a refusal is the blocked answer, with no direct attempt', async () => {
    stub.script('feed', {
      status: 403,
      headers: { 'Content-Type': 'text/html' },
      body: '<html><body>Access denied',
    });
    expect(await pull()).toEqual({
      events: [],
      metadataUpdates: {},
      status: 'blocked',
      reason: 'anti-bot',
      log: 'Bloqueado por proveedor (Anti-bot).',
    });
    expect(feedRequests()).toBe(1);
    expect(entries).toContain('WARN VALIDATE Blocked by provider (HTML on error status)');
  });

  it('a calendar whose description holds HTML is no web page', async () => {
    const rich = AIRBNB.replace(
      'DESCRIPTION:Guest: Marc Vidal',
      'DESCRIPTION:<html><body><b>Marc</b></body></html>',
    );
    stub.setFeed('feed', rich);
    expect((await pull()).log).toBe('Descarga OK (5 eventos) - Worker');
  });

  it.each([
    [429, 'Límite de peticiones alcanzado en el proxy.'],
    [502, 'Proxy error 502'],
    [401, 'El proveedor bloquea accesos desde navegador. Revisa URL/token o usa integración alternativa.'],
  ])('a proxy %i falls back to a direct request, which may pass or fail', async (status, message) => {
    stub.scriptProxy({ status, body: 'busy' });
    expect((await pull()).log).toBe('Descarga OK (5 eventos) - Direct');
    expect(entries).toEqual(
      expect.arrayContaining([
        `ERROR FETCH Wrapper Error: ${message}`,
        'WARN FETCH Proxy failed. Trying direct fallback...',
      ]),
    );
    const closed = `http://127.0.0.1:1/feeds/x.ics`;
    const result = await failure({ ical_url: closed });
    expect(result.ok).toMatch(
      new RegExp(`^Error de conexión: ${message.replace(/[.()]/g, '\\$&')}\\. Direct fell back too: .+`),
    );
    expect(result.fatal).toBe(false);
  });

  it('a proxy and a direct request that never answer end at the time-out', async () => {
    stub.scriptProxy({ hang: true });
    stub.script('feed', { hang: true });
    const timedOut = `Request timed out after ${TIMEOUT} ms`;
    expect((await failure({}, impatient)).ok).toBe(
      `Error de conexión: ${timedOut}. Direct fell back too: ${timedOut}`,
    );
    expect((await failure({ force_direct: true }, impatient)).ok).toBe(
      `DIRECT ERROR: ${timedOut}. Desactiva 'Forzar conexión directa'.`,
    );
  });

  it('a silent proxy still leaves the direct fallback its own time', async () => {
    stub.scriptProxy({ hang: true });
    expect((await pull({}, impatient)).log).toBe('Descarga OK (5 eventos) - Direct');
  });

  it('a forced direct request goes to the feed alone', async () => {
    expect((await pull({ force_direct: true })).log).toBe('Descarga OK (5 eventos) - Direct');
    expect(stub.requests.map((r) => r.path)).toEqual(['/feeds/feed']);
  });

  it("an instance of a series keeps its own UID; the system's own events are dropped", async () => {
    stub.setFeed(
      'feed',
      [
        'BEGIN:VCALENDAR',
        'BEGIN:VEVENT',
        'UID:s1',
        'DTSTART;VALUE=DATE:20260301',
        'RRULE:FREQ=WEEKLY',
        'SUMMARY:Ana',
        'END:VEVENT',
        'BEGIN:VEVENT',
        'UID:s1',
        'RECURRENCE-ID;VALUE=DATE:20260308',
        'DTSTART;VALUE=DATE:20260308',
        'STATUS:CANCELLED',
        'END:VEVENT',
        'BEGIN:VEVENT',
        'UID:b1@varnelo.app',
        'DTSTART;VALUE=DATE:20260310',
        'SUMMARY:Eco',
        'END:VEVENT',
        'END:VCALENDAR',
      ].join('\r\n'),
    );
    const { events } = await pull();
    expect(events.map((e) => [e.external_uid, e.status])).toEqual([
      ['s1', 'confirmed'],
      ['s1#20260308', 'cancelled'],
    ]);
  });
});

describe('what a pull never sends', () => {
  it.each([
    ['the demo project', { [PROJECT_MODE_KEY]: 'demo' }, {}, 'Sincronización omitida (Modo DEMO)'],
    ['a simulated feed', {}, { ical_url: 'mock://airbnb/1' }, 'Simulación completada (Mock)'],
  ])('%s reaches no server', async (_name, keys, patch, log) => {
    for (const [k, v] of Object.entries(keys)) storage.set(k, v);
    expect(await pull(patch)).toEqual({ events: [], metadataUpdates: {}, log });
    expect(stub.requests).toEqual([]);
  });

  it.each(['file:///etc/passwd', 'javascript:alert(1)', 'ftp://files.test/cal.ics', 'webcal://x.test/c.ics'])(
    'a feed URL %s is refused without a request',
    async (url) => {
      const fetch = vi.fn();
      const own = new ICalChannelAdapter({ fetch, log: sink });
      await expect(own.pullReservations(connection({ ical_url: url }))).rejects.toThrow(
        'URL iCal no admitida: solo se aceptan enlaces https://, http:// o mock://.',
      );
      expect(fetch).not.toHaveBeenCalled();
    },
  );

  it('no URL, or offline, rejects', async () => {
    await expect(pull({ ical_url: '' })).rejects.toThrow('URL iCal vacía');
    connectOnlineState(() => false);
    await expect(pull()).rejects.toThrow('Offline');
    expect(stub.requests).toEqual([]);
  });

  it('an error text keeps no token or query of a URL the platform echoed', async () => {
    stub.script('feed', {
      status: 404,
      body: 'Not found: https://www.platform.test/ical/Zq81xKd02LmPqRsTuV.ics?s=SECRETQUERY',
    });
    const { ok } = await failure();
    expect(ok).toMatch(/^HTTP 404: Not found: https:\/\/www\.platform\.test\/ical\/Zq8\*\*\*$/);
  });
});

describe('the proxy URL', () => {
  const feed = 'https://www.airbnb.test/calendar/ical/1.ics?s=abc';
  const enc = encodeURIComponent(feed);

  it('is the worker unless the user stored an https: one', () => {
    expect(getProxyUrl()).toBe(`${stub.url}/cm-proxy`);
    storage.set(PROXY_URL_KEY, 'http://proxy.test/p');
    expect(getProxyUrl()).toBe(`${stub.url}/cm-proxy`);
    storage.set(PROXY_URL_KEY, 'https://proxy.test/p');
    expect(getProxyUrl()).toBe('https://proxy.test/p');
  });

  it.each([
    ['a plain proxy', 'https://proxy.test/p', `https://proxy.test/p?url=${enc}&t=7`],
    ['a proxy with a query', 'https://proxy.test/p?key=1', `https://proxy.test/p?key=1&url=${enc}&t=7`],
    ['the first public proxy', 'https://corsproxy.io/', `https://corsproxy.io/?${enc}&t=7`],
    [
      'the second public proxy',
      'https://allorigins.win/get',
      `https://api.allorigins.win/raw?url=${enc}&t=7`,
    ],
    [
      'a host that only names one in its query',
      'https://evil.test/?x=corsproxy.io',
      `https://evil.test/?x=corsproxy.io&url=${enc}&t=7`,
    ],
  ])('%s', (_name, proxy, expected) => {
    expect(buildProxyRequestUrl(proxy, feed, 7)).toBe(expected);
  });

  it('the public forms apply only to a URL the user stored', () => {
    expect(buildProxyRequestUrl('https://corsproxy.io/w/cm-proxy', feed, 7, false)).toBe(
      `https://corsproxy.io/w/cm-proxy?url=${enc}&t=7`,
    );
  });
});
