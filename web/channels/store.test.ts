import { describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { bytesFromSql, openStore } from '../store/test-helpers';
import { effectivePriority, getChannelPriority } from './priority';
import type { CalendarEvent, ChannelConnection } from './store';

const EVENT_COLUMNS =
  'id, connection_id, external_uid, property_id, apartment_id, start_date, end_date, status, summary, description, booking_id, event_kind, event_state, project_id';

describe('the calendar event that mirrors a booking', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      'a manual booking',
      {
        id: 'b1',
        property_id: 'prop',
        apartment_id: 'a1',
        check_in: '2026-03-01',
        check_out: '2026-03-04',
        status: 'confirmed',
        guest_name: 'Ana',
        payment_notes: 'Llega tarde',
        created_at: 7,
      },
      {
        id: 'evt_b1',
        connection_id: 'manual',
        external_uid: 'b1',
        property_id: 'prop',
        apartment_id: 'a1',
        start_date: '2026-03-01',
        end_date: '2026-03-04',
        status: 'confirmed',
        summary: 'Ana',
        description: 'Llega tarde',
        booking_id: 'b1',
        event_kind: 'BOOKING',
        event_state: 'confirmed',
        project_id: 'p1',
      },
    ],
    [
      'a feed booking',
      {
        id: 'b2',
        linked_event_id: 'ev9',
        connection_id: 'c1',
        ical_uid: 'uid9',
        external_ref: 'ref9',
        status: 'pending',
        summary: 'Reserved',
        total_price: 0,
        project_id: 'p7',
      },
      {
        id: 'ev9',
        connection_id: 'c1',
        external_uid: 'uid9',
        status: 'pending',
        summary: 'Reserved',
        description: null,
        event_kind: 'BLOCK',
        event_state: 'provisional',
        project_id: 'p7',
      },
    ],
    [
      'a bare row',
      { id: 'b3', external_ref: 'ref3', total_price: 120, event_kind: 'BOOKING' },
      {
        id: 'evt_b3',
        external_uid: 'ref3',
        status: 'confirmed',
        summary: 'Reserva Manual',
        event_kind: 'BOOKING',
        event_state: 'provisional',
      },
    ],
  ])('%s', async (_name, booking, event) => {
    const store = await openStore('p1');
    await store.upsertCalendarEventFromBooking(booking as never);
    const [row] = await store.query(`SELECT ${EVENT_COLUMNS}, created_at, updated_at FROM calendar_events`);
    expect(row).toMatchObject(event);
    expect(row!.created_at).toBe(booking.created_at ?? row!.updated_at);
  });

  it('replaces the event on the next save', async () => {
    const store = await openStore('p1');
    await store.upsertCalendarEventFromBooking({ id: 'b1', guest_name: 'Ana', status: 'confirmed' });
    await store.upsertCalendarEventFromBooking({ id: 'b1', guest_name: 'Eva', status: 'cancelled' });
    expect(await store.query('SELECT id, summary, status FROM calendar_events')).toEqual([
      { id: 'evt_b1', summary: 'Eva', status: 'cancelled' },
    ]);
  });
});

const connection = (patch: Partial<ChannelConnection> = {}): ChannelConnection => ({
  id: 'c1',
  apartment_id: 'a1',
  channel_name: 'BOOKING',
  ical_url: 'https://example.test/feed.ics',
  ...patch,
});

const event = (patch: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id: 'e1',
  connection_id: 'c1',
  external_uid: 'u1',
  apartment_id: 'a1',
  start_date: '2026-03-01',
  end_date: '2026-03-03',
  status: 'confirmed',
  project_id: 'p1',
  ical_uid: 'u1',
  event_kind: 'BOOKING',
  ...patch,
});

async function withApartment(store: SQLiteStore) {
  await store.saveApartment({ id: 'a1', name: 'Ático' });
  return store;
}

