import { toast } from 'sonner';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { startPublicWorkerStub, type PublicWorkerStub } from '../../tests/lib/public-worker-stub.mjs';
import { CredentialVault, memoryKeyStore, setCredentialVault, type SQLiteStore } from '../store';
import { NOW, PUBLIC_TOKEN, TODAY, addBookings, day, seedProject } from './fixtures.test-support';
import { PublicSiteService } from './public-site';
import { publishAvailability, slugifyApartment, type PublishableProperty } from './publisher';
import { generatePublicToken } from './token';
import { publicWorkerConfig } from './worker-config';

const KEY = 'stub-public-admin-key';
let stub: PublicWorkerStub;
let store: SQLiteStore;
let lines: string[];
let toastError: ReturnType<typeof vi.fn>;

beforeAll(async () => {
  stub = await startPublicWorkerStub({ adminKey: KEY });
});
afterAll(() => stub.close());

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: NOW });
  lines = [];
  for (const level of ['log', 'warn', 'error'] as const)
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      lines.push(
        args
          .map((a) =>
            a instanceof Error ? `${a.message} ${a.stack}` : typeof a === 'string' ? a : JSON.stringify(a),
          )
          .join(' '),
      );
    });
  toastError = vi.spyOn(toast, 'error').mockImplementation(() => 0) as unknown as ReturnType<typeof vi.fn>;
  stub.requests.length = 0;
  stub.script(null);
  store = await seedProject();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function property(over: Partial<PublishableProperty> = {}): Promise<PublishableProperty> {
  const p = (await store.getProperties()).find((x) => x.id === 'prop1')!;
  return { ...p, ...over } as PublishableProperty;
}

const publish = async (
  over: Partial<PublishableProperty> = {},
  url = stub.url,
  key = KEY,
  timeoutMs?: number,
) => publishAvailability(await property(over), url, key, { store, ...(timeoutMs ? { timeoutMs } : {}) });

const bodyOf = (i = 0) => JSON.parse(stub.publishes()[i]!.body);
const daysOf = (i = 0, apt = 0): { date: string; isAvailable: boolean }[] =>
  bodyOf(i).payload.apartments[apt].days;

describe('publishAvailability against the worker', () => {
  test('posts the whole request once: headers, body, seven days from today', async () => {
    expect(await publish()).toEqual({ ok: true, publishedAt: NOW });
    const [req] = stub.requests;
    expect(stub.requests).toHaveLength(1);
    expect(req).toMatchObject({ method: 'POST', path: '/public/publish' });
    expect(req!.headers).toMatchObject({
      'content-type': 'application/json',
      authorization: `Bearer ${KEY}`,
    });
    expect(JSON.parse(req!.body)).toEqual({
      propertyId: 'prop1',
      propertyPublicToken: PUBLIC_TOKEN,
      allowedOrigins: ['https://casadelsol.example'],
      showPrices: true,
      maxRangeDays: 7,
      payload: {
        propertyId: 'prop1',
        from: TODAY,
        to: day(7),
        generatedAt: new Date(NOW).toISOString(),
        apartments: [
          {
            apartmentId: 'apt1',
            apartmentSlug: 'atico-premium',
            publicBasePrice: 120,
            currency: 'EUR',
            days: [0, 1, 2, 3, 4, 5, 6].map((n) => ({ date: day(n), isAvailable: true })),
          },
        ],
      },
    });
    // nothing private travels: not even the guest of a booking
    expect(req!.body).not.toMatch(/Lucía|LOC-PRIVATE|smtp-secret|B12345678|ical-secret/);
  });

  test('taken nights: check-in to the night before check-out, by apartment, live bookings only', async () => {
    await addBookings(store, [
      { id: 'b1', apartment: 'apt1', from: day(10), to: day(12) },
      { id: 'gone', apartment: 'apt1', from: day(14), to: day(16), status: 'cancelled' },
      { id: 'other', apartment: 'apt9', from: day(20), to: day(22), property: 'prop2' },
      { id: 'placeholder', apartment: 'apt1', from: day(25), to: day(27), property: 'prop_default' },
      { id: 'block', apartment: 'apt1', from: day(-3), to: day(1), status: 'blocked' },
    ]);
    expect((await publish({ max_range_days: 30 })).ok).toBe(true);
    const taken = daysOf()
      .filter((d) => !d.isAvailable)
      .map((d) => d.date);
    expect(taken).toEqual([day(0), day(10), day(11), day(25), day(26)]);
    expect(daysOf()).toHaveLength(30);
  });

  test.each([
    ['401 with a body', { status: 401, body: 'Token inválido' }, 'Worker error 401: Token inválido'],
    ['500 without a body', { status: 500 }, 'Worker error 500: '],
    [
      'a redirect, not followed',
      { status: 302, headers: { Location: 'https://elsewhere.example/' } },
      'Worker error 302: ',
    ],
    ['a closed socket', 'close' as const, /^Error de red: /],
  ])('the worker answers %s', async (_name, script, error) => {
    stub.script(script);
    const result = await publish();
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(error);
    expect(stub.publishes()).toHaveLength(1);
  });

  test('a wrong key gets the worker 401; no answer gives up after the time-out', async () => {
    expect(await publish({}, stub.url, 'wrong')).toEqual({
      ok: false,
      error: 'Worker error 401: {"error":"Unauthorized"}',
    });
    stub.script('hang');
    expect(await publish({}, stub.url, KEY, 300)).toEqual({
      ok: false,
      error: 'Error de red: sin respuesta en 0 s',
    });
  });

  test.each([
    [
      'no token',
      { public_token: '' },
      stub && undefined,
      'No hay token público configurado. Genera uno primero.',
    ],
    [
      'origins that are not JSON',
      { allowed_origins_json: '[https://x' },
      undefined,
      /^Orígenes permitidos no válidos: /,
    ],
    [
      'origins that are not a list of texts',
      { allowed_origins_json: '{"a":1}' },
      undefined,
      /^Orígenes permitidos no válidos: /,
    ],
    [
      'an http: URL off this machine',
      {},
      'http://worker.example',
      'La URL del Worker público debe usar https.',
    ],
    [
      'a URL with credentials',
      {},
      'https://user:pw@worker.example',
      'La URL del Worker público debe usar https.',
    ],
    ['no URL', {}, '', 'La URL del Worker público debe usar https.'],
  ])('%s sends nothing', async (_name, over, url, error) => {
    const result = await publish(over, url ?? stub.url);
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(error);
    expect(stub.requests).toHaveLength(0);
  });

  test('a payload that cannot be computed is reported, not thrown', async () => {
    vi.spyOn(store, 'getBookings').mockRejectedValue(new Error('disk gone'));
    expect(await publish()).toEqual({ ok: false, error: 'Error calculando disponibilidad: disk gone' });
    expect(stub.requests).toHaveLength(0);
  });

  test('no log line holds the key, whatever the outcome', async () => {
    await publish();
    stub.script({ status: 500, body: 'boom' });
    await publish();
    stub.script('close');
    await publish();
    expect(lines.some((l) => l.includes('[WEB:PUBLISH] Sending to'))).toBe(true);
    for (const line of lines) expect(line).not.toContain(KEY);
  });
});

