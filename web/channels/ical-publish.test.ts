import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startChannelWorkerStub, type ChannelWorkerStub } from '../../tests/lib/channel-worker-stub.mjs';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import { CHANNEL_WORKER_ADMIN_KEY_KEY, CHANNEL_WORKER_URL_KEY, connectOnlineState } from './config';
import type { ICalLogSink } from './debug-log';
import { ICalChannelAdapter } from './ical-fetch';
import { ICalExporter } from './ical-export';
import { ICalPublisher, MISSING_ADMIN_KEY } from './ical-publish';

const storage = new Map<string, string>();
vi.stubGlobal('localStorage', {
  getItem: (k: string) => storage.get(k) ?? null,
  setItem: (k: string, v: string) => void storage.set(k, String(v)),
  removeItem: (k: string) => void storage.delete(k),
});
const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };

let stub: ChannelWorkerStub;
beforeAll(async () => {
  stub = await startChannelWorkerStub();
});
afterAll(() => stub.close());

let fx: ChannelFixture;
let publisher: ICalPublisher;
beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  storage.clear();
  storage.set(CHANNEL_WORKER_URL_KEY, stub.url);
  storage.set(CHANNEL_WORKER_ADMIN_KEY_KEY, stub.adminKey);
  storage.set('active_project_id', 'p1');
  stub.scriptPublish(null);
  stub.requests.length = 0;
  fx = await channelFixture();
  await fx.store.saveBooking({
    id: 'b1',
    property_id: 'prop1',
    apartment_id: 'apt1',
    check_in: '2026-05-01',
    check_out: '2026-05-04',
    status: 'confirmed',
    guest_name: 'Ana',
  });
  await fx.store.saveBooking({
    id: 'b2',
    property_id: 'prop1',
    apartment_id: 'apt1',
    check_in: '2026-06-01',
    check_out: '2026-06-04',
    status: 'confirmed',
    guest_name: 'Luis',
  });
  publisher = new ICalPublisher({ store: () => fx.store, exporter: new ICalExporter(() => fx.store) });
});
afterEach(() => vi.restoreAllMocks());

const apartment = async (id = 'apt1') => (await fx.store.getAllApartments()).find((a) => a.id === id)!;
const publishes = () => stub.requests.filter((r) => r.path === '/ical/publish' && !r.preflight).length;