describe('channel connections', () => {
  it.each<[string, string, Record<string, unknown>]>([
    [
      'enabled NULL, force_direct NULL',
      'UPDATE channel_connections SET enabled = NULL, force_direct = NULL',
      { enabled: true, force_direct: false },
    ],
    [
      'enabled 0, force_direct 1',
      'UPDATE channel_connections SET enabled = 0, force_direct = 1',
      { enabled: false, force_direct: true },
    ],
    [
      'force_direct 2',
      'UPDATE channel_connections SET force_direct = 2',
      { enabled: true, force_direct: false },
    ],
  ])('reads %s as booleans', async (_name, sql, expected) => {
    const store = await withApartment(await openStore());
    await store.saveChannelConnection(connection({ enabled: true }));
    await store.execute(sql);
    expect(await store.getChannelConnections('a1')).toMatchObject([expected]);
  });

  it("a bare connection is stored with the defaults; its priority is then its channel's", async () => {
    const store = await withApartment(await openStore());
    await store.saveChannelConnection(connection({ channel_name: 'OTHER' }));
    const [row] = await store.query('SELECT * FROM channel_connections');
    expect(row).toMatchObject({
      alias: null,
      last_sync: 0,
      last_status: 'PENDING',
      sync_log: '',
      connection_type: 'ICAL',
      priority: 0,
      content_hash: null,
      enabled: 0,
      http_etag: null,
      force_direct: 0,
    });
    expect(effectivePriority(row as never)).toBe(10);
    expect(effectivePriority({ channel_name: 'BOOKING', priority: 0 })).toBe(90);
    expect(effectivePriority({ channel_name: 'BOOKING', priority: 5 })).toBe(5);
    expect([
      getChannelPriority('booking'),
      getChannelPriority('Expedia'),
      getChannelPriority(undefined),
    ]).toEqual([90, 10, 10]);
    expect(getChannelPriority('constructor')).toBe(10);
  });

  it('survive a re-save of their apartment and go with its deletion', async () => {
    const store = await withApartment(await openStore());
    await store.saveChannelConnection(connection());
    await store.saveApartment({ id: 'a1', name: 'Ático renovado' });
    expect(await store.getChannelConnections()).toHaveLength(1);
    await store.deleteApartment('a1');
    expect(await store.getChannelConnections()).toHaveLength(0);
  });

  it('a re-save updates the row in place; deleting one leaves its events', async () => {
    const store = await withApartment(await openStore());
    await store.saveChannelConnection(connection());
    await store.saveCalendarEvent(event());
    await store.saveChannelConnection(connection({ last_status: 'OK', content_hash: 'ab'.repeat(32) }));
    expect(await store.getChannelConnections()).toMatchObject([{ last_status: 'OK' }]);
    await store.deleteChannelConnection('c1');
    expect(await store.getCalendarEvents('c1')).toHaveLength(1);
    await store.deleteCalendarEventsByConnection('c1');
    expect(await store.getCalendarEvents()).toHaveLength(0);
  });

  it('on the older schema a connection re-save keeps the events its cascade would take', async () => {
    const bytes = await bytesFromSql(`
      CREATE TABLE apartments (id TEXT PRIMARY KEY, property_id TEXT, name TEXT);
      INSERT INTO apartments (id, name) VALUES ('a1', 'Ático');
      CREATE TABLE channel_connections (id TEXT PRIMARY KEY, apartment_id TEXT REFERENCES apartments(id) ON DELETE CASCADE,
        channel_name TEXT, alias TEXT, ical_url TEXT, last_sync INTEGER, last_status TEXT, sync_log TEXT, created_at INTEGER);
      INSERT INTO channel_connections (id, apartment_id, channel_name, ical_url) VALUES ('c1', 'a1', 'AIRBNB', 'https://x.test/a.ics');
      CREATE TABLE calendar_events (id TEXT PRIMARY KEY,
        connection_id TEXT NOT NULL REFERENCES channel_connections(id) ON DELETE CASCADE,
        external_uid TEXT, property_id TEXT, apartment_id TEXT, start_date TEXT, end_date TEXT, status TEXT,
        summary TEXT, description TEXT, raw_data TEXT, created_at INTEGER, updated_at INTEGER);
      INSERT INTO calendar_events (id, connection_id, external_uid, start_date, end_date, status)
        VALUES ('e1', 'c1', 'u1', '2026-03-01', '2026-03-02', 'confirmed');`);
    const store = await openStore();
    await store.load(bytes);
    const [before] = await store.getChannelConnections();
    expect(before).toMatchObject({
      connection_type: 'ICAL',
      priority: 0,
      enabled: true,
      force_direct: false,
    });
    await store.saveChannelConnection({ ...before, last_status: 'OK' });
    expect(await store.getCalendarEvents('c1')).toHaveLength(1);
  });
});

