import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import {
  loadSnapshot,
  NO_SERVICE,
  pricingInputError,
  resolveSlug,
  snapshotBasePrice,
  stayRuleSummary,
} from './inspector';

const stores: SQLiteStore[] = [];
afterEach(async () => {
  while (stores.length) await stores.pop()!.close();
});

/** One property with two units: apt_a in prop_a, apt_lost without a property. */
async function business(): Promise<SQLiteStore> {
  const store = await openStore();
  stores.push(store);
  await store.saveProperty({ id: 'prop_a', name: 'Casa A', phone: '+34 600', currency: 'EUR' });
  await store.saveApartment({ id: 'apt_a', property_id: 'prop_a', name: 'Uno', publicBasePrice: 95 });
  await store.executeWithParams(
    "INSERT INTO apartments (id, name, property_id) VALUES ('apt_lost', 'Sin casa', '')",
  );
  return store;
}

async function site(
  store: SQLiteStore,
  id: string,
  subdomain: string,
  published: boolean,
  updatedAt: number,
) {
  await store.saveWebsite({
    id,
    name: id,
    subdomain,
    property_id: 'prop_a',
    is_published: published,
    updated_at: updatedAt,
    created_at: 1,
  } as Parameters<SQLiteStore['saveWebsite']>[0]);
}

describe('pricing input', () => {
  it.each([
    ['', '2025-01-01', '2025-01-05', 'Falta apartmentId'],
    ['apt_a', '2025-1-01', '2025-01-05', 'from/to deben ser YYYY-MM-DD'],
    ['apt_a', '2025-01-01', '2025-01-5', 'from/to deben ser YYYY-MM-DD'],
    ['apt_a', '2025-01-05', '2025-01-05', 'to debe ser > from (to es exclusivo)'],
    ['apt_a', '2025-01-06', '2025-01-05', 'to debe ser > from (to es exclusivo)'],
    ['apt_a', '2025-01-01', '2025-01-05', null],
  ])('apartment %j from %s to %s → %s', (apt, from, to, error) => {
    expect(pricingInputError(apt, from, to)).toBe(error);
  });

  it('names the worst short-stay mode and the largest minimum', () => {
    const rules = [
      { minNights: 2, shortStayMode: 'ALLOWED' as const },
      { minNights: 5, shortStayMode: 'NOT_ALLOWED' as const },
      { shortStayMode: 'WITH_SURCHARGE' as const },
    ];
    expect(stayRuleSummary(rules)).toBe(
      'minNightsEffective (max in range): 5 · shortStayPolicy (worst): NOT_ALLOWED',
    );
    expect(stayRuleSummary([{ minNights: 1, shortStayMode: 'ALLOWED' }])).toMatch(/\(worst\): ALLOWED$/);
    expect(stayRuleSummary([])).toBe('minNightsEffective (max in range): 0 · shortStayPolicy (worst): n/a');
  });
});

describe('slug of an apartment', () => {
  it('is the published site even when an unpublished one is newer, else the newest of any', async () => {
    const store = await business();
    await site(store, 'w_pub', 'casa-publicada', true, 1000);
    await site(store, 'w_draft', 'casa-borrador', false, 5000);
    expect(await resolveSlug(store, 'apt_a')).toEqual({ slug: 'casa-publicada', propertyId: 'prop_a' });
    await store.executeWithParams("UPDATE web_sites SET is_published = 0 WHERE id = 'w_pub'");
    expect((await resolveSlug(store, 'apt_a')).slug).toBe('casa-borrador');
    expect(await resolveSlug(store, 'apt_lost')).toEqual({ slug: null, propertyId: null });
  });
});