describe('publishing an apartment feed', () => {
  it('writes token, URL, time and count, and sends the token back next time', async () => {
    const result = await publisher.publishApartment('apt1');
    const a = await apartment();
    expect(result).toEqual({ success: true, url: a.ical_out_url });
    expect(a.ical_out_url).toBe(`${stub.url}/ical/feeds/${a.ical_export_token}.ics`);
    expect(a.ical_event_count).toBe(2);
    expect(a.ical_last_publish).toBeGreaterThan(Date.now() - 60_000);
    expect(stub.published.get(a.ical_export_token!)).toContain('UID:vn-b1@');
    await fx.store.saveBooking({
      id: 'b3',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-07-01',
      check_out: '2026-07-02',
      status: 'confirmed',
    });
    expect(await publisher.publishApartment('apt1')).toEqual({ success: true, url: a.ical_out_url });
    expect((await apartment()).ical_event_count).toBe(3);
    expect(stub.published.size).toBe(1);
  });

  it('our own published feed, read back as a platform feed, is dropped as our own', async () => {
    await publisher.publishApartment('apt1');
    stub.setFeed('own', stub.published.get((await apartment()).ical_export_token!)!);
    connectOnlineState(() => true);
    const pulled = await new ICalChannelAdapter({ timeoutMs: 20_000, log: quiet }).pullReservations({
      id: 'c',
      apartment_id: 'apt2',
      channel_name: 'AIRBNB',
      ical_url: stub.feedUrl('own'),
    });
    expect(pulled.events).toEqual([]);
  });

  it.each<[string, 'unauthorized' | 'server-error-text' | 'server-error-json' | null, string | null, string]>(
    [
      ['a refused key', null, 'wrong-key-0000000000', 'Unauthorized'],
      ['a JSON error', 'unauthorized', null, 'Unauthorized'],
      ['a text body', 'server-error-text', null, 'Error desconocido'],
      ['JSON without error', 'server-error-json', null, 'Error 500: {"ok":false}'],
    ],
  )('%s fails and leaves the apartment as it was', async (_n, script, key, error) => {
    stub.scriptPublish(script);
    if (key) storage.set(CHANNEL_WORKER_ADMIN_KEY_KEY, key);
    expect(await publisher.publishApartment('apt1')).toEqual({ success: false, error });
    expect((await apartment()).ical_export_token ?? null).toBeNull();
  });

  it('fails for an unknown apartment, and sends nothing without an administrator key', async () => {
    expect(await publisher.publishApartment('nope')).toEqual({
      success: false,
      error: 'Apartment not found',
    });
    storage.delete(CHANNEL_WORKER_ADMIN_KEY_KEY);
    expect(await publisher.publishApartment('apt1')).toEqual({ success: false, error: MISSING_ADMIN_KEY });
    expect(publishes()).toBe(0);
  });

  it('keeps an apartment edit made during a slow answer', async () => {
    const slow = new ICalPublisher({
      store: () => fx.store,
      exporter: new ICalExporter(() => fx.store),
      fetch: async (url, init) => {
        const answer = await fetch(url, init);
        await fx.store.saveApartment({
          ...(await apartment()),
          name: 'Ático Sol renovado',
          color: '#10B981',
        });
        return answer;
      },
    });
    expect((await slow.publishApartment('apt1')).success).toBe(true);
    const a = await apartment();
    expect([a.name, a.color, a.ical_event_count]).toEqual(['Ático Sol renovado', '#10B981', 2]);
    expect(a.ical_out_url).toMatch(/\/ical\/feeds\/.+\.ics$/);
  });

  it('a network failure is answered, never thrown', async () => {
    const down = new ICalPublisher({
      store: () => fx.store,
      exporter: new ICalExporter(() => fx.store),
      workerUrl: () => 'http://127.0.0.1:9',
    });
    const result = await down.publishApartment('apt1');
    expect(result.success).toBe(false);
    expect(console.error).toHaveBeenCalledWith('[iCalExport] Publish failed:', expect.any(String));
  });
});

describe('automatic re-publishing', () => {
  let calls: string[];
  let auto: ICalPublisher;
  let target: EventTarget;
  beforeEach(() => {
    calls = [];
    auto = new ICalPublisher({ store: () => fx.store, adminKey: () => 'key' });
    vi.spyOn(auto, 'publishApartment').mockImplementation(async (id) => {
      calls.push(id);
      return { success: true, url: '' };
    });
    target = new EventTarget();
    auto.listen(target);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => vi.useRealTimers());
  const save = (apartmentId: string) =>
    target.dispatchEvent(new CustomEvent('varnelo:ical-auto-publish', { detail: { apartmentId } }));
  const settle = () => vi.advanceTimersByTimeAsync(0);

  it('does nothing for an apartment never published', async () => {
    save('apt1');
    await settle();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toEqual([]);
  });

  it('merges saves 2 s apart into one publish 5 s after the last; apartments apart', async () => {
    for (const id of ['apt1', 'apt2'])
      await fx.store.saveApartment({ ...(await apartment(id)), ical_export_token: `tok-${id}` });
    save('apt1');
    await settle();
    await vi.advanceTimersByTimeAsync(2_000);
    save('apt1');
    save('apt2');
    await settle();
    await vi.advanceTimersByTimeAsync(2_000);
    save('apt1');
    await settle();
    await vi.advanceTimersByTimeAsync(4_999);
    expect(calls).toEqual(['apt2']);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(['apt2', 'apt1']);
    expect(auto._debounceTimers.size).toBe(0);
  });

  it('does nothing without an administrator key', async () => {
    await fx.store.saveApartment({ ...(await apartment()), ical_export_token: 'tok' });
    const keyless = new ICalPublisher({ store: () => fx.store, adminKey: () => '' });
    const spy = vi.spyOn(keyless, 'publishApartment');
    await keyless.triggerAutoPublish('apt1');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(spy).not.toHaveBeenCalled();
  });
});