describe('calendar events', () => {
  it('a save with the same project, connection and feed UID replaces the other row', async () => {
    const store = await openStore();
    await store.saveCalendarEvent(event({ id: 'e1' }));
    await store.saveCalendarEvent(event({ id: 'e2', start_date: '2026-04-01' }));
    expect(await store.query('SELECT id, start_date FROM calendar_events')).toEqual([
      { id: 'e2', start_date: '2026-04-01' },
    ]);
  });

  it.each<[string, Partial<CalendarEvent>]>([
    ['an empty feed UID', { ical_uid: '' }],
    ['no project', { project_id: null }],
  ])('events with %s never collide', async (_name, patch) => {
    const store = await openStore();
    await store.saveCalendarEvent(event({ id: 'e1', ...patch }));
    await store.saveCalendarEvent(event({ id: 'e2', ...patch }));
    expect(await store.query('SELECT id, ical_uid FROM calendar_events ORDER BY id')).toEqual([
      { id: 'e1', ical_uid: patch.ical_uid === '' ? null : 'u1' },
      { id: 'e2', ical_uid: patch.ical_uid === '' ? null : 'u1' },
    ]);
  });

  it('every save leaves event_state, source_type and confidence at their defaults', async () => {
    const store = await openStore();
    await store.saveCalendarEvent(event());
    await store.execute(
      "UPDATE calendar_events SET event_state = 'provisional', source_type = 'x', confidence = 0.5",
    );
    await store.saveCalendarEvent(event({ summary: 'Otra' }));
    expect(
      await store.query('SELECT event_state, source_type, confidence, summary FROM calendar_events'),
    ).toEqual([{ event_state: 'confirmed', source_type: null, confidence: null, summary: 'Otra' }]);
  });

  it('saving a feed-linked booking rewrites the feed event; the row is found by its external UID', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const store = await withApartment(await openStore());
    await store.saveChannelConnection(connection());
    await store.saveCalendarEvent(
      event({ id: 'ev9', ical_uid: 'uid9', external_uid: 'uid9', raw_data: 'BEGIN:VEVENT' }),
    );
    await store.saveBooking({
      id: 'b9',
      apartment_id: 'a1',
      property_id: 'prop_default',
      linked_event_id: 'ev9',
      connection_id: 'c1',
      ical_uid: 'uid9',
      check_in: '2026-03-05',
      check_out: '2026-03-08',
      status: 'confirmed',
      guest_name: 'Ana',
      total_price: 200,
    } as never);
    expect(await store.getCalendarEvents('c1')).toMatchObject([
      {
        id: 'ev9',
        start_date: '2026-03-05',
        end_date: '2026-03-08',
        summary: 'Ana',
        external_uid: 'uid9',
        ical_uid: null,
        raw_data: null,
        booking_id: 'b9',
      },
    ]);
    vi.restoreAllMocks();
  });
});

describe('reading a large feed back', () => {
  it('answers every event of the connection, in the order written, over several pages', async () => {
    const store = await openStore('p1');
    const event = (connection: string, i: number): CalendarEvent => ({
      id: `${connection}-${String(i).padStart(5, '0')}`,
      connection_id: connection,
      external_uid: `${connection}-${String(i)}@feed`,
      start_date: '2026-05-01',
      end_date: '2026-05-03',
      status: 'confirmed',
      summary: `Guest ${String(i)}`,
    });
    const big = Array.from({ length: 4_500 }, (_, i) => event('big', 4_500 - i));
    await store.saveCalendarEvents(big.slice(0, 2_000));
    await store.saveCalendarEvents([event('small', 1)]);
    await store.saveCalendarEvents(big.slice(2_000));
    const read = await store.getCalendarEvents('big');
    expect(read.map((e) => e.id)).toEqual(big.map((e) => e.id));
    expect(read[0]).not.toHaveProperty('__row');
    expect((await store.getCalendarEvents()).length).toBe(4_501);
  });

  it("a sync's read is the whole read with the raw lines left out, only whether there are any kept", async () => {
    const store = await openStore('p1');
    const events: CalendarEvent[] = [
      ['a', 'BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT'],
      ['b', null],
      ['c', ''],
    ].map(([id, raw], i) => ({
      id: id!,
      connection_id: 'c1',
      external_uid: `${id!}@feed`,
      ical_uid: i === 0 ? `${id!}@feed` : null,
      start_date: '2026-05-01',
      end_date: '2026-05-03',
      status: 'confirmed',
      summary: `Guest ${id!}`,
      raw_data: raw,
      booking_id: i === 1 ? 'b1' : null,
    }));
    await store.saveCalendarEvents(events);
    const whole = await store.getCalendarEvents('c1');
    const synced = await store.getSyncedEvents('c1');
    expect(synced.map((e) => e.raw_data)).toEqual(['', null, null]);
    expect(synced).toEqual(whole.map((e) => ({ ...e, raw_data: e.raw_data === null ? null : '' })));
    expect(await store.getCalendarEventsById(['c', 'a'])).toEqual(
      expect.arrayContaining([whole[0], whole[2]]),
    );
  });
});
