import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startChannelWorkerStub, type ChannelWorkerStub } from '../../tests/lib/channel-worker-stub.mjs';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import { CHANNEL_WORKER_URL_KEY, connectOnlineState } from './config';
import { ChannelPullError, ICalChannelAdapter, type ChannelAdapter } from './ical-fetch';
import type { ICalLogSink } from './debug-log';
import type { ChannelProjectPort } from './ports';
import type { ChannelConnection } from './store';
import { connectionStatus } from './page-model';
import { SyncEngine } from './sync-engine';
import { isBlockOrProvisional } from '../store';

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

interface FeedEvent {
  uid: string;
  start: string;
  end: string;
  summary?: string;
  status?: 'CONFIRMED' | 'CANCELLED';
}
const compact = (d: string) => d.replace(/-/g, '');
function ics(events: FeedEvent[]): string {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Test//Feed//EN'];
  for (const e of events)
    lines.push(
      'BEGIN:VEVENT',
      `UID:${e.uid}`,
      `DTSTART;VALUE=DATE:${compact(e.start)}`,
      `DTEND;VALUE=DATE:${compact(e.end)}`,
      `SUMMARY:${e.summary ?? 'Ana García'}`,
      `STATUS:${e.status ?? 'CONFIRMED'}`,
      'END:VEVENT',
    );
  lines.push('END:VCALENDAR');
  return lines.join('\r\n') + '\r\n';
}

let fx: ChannelFixture;
let online = true;
let mode = 'real';
let pulled: string[] = [];
let engine: SyncEngine;
const real = new ICalChannelAdapter({ timeoutMs: 10_000, log: quiet });
let adapter: ChannelAdapter = real;

beforeEach(async () => {
  vi.restoreAllMocks();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  storage.clear();
  storage.set(CHANNEL_WORKER_URL_KEY, stub.url);
  connectOnlineState(() => true);
  stub.script('f1', null);
  online = true;
  mode = 'real';
  pulled = [];
  adapter = real;
  fx = await channelFixture();
  const port: ChannelProjectPort = {
    store: () => fx.store,
    isProjectLoaded: () => true,
    currentMode: () => mode,
    saveProject: async () => {},
  };
  engine = new SyncEngine({
    project: () => port,
    online: () => online,
    log: quiet,
    adapterFor: () =>
      ({
        ...real,
        pullReservations: (c: ChannelConnection) => {
          pulled.push(c.id);
          return adapter.pullReservations(c);
        },
      }) as unknown as ChannelAdapter,
  });
});

const feedConnection = (id: string, feed: string, extra: Partial<ChannelConnection> = {}) =>
  fx.connection(id, 'AIRBNB', { ical_url: stub.feedUrl(feed), alias: `Feed ${id}`, ...extra });
const connectionRow = async (id: string) =>
  (await fx.store.getChannelConnections()).find((c) => c.id === id)!;
const movement = (uid: string) => fx.store.getMovementByKey(`ical-${uid}`);
const ledgerAndEvents = async () => ({
  events: await fx.store.query('SELECT * FROM calendar_events ORDER BY id'),
  movements: await fx.store.query('SELECT * FROM accounting_movements ORDER BY id'),
});