describe('public snapshot', () => {
  let server: Server;
  let base: string;
  const seen: Array<{ url: string; headers: IncomingHttpHeaders }> = [];
  beforeAll(async () => {
    server = createServer((req, res) => {
      seen.push({ url: req.url ?? '', headers: req.headers });
      const slug = new URL(req.url ?? '/', 'http://x').searchParams.get('slug');
      if (slug === 'missing') {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('no such site');
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ version: 7, slug, apartments: [{ id: 'apt_a', publicBasePrice: 120 }] }));
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));

  it('reads the remote answer for the encoded slug, sending no credentials', async () => {
    const store = await business();
    await site(store, 'w1', 'casa a&b', true, 1);
    seen.length = 0;
    const out = await loadSnapshot(store, 'apt_a', '', { baseUrl: base });
    expect(out.error).toBeNull();
    expect(out.usedSlug).toBe('casa a&b');
    expect(out.snapshot).toMatchObject({ version: 7, slug: 'casa a&b' });
    expect(seen[0].url).toBe('/public/site-config/snapshot?slug=casa%20a%26b');
    expect(seen[0].headers).not.toHaveProperty('authorization');
    expect(seen[0].headers).not.toHaveProperty('cookie');
    expect(snapshotBasePrice(out.snapshot, 'apt_a')).toBe('120');
  });

  it('falls back to the local preview on a refused status, showing the answer as text', async () => {
    const store = await business();
    const out = await loadSnapshot(store, 'apt_a', 'missing', { baseUrl: base });
    expect(out.error).toBe('HTTP 404 cargando snapshot: no such site');
    const preview = out.snapshot as Record<string, unknown>;
    expect(Object.keys(preview)).toEqual(['_meta', 'version', 'slug', 'site', 'apartments', 'availability']);
    expect(preview._meta).toMatchObject({ source: 'local_preview' });
    expect(preview.slug).toBe('missing');
    expect(preview.site).toMatchObject({
      id: 'prop_a',
      name: 'Casa A',
      contact: { phone: '+34 600', email: null },
    });
    expect(preview.availability).toEqual({
      enabled: false,
      propertyId: 'prop_a',
      urlTemplate: `${base}/public/availability?propertyId=prop_a&from=YYYY-MM-DD&to=YYYY-MM-DD`,
    });
    expect(snapshotBasePrice(preview, 'apt_a')).toBe('95');
  });

  it('falls back to the local preview when the service cannot be reached', async () => {
    const store = await business();
    const closed = createServer();
    await new Promise<void>((r) => closed.listen(0, '127.0.0.1', r));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((r) => closed.close(() => r()));
    const out = await loadSnapshot(store, 'apt_a', 'casa', { baseUrl: `http://127.0.0.1:${port}` });
    expect(out.error).toBeTruthy();
    expect((out.snapshot as { _meta: { source: string } })._meta.source).toBe('local_preview');
  });

  it('without a configured service asks nothing of this origin and shows the local preview', async () => {
    const store = await business();
    await site(store, 'w1', 'casa', true, 1);
    const out = await loadSnapshot(store, 'apt_a', '', {
      baseUrl: '',
      fetch: () => Promise.reject(new Error('fetched')),
    });
    expect(out.error).toBe(NO_SERVICE);
    expect((out.snapshot as { slug: string; _meta: { source: string } })._meta.source).toBe('local_preview');
    expect((out.snapshot as { slug: string }).slug).toBe('casa');
  });

  it('without a site shows the error and the local preview; without a property, the error alone', async () => {
    const store = await business();
    const noSite = await loadSnapshot(store, 'apt_a', '', { baseUrl: base });
    expect(noSite.error).toBe(
      'No se pudo resolver slug desde apartmentId (no hay web_sites para la propiedad).',
    );
    expect((noSite.snapshot as { slug: unknown; _meta: { source: string } })._meta.source).toBe(
      'local_preview',
    );
    expect((noSite.snapshot as { slug: unknown }).slug).toBeNull();

    const noProperty = await loadSnapshot(store, 'apt_lost', '', { baseUrl: base });
    expect(noProperty.error).toBe(noSite.error);
    expect(noProperty.snapshot).toBeNull();
    expect(snapshotBasePrice(noProperty.snapshot, 'apt_lost')).toBe('n/a');

    const noApartment = await loadSnapshot(store, '', '', { baseUrl: base });
    expect(noApartment.error).toBe('Falta apartmentId (se usa para resolver el slug)');
  });
});