describe('tokens and slugs', () => {
  test('two tokens differ, each 48 lower-case hex digits', () => {
    const a = generatePublicToken();
    const b = generatePublicToken();
    expect(a).toMatch(/^[0-9a-f]{48}$/);
    expect(b).toMatch(/^[0-9a-f]{48}$/);
    expect(a).not.toBe(b);
  });

  test.each([
    ['Ático Premium', 'atico-premium'],
    [' Suite Familiar  ', 'suite-familiar'],
    ['¡¿...!?', ''],
    ['Casa Nº 3 — Vista Mar', 'casa-n-3-vista-mar'],
  ])('slugifyApartment(%j) is %j', (name, slug) => {
    expect(slugifyApartment(name)).toBe(slug);
  });
});

describe('publish from the builder', () => {
  beforeEach(() => {
    setCredentialVault(new CredentialVault(memoryKeyStore()));
    const items = new Map<string, string>();
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => void items.set(k, v),
      removeItem: (k: string) => void items.delete(k),
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  test('without settings it refuses with the toast and sends nothing', async () => {
    const site = new PublicSiteService(() => store);
    expect(await site.publish('prop1')).toBe(false);
    expect(toastError).toHaveBeenCalledWith('Worker URL or Admin Key missing in environment');
    await publicWorkerConfig.setAdminKey(KEY);
    expect(await site.publish('prop1')).toBe(false);
    expect(stub.requests).toHaveLength(0);
  });

  test('with settings it posts the availability only, and reports a failure as a toast', async () => {
    publicWorkerConfig.setUrl(`${stub.url}/`);
    await publicWorkerConfig.setAdminKey(KEY);
    expect(localStorage.getItem('varnelo_public_worker_admin_key')).not.toContain(KEY);
    const site = new PublicSiteService(() => store);
    expect(await site.publish('prop1')).toBe(true);
    expect(stub.publishes()).toHaveLength(1);
    expect(Object.keys(bodyOf())).toEqual([
      'propertyId',
      'propertyPublicToken',
      'allowedOrigins',
      'showPrices',
      'maxRangeDays',
      'payload',
    ]);
    stub.script({ status: 403, body: 'no' });
    expect(await site.publish('prop1')).toBe(false);
    expect(toastError).toHaveBeenCalledWith('Worker error 403: no');
  });
});