describe('an apartment run', () => {
  it('skips by the table of statuses', async () => {
    const now = Date.now();
    const rows: [string, Partial<ChannelConnection>, boolean, boolean][] = [
      ['disabled', { enabled: false }, false, false],
      ['token', { last_status: 'TOKEN_CADUCADO' }, true, false],
      ['invalid', { last_status: 'INVALID_TOKEN' }, true, false],
      ['blocked59', { last_status: 'BLOCKED', last_sync: now - 59 * 60_000 }, true, false],
      ['blocked61', { last_status: 'BLOCKED', last_sync: now - 61 * 60_000 }, true, true],
      ['ok', { last_status: 'OK' }, true, true],
    ];
    for (const [id, extra] of rows) await fx.connection(id, 'AIRBNB', { ical_url: `mock://${id}`, ...extra });
    await engine.syncApartment('apt1');
    expect(pulled.sort()).toEqual(
      rows
        .filter((r) => r[2])
        .map((r) => r[0])
        .sort(),
    );
    pulled = [];
    for (const [id, extra] of rows) await fx.connection(id, 'AIRBNB', { ical_url: `mock://${id}`, ...extra });
    const result = await engine.syncApartment('apt1', { isAutomated: true });
    expect(pulled.sort()).toEqual(
      rows
        .filter((r) => r[3])
        .map((r) => r[0])
        .sort(),
    );
    expect(result).toEqual({ processed: 2, conflicts: 0, errors: [] });
  });

  it.each<[string, Error, string]>([
    [
      'fatal mark',
      new ChannelPullError('Dominio no permitido en el Proxy: evil.test.', true),
      'TOKEN_CADUCADO',
    ],
    [
      'booking token',
      new ChannelPullError('Token de Booking inválido o caducado. Por favor, pega un nuevo enlace.'),
      'TOKEN_CADUCADO',
    ],
    ['offline', new ChannelPullError('Offline'), 'OFFLINE'],
    ['anything else', new Error('HTTP 500: upstream exploded while reading the calendar body'), 'ERROR'],
  ])('maps a failure (%s) onto the connection', async (_n, error, status) => {
    await fx.connection('c1', 'AIRBNB', { alias: 'Principal' });
    await fx.connection('c2', 'AIRBNB', { ical_url: 'mock://fine' });
    adapter = {
      ...real,
      pullReservations: (c: ChannelConnection) =>
        c.id === 'c1' ? Promise.reject(error) : real.pullReservations(c),
    } as ChannelAdapter;
    const result = await engine.syncApartment('apt1');
    expect(result).toEqual({ processed: 1, conflicts: 0, errors: [`Principal: ${error.message}`] });
    const row = await connectionRow('c1');
    expect([row.last_status, row.sync_log]).toEqual([status, `ERROR: ${error.message.slice(0, 50)}.`]);
    expect(row.last_sync).toBeGreaterThan(0);
  });

  it.each([
    ['demo', () => (mode = 'demo'), { processed: 0, conflicts: 0, errors: [] }],
    [
      'offline',
      () => (online = false),
      { processed: 0, conflicts: 0, errors: ['Modo Offline: No se puede sincronizar.'] },
    ],
  ])('a %s run changes nothing', async (_n, set, expected) => {
    await fx.connection('c1', 'AIRBNB', { ical_url: 'mock://x' });
    await fx.event('c1', 'u1', { start: '2026-05-01', end: '2026-05-03', summary: 'Ana' });
    set();
    expect(await engine.syncApartment('apt1')).toEqual(expected);
    expect(pulled).toEqual([]);
    expect(await fx.bookings()).toHaveLength(0);
    expect((await connectionRow('c1')).last_status).toBe('PENDING');
  });

  it('cancels what leaves the feed: cached row, stay movement and booking', async () => {
    stub.setFeed(
      'f1',
      ics([
        { uid: 'a@p', start: '2026-05-01', end: '2026-05-03' },
        { uid: 'b@p', start: '2026-06-01', end: '2026-06-04', summary: 'Luis', status: 'CANCELLED' },
        { uid: 'c@p', start: '2026-07-01', end: '2026-07-04', summary: 'Eva' },
      ]),
    );
    await feedConnection('c1', 'f1');
    expect((await engine.syncApartment('apt1')).errors).toEqual([]);
    expect((await movement('b@p'))?.event_state).toBe('provisional');
    expect(await movement('a@p')).toMatchObject({
      event_state: 'confirmed',
      amount_gross: 0,
      accounting_bucket: 'A',
      category: 'Alojamiento',
      platform: 'AIRBNB',
      concept: 'Ana García',
      check_out: '2026-05-03',
    });
    expect((await fx.bookings()).map((b) => [b.external_ref, b.status])).toEqual([
      ['a@p', 'confirmed'],
      ['c@p', 'confirmed'],
    ]);
    await fx.store.saveMovement({
      ...(await movement('c@p'))!,
      accounting_bucket: 'B',
      event_state: 'provisional',
    });
    stub.setFeed('f1', ics([{ uid: 'a@p', start: '2026-05-01', end: '2026-05-03' }]));
    await engine.syncApartment('apt1');
    const rows = await fx.store.getCalendarEvents('c1');
    expect(rows.find((e) => e.external_uid === 'c@p')!.status).toBe('cancelled');
    expect(await movement('c@p')).toMatchObject({ event_state: 'confirmed', accounting_bucket: 'A' });
    expect((await fx.bookings()).map((b) => [b.external_ref, b.status])).toEqual([
      ['a@p', 'confirmed'],
      ['c@p', 'cancelled'],
    ]);
  });

  it('an event that leaves the feed before its booking was made is cancelled with its raw lines kept', async () => {
    stub.setFeed(
      'f1',
      ics([
        { uid: 'a@p', start: '2026-05-01', end: '2026-05-03' },
        { uid: 'c@p', start: '2026-07-01', end: '2026-07-04', summary: 'Eva' },
      ]),
    );
    await feedConnection('c1', 'f1');
    const stop = new AbortController();
    const stopped = await engine.syncApartment('apt1', {
      signal: stop.signal,
      onProgress: (p) => p.phase === 'reconcile' && stop.abort(),
    });
    expect(stopped.errors).toEqual(['Sincronización detenida.']);
    const cached = (await fx.store.getCalendarEvents('c1')).find((e) => e.external_uid === 'c@p')!;
    expect(cached.raw_data).toContain('UID:c@p');
    stub.setFeed('f1', ics([{ uid: 'a@p', start: '2026-05-01', end: '2026-05-03' }]));
    expect((await engine.syncApartment('apt1')).errors).toEqual([]);
    const gone = (await fx.store.getCalendarEvents('c1')).find((e) => e.external_uid === 'c@p')!;
    expect({ ...gone, updated_at: 0 }).toEqual({ ...cached, status: 'cancelled', updated_at: 0 });
  });

  it('an unchanged feed (304, same hash) and a mock feed write nothing but the connection row', async () => {
    stub.setFeed('f1', ics([{ uid: 'a@p', start: '2026-05-01', end: '2026-05-03' }]));
    await feedConnection('c1', 'f1');
    await engine.syncApartment('apt1');
    const before = await ledgerAndEvents();
    const save = vi.spyOn(fx.store, 'saveCalendarEvent');
    const saveMovement = vi.spyOn(fx.store, 'saveMovement');
    await engine.ingestConnection(await connectionRow('c1'));
    expect((await connectionRow('c1')).sync_log).toMatch(/^Sin cambios \(304/);
    await fx.store.saveChannelConnection({ ...(await connectionRow('c1')), http_etag: null });
    await engine.ingestConnection(await connectionRow('c1'));
    expect((await connectionRow('c1')).sync_log).toMatch(/^Sin cambios \(Hash Local/);
    await fx.connection('m', 'AIRBNB', { ical_url: 'mock://m' });
    await engine.ingestConnection(await connectionRow('m'));
    expect((await connectionRow('m')).sync_log).toBe('Simulación completada (Mock)');
    expect(save).not.toHaveBeenCalled();
    expect(saveMovement).not.toHaveBeenCalled();
    expect(await ledgerAndEvents()).toEqual(before);
  });

  it('a UID listed twice leaves one cached row and one movement', async () => {
    stub.setFeed(
      'f1',
      ics([
        { uid: 'twice@p', start: '2026-05-01', end: '2026-05-03' },
        { uid: 'twice@p', start: '2026-05-01', end: '2026-05-04' },
      ]),
    );
    await feedConnection('c1', 'f1');
    await engine.syncApartment('apt1');
    expect((await fx.store.getCalendarEvents('c1')).filter((e) => e.external_uid === 'twice@p')).toHaveLength(
      1,
    );
    expect(
      (
        await fx.store.query(
          "SELECT COUNT(*) n FROM accounting_movements WHERE movement_key = 'ical-twice@p'",
        )
      )[0]!.n,
    ).toBe(1);
    expect(await fx.bookings()).toHaveLength(1);
  });

  it('a cut-off body cancels nothing', async () => {
    stub.setFeed(
      'f1',
      ics([
        { uid: 'a@p', start: '2026-05-01', end: '2026-05-03' },
        { uid: 'b@p', start: '2026-06-01', end: '2026-06-03' },
      ]),
    );
    await feedConnection('c1', 'f1');
    await engine.syncApartment('apt1');
    const whole = ics([{ uid: 'a@p', start: '2026-05-01', end: '2026-05-03' }]);
    stub.setFeed('f1', whole.slice(0, whole.indexOf('END:VEVENT')));
    const result = await engine.syncApartment('apt1');
    expect(result.errors).toHaveLength(1);
    expect((await fx.store.getCalendarEvents('c1')).map((e) => e.status)).toEqual(['confirmed', 'confirmed']);
    expect((await fx.bookings()).map((b) => b.status)).toEqual(['confirmed', 'confirmed']);
  });
});

describe('run faults', () => {
  it('a store failure while writing events keeps the old hash, so the next run writes them', async () => {
    stub.setFeed(
      'f1',
      ics([
        { uid: 'a@p', start: '2026-05-01', end: '2026-05-03' },
        { uid: 'b@p', start: '2026-06-01', end: '2026-06-03' },
      ]),
    );
    await feedConnection('c1', 'f1');
    const realSave = fx.store.saveCalendarEvents.bind(fx.store);
    let failures = 1;
    vi.spyOn(fx.store, 'saveCalendarEvents').mockImplementation(async (events) => {
      if (events.some((e) => e.external_uid === 'b@p') && failures-- > 0) throw new Error('disk I/O error');
      return realSave(events);
    });
    const first = await engine.syncApartment('apt1');
    expect(first.errors).toEqual(['Feed c1: disk I/O error']);
    const row = await connectionRow('c1');
    expect([row.last_status, row.content_hash, row.http_etag]).toEqual(['ERROR', null, null]);
    const second = await engine.syncApartment('apt1');
    expect(second.errors).toEqual([]);
    expect((await fx.store.getCalendarEvents('c1')).map((e) => e.external_uid).sort()).toEqual([
      'a@p',
      'b@p',
    ]);
    expect((await connectionRow('c1')).content_hash).toMatch(/^[0-9a-f]{64}$/);
    expect(await fx.bookings()).toHaveLength(2);
  });

  it('a booking that cannot be saved leaves the feed incomplete, and the next run brings it in', async () => {
    stub.setFeed(
      'f1',
      ics([
        { uid: 'a@p', start: '2026-05-01', end: '2026-05-03' },
        { uid: 'b@p', start: '2026-06-01', end: '2026-06-03', summary: 'Luis Pérez' },
      ]),
    );
    await feedConnection('c1', 'f1');
    const realSave = fx.store.saveBookings.bind(fx.store);
    const failing = vi.spyOn(fx.store, 'saveBookings').mockImplementation(async (list) => {
      const saved = await realSave(list.filter((b) => b.external_ref !== 'b@p'));
      return list.map((b) =>
        b.external_ref === 'b@p' ? { error: new Error('constraint failed') } : saved.shift()!,
      );
    });
    const first = await engine.syncApartment('apt1');
    expect(first.errors).toEqual([
      '1 evento no se pudo conciliar; se reintentará en la próxima sincronización.',
    ]);
    const row = await connectionRow('c1');
    expect(connectionStatus(row).label).toBe('Sincronización incompleta');
    expect(row.sync_log).toBe(first.errors[0]);
    // the validators of the last whole sync (none): the next run reads the feed again
    expect([row.content_hash, row.http_etag]).toEqual([null, null]);
    expect((await fx.bookings()).map((b) => b.external_ref)).toEqual(['a@p']);
    failing.mockRestore();
    expect((await engine.syncApartment('apt1')).errors).toEqual([]);
    expect((await fx.bookings()).map((b) => b.external_ref).sort()).toEqual(['a@p', 'b@p']);
    expect(connectionStatus(await connectionRow('c1')).label).toBe('Sincronizado');
  });

  it('two runs of one apartment at once make no duplicate and neither rejects', async () => {
    await fx.connection('m', 'AIRBNB', { ical_url: 'mock://m' });
    await fx.event('m', 'a@p', { start: '2026-05-01', end: '2026-05-03', summary: 'Ana' });
    await fx.event('m', 'b@p', { start: '2026-06-01', end: '2026-06-03', summary: 'Luis' });
    const runs = [engine.syncApartment('apt1'), engine.syncApartment('apt1', { isAutomated: true })];
    const [a, b] = await Promise.all(runs);
    expect([a.errors, b.errors]).toEqual([[], []]);
    expect((await fx.bookings()).map((x) => x.external_ref)).toEqual(['a@p', 'b@p']);
  });
});

describe('removing a connection', () => {
  it('takes its events and bookings and keeps the rest', async () => {
    stub.setFeed('f1', ics([{ uid: 'a@p', start: '2026-05-01', end: '2026-05-03' }]));
    stub.setFeed('f2', ics([{ uid: 'z@q', start: '2026-08-01', end: '2026-08-03', summary: 'Zoe' }]));
    await feedConnection('c1', 'f1');
    await feedConnection('c2', 'f2');
    await fx.store.saveBooking({
      id: 'local',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-09-01',
      check_out: '2026-09-03',
      status: 'confirmed',
      guest_name: 'Pedro',
    });
    await engine.syncApartment('apt1');
    const movementsBefore = await fx.store.query('SELECT id FROM accounting_movements ORDER BY id');
    const save = vi.fn(async () => {});
    engine = new SyncEngine({
      project: () => ({
        store: () => fx.store,
        isProjectLoaded: () => true,
        currentMode: () => 'real',
        saveProject: save,
      }),
      log: quiet,
    });
    await engine.deleteConnection('nope');
    expect(await fx.bookings()).toHaveLength(3);
    expect(save).not.toHaveBeenCalled();
    await engine.deleteConnection('c1');
    expect((await fx.store.getChannelConnections()).map((c) => c.id)).toEqual(['c2']);
    expect(await fx.store.getCalendarEvents('c1')).toEqual([]);
    expect((await fx.bookings()).map((b) => b.external_ref ?? b.id)).toEqual(['z@q', 'local']);
    expect(await fx.store.query('SELECT id FROM accounting_movements ORDER BY id')).toEqual(movementsBefore);
    expect(save).toHaveBeenCalledOnce();
  });
});

describe('feeds as the platforms write them, and feeds too large to read', () => {
  /** A feed line folded at 75 octets, as the standard asks of long lines. */
  const folded = (line: string) => line.match(/.{1,74}/g)!.join('\r\n ');
  const oneEvent = (extra: string[]) =>
    [
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'BEGIN:VEVENT',
      'UID:long-1',
      'DTSTART;VALUE=DATE:20260501',
      'DTEND;VALUE=DATE:20260504',
      'SUMMARY:Ana García',
      ...extra,
      'END:VEVENT',
      'END:VCALENDAR',
    ].join('\r\n') + '\r\n';

  it.each<[string, () => string, string]>([
    [
      'a description line over 1 MB',
      () => oneEvent([folded(`DESCRIPTION:${'Llegada tarde. '.repeat(80_000)}`)]),
      'ERROR: Calendario rechazado: una línea supera 1 MB.',
    ],
    [
      'more than 50,000 events',
      () =>
        ics(
          Array.from({ length: 50_001 }, (_, i) => ({
            uid: `u${i}`,
            start: '2026-05-01',
            end: '2026-05-02',
          })),
        ),
      'ERROR: Calendario rechazado: más de 50.000 eventos.',
    ],
    [
      'a feed over 20 MB',
      () => oneEvent(Array.from({ length: 300_000 }, (_, i) => `X-PAD-${i}:${'x'.repeat(64)}`)),
      'ERROR: Calendario rechazado: supera 20 MB.',
    ],
  ])('refuses %s with a Spanish sync log, keeping what was cached', async (_n, body, log) => {
    await feedConnection('f1', 'f1');
    stub.setFeed('f1', ics([{ uid: 'kept', start: '2026-04-01', end: '2026-04-03' }]));
    await engine.syncApartment('apt1');
    stub.setFeed('f1', body());
    stub.requests.length = 0;
    const result = await engine.syncApartment('apt1');
    expect(result.errors).toEqual([`Feed f1: ${log.slice('ERROR: '.length, -1)}`]);
    const row = await connectionRow('f1');
    expect([row.last_status, row.sync_log]).toEqual(['ERROR', log]);
    // Refused whole: no direct second try, and the booking read before stays.
    expect(stub.requests.filter((r) => r.path === '/feeds/f1')).toHaveLength(1);
    expect((await fx.bookings()).map((b) => [b.external_ref, b.status])).toEqual([['kept', 'confirmed']]);
  });

  it('keeps the first 4 KB of a long description on the booking and its movement', async () => {
    const description = `Total 450 EUR. ${'Peticiones: cuna y llegada tarde — ñ. '.repeat(20_000)}`;
    await feedConnection('f1', 'f1');
    stub.setFeed('f1', oneEvent([folded(`DESCRIPTION:${description}`)]));
    await engine.syncApartment('apt1');
    const [booking] = await fx.bookings();
    expect(new TextEncoder().encode(booking!.raw_description!).length).toBeLessThanOrEqual(4096);
    expect(description.startsWith(booking!.raw_description!)).toBe(true);
    expect(booking!.raw_description!.length).toBeGreaterThan(3000);
    expect(booking!.total_price).toBe(450);
    const stored = await fx.store.query('SELECT raw_description FROM accounting_movements');
    for (const m of stored) expect(String(m.raw_description ?? '').length).toBeLessThanOrEqual(4096);
  });

  it('reads the block summaries the platforms write as blocks, and a week-long DURATION as seven nights', async () => {
    const feed = [
      'BEGIN:VCALENDAR',
      ...[
        ['b1', '20260501', 'DTEND;VALUE=DATE:20260503', 'Airbnb (Not available)'],
        ['b2', '20260510', 'DTEND;VALUE=DATE:20260512', 'CLOSED - Not available'],
        ['b3', '20260520', 'DURATION:P1W', 'Bloqueado'],
        ['r1', '20260601', 'DURATION:P1W', 'Reserved'],
        ['r2', '20260701', 'DURATION:PT1W', 'Marta Gil'],
      ].flatMap(([uid, start, end, summary]) => [
        'BEGIN:VEVENT',
        `UID:${uid}`,
        `DTSTART;VALUE=DATE:${start}`,
        end!,
        `SUMMARY:${summary}`,
        'END:VEVENT',
      ]),
      'END:VCALENDAR',
    ].join('\r\n');
    await feedConnection('f1', 'f1');
    stub.setFeed('f1', feed);
    await engine.syncApartment('apt1');
    const rows = (await fx.bookings()).map((b) => [
      b.external_ref,
      b.check_in,
      b.check_out,
      b.status,
      b.event_kind,
      b.guest_name ?? null,
      isBlockOrProvisional(b),
    ]);
    expect(rows).toEqual([
      ['b1', '2026-05-01', '2026-05-03', 'blocked', 'BLOCK', null, true],
      ['b2', '2026-05-10', '2026-05-12', 'blocked', 'BLOCK', null, true],
      ['b3', '2026-05-20', '2026-05-27', 'blocked', 'BLOCK', null, true],
      ['r1', '2026-06-01', '2026-06-08', 'confirmed', 'BOOKING', 'Reserved', false],
      ['r2', '2026-07-01', '2026-07-08', 'confirmed', 'BOOKING', 'Marta Gil', false],
    ]);
  });
});

describe('a long sync', () => {
  const season = (n: number, from = 0) =>
    Array.from({ length: n }, (_, i) => {
      const d = new Date(Date.UTC(2026, 0, 1 + (from + i) * 2)).toISOString().slice(0, 10);
      const e = new Date(Date.UTC(2026, 0, 3 + (from + i) * 2)).toISOString().slice(0, 10);
      return { uid: `s${String(from + i)}@p`, start: d, end: e, summary: `Guest ${String(i)}` };
    });

  it('reports the events read and stored, then the reconciliation', async () => {
    stub.setFeed('f1', ics(season(600)));
    await feedConnection('c1', 'f1');
    const seen: string[] = [];
    const result = await engine.syncApartment('apt1', {
      onProgress: (p) => seen.push(`${p.phase} ${String(p.read)} ${String(p.stored)}`),
    });
    expect(result.errors).toEqual([]);
    expect(seen[0]).toBe('ingest 600 0');
    expect(seen).toContain('ingest 600 250');
    expect(seen.at(-1)).toBe('reconcile 600 600');
    expect(await fx.bookings()).toHaveLength(600);
  });

  // A stop in each phase: the pull, the storing of the events, the reading of the apartment,
  // the bookings being brought in step, and a reconciliation cut by a failing read.
  const stops: [string, (stop: AbortController) => void][] = [
    [
      'while the feed is pulled',
      (stop) => {
        adapter = { pullReservations: () => new Promise(() => stop.abort()) } as unknown as ChannelAdapter;
      },
    ],
    ['while the events are stored', () => {}],
    [
      'while the apartment is read',
      (stop) => {
        const read = fx.store.getApartmentBookings.bind(fx.store);
        vi.spyOn(fx.store, 'getApartmentBookings').mockImplementation(async (id) => {
          stop.abort();
          return read(id);
        });
      },
    ],
    [
      'while the bookings are saved',
      (stop) => {
        const save = fx.store.saveBookings.bind(fx.store);
        vi.spyOn(fx.store, 'saveBookings').mockImplementation(async (list) => {
          stop.abort();
          return save(list);
        });
      },
    ],
    [
      'by a store failure while reconciling',
      () => {
        vi.spyOn(fx.store, 'getApartmentBookings').mockRejectedValueOnce(new Error('disk I/O error'));
      },
    ],
  ];

  it.each(stops)(
    'stopped %s: the card says incomplete and the next sync completes it',
    async (phase, arm) => {
      stub.setFeed('f1', ics(season(3)));
      await feedConnection('c1', 'f1');
      await engine.syncApartment('apt1');
      const before = await connectionRow('c1');
      expect(connectionStatus(before).label).toBe('Sincronizado');
      stub.setFeed('f1', ics([...season(3), ...season(600, 3)]));
      const stop = new AbortController();
      arm(stop);
      const run = engine.syncApartment('apt1', {
        signal: stop.signal,
        onProgress: (p) => {
          if (phase === 'while the events are stored' && p.stored >= 250) stop.abort();
        },
      });
      if (phase.startsWith('by a store failure')) await expect(run).rejects.toThrow('disk I/O error');
      else expect((await run).errors).toEqual(['Sincronización detenida.']);
      const row = await connectionRow('c1');
      expect(connectionStatus(row).label).toBe('Sincronización incompleta');
      // the feed's validators are those of the last whole sync: the next one reads it again
      expect([row.content_hash, row.http_etag]).toEqual([before.content_hash, before.http_etag]);
      if (!phase.startsWith('by a store failure')) expect(row.sync_log).toBe('Sincronización detenida.');
      expect((await fx.bookings()).length).toBeLessThan(603);
      vi.restoreAllMocks();
      adapter = real;
      expect((await engine.syncApartment('apt1')).errors).toEqual([]);
      expect(await fx.bookings()).toHaveLength(603);
      expect(new Set((await fx.bookings()).map((b) => b.external_ref)).size).toBe(603);
      const after = await connectionRow('c1');
      expect(connectionStatus(after).label).toBe('Sincronizado');
      expect(after.content_hash).toMatch(/^[0-9a-f]{64}$/);
      expect(after.content_hash).not.toBe(before.content_hash);
    },
  );
});
