import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ICalDebugLog } from './debug-log';
import { channelFixture, type ChannelFixture, type EventInput } from './channel-fixture.test-support';
import { parseGuestAndPrice } from './guest-price';
import { MINIMAL_NOTES } from './minimal-booking';
import type { ProvisionalBooking } from './proposals';
import { matchEventToProvisional } from './provisional-match';
import { reconcileBookings } from './reconcile';

process.env.TZ = 'Europe/Madrid';

let fx: ChannelFixture;
let log: ICalDebugLog;
beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fx = await channelFixture();
  log = new ICalDebugLog();
});
afterEach(() => {
  vi.restoreAllMocks();
});

const run = (apartment = 'apt1') => reconcileBookings(fx.store, apartment, log);
const pick = (b: Record<string, unknown>) => ({
  check_in: b.check_in,
  check_out: b.check_out,
  status: b.status,
  guest_name: b.guest_name ?? null,
  conflict_detected: b.conflict_detected,
  source: b.source,
});

describe('reconciling feed events into bookings', () => {
  it('flags both bookings of two feeds selling the same nights and counts one conflict', async () => {
    await fx.connection('air', 'AIRBNB', { priority: 50 });
    await fx.connection('bk', 'BOOKING');
    await fx.event('air', 'uid-air', {
      start: '2026-05-01',
      end: '2026-05-04',
      summary: 'Ana García (Airbnb)',
    });
    await fx.event('bk', 'uid-bk', { start: '2026-05-02', end: '2026-05-05', summary: 'John Smith' });
    expect(await run()).toBe(1);
    const list = await fx.bookings();
    expect(list.map(pick)).toEqual([
      {
        check_in: '2026-05-01',
        check_out: '2026-05-04',
        status: 'confirmed',
        guest_name: 'Ana García',
        conflict_detected: true,
        source: 'AIRBNB',
      },
      {
        check_in: '2026-05-02',
        check_out: '2026-05-05',
        status: 'confirmed',
        guest_name: 'John Smith',
        conflict_detected: true,
        source: 'BOOKING',
      },
    ]);
    // A second run finds the same two bookings again.
    expect(await run()).toBe(1);
    expect(await fx.bookings()).toHaveLength(2);
  });

  it.each([
    ['reservation first', 90, 10],
    ['block first', 10, 90],
  ])('a reservation over a block is no conflict (%s)', async (_n, resPriority, blockPriority) => {
    await fx.connection('res', 'OTHER', { priority: resPriority });
    await fx.connection('blk', 'OTHER', { priority: blockPriority });
    await fx.event('res', 'uid-r', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana García' });
    await fx.event('blk', 'uid-b', {
      start: '2026-05-02',
      end: '2026-05-06',
      summary: 'Not available',
      kind: 'BLOCK',
    });
    expect(await run()).toBe(0);
    const list = await fx.bookings();
    expect(list.map((b) => [b.status, b.conflict_detected])).toEqual([
      ['confirmed', false],
      ['blocked', false],
    ]);
  });

  it('flags a local booking overlapped by a feed reservation and labels it CALENDARIO', async () => {
    await fx.store.saveBooking({
      id: 'local',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-01',
      check_out: '2026-05-03',
      status: 'confirmed',
      guest_name: 'Pedro',
      source: 'OTHER',
    });
    await fx.connection('air', 'AIRBNB', { alias: 'Principal' });
    await fx.event('air', 'uid-1', { start: '2026-05-02', end: '2026-05-04', summary: 'Ana' });
    expect(await run()).toBe(1);
    const local = (await fx.store.getBooking('local'))!;
    expect([local.conflict_detected, local.source]).toEqual([true, 'CALENDARIO']);
    const feed = (await fx.bookings()).find((b) => b.id !== 'local')!;
    expect([feed.conflict_detected, feed.source]).toEqual([true, 'AIRBNB (Principal)']);
  });

  it('our own booking returned by a platform as a block of the same dates stays single and unflagged', async () => {
    await fx.store.saveBooking({
      id: 'own',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-01',
      check_out: '2026-05-03',
      status: 'confirmed',
      guest_name: 'Pedro',
      source: 'DIRECT_WEB',
    });
    await fx.connection('air', 'AIRBNB');
    await fx.event('air', 'uid-echo', {
      start: '2026-05-01',
      end: '2026-05-03',
      summary: 'Airbnb (Not available)',
      kind: 'BLOCK',
    });
    expect(await run()).toBe(0);
    const list = await fx.bookings();
    const rows = list.map((b) => [b.id === 'own' ? 'own' : 'feed', b.status, b.conflict_detected]);
    expect(rows.sort()).toEqual([
      ['feed', 'blocked', false],
      ['own', 'confirmed', false],
    ]);
  });

  it('keeps a check-in set by hand while the check-out follows the feed', async () => {
    await fx.connection('bk', 'BOOKING');
    const ev = await fx.event('bk', 'uid-1', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana' });
    await run();
    const [b] = await fx.bookings();
    await fx.store.updateReservation(b!.id, { check_in: '2026-05-02' }, 'MANUAL');
    await fx.event('bk', 'uid-1', { id: ev.id, start: '2026-05-03', end: '2026-05-07', summary: 'Ana' });
    await run();
    const after = (await fx.store.getBooking(b!.id))!;
    expect([after.check_in, after.check_out]).toEqual(['2026-05-02', '2026-05-07']);
  });

  it('a feed cancellation cancels a status set by hand; a cancellation set by hand is never revived', async () => {
    await fx.connection('bk', 'BOOKING');
    await fx.connection('air', 'AIRBNB');
    const ev = await fx.event('bk', 'uid-1', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana' });
    const held = await fx.event('bk', 'uid-2', { start: '2026-06-01', end: '2026-06-04', summary: 'Luis' });
    await run();
    const byRef = async (ref: string) => (await fx.bookings()).find((b) => b.external_ref === ref)!;
    await fx.store.updateReservation((await byRef('uid-1')).id, { status: 'confirmed' }, 'MANUAL');
    await fx.store.updateReservation((await byRef('uid-2')).id, { status: 'cancelled' }, 'MANUAL');
    await fx.event('bk', 'uid-1', {
      id: ev.id,
      start: '2026-05-01',
      end: '2026-05-04',
      summary: 'Ana',
      status: 'cancelled',
    });
    // A lower feed sells Luis's nights again: Luis's booking, cancelled by hand, occupies nothing,
    // so Marta's stay is no double booking.
    await fx.event('air', 'uid-3', { start: '2026-06-02', end: '2026-06-05', summary: 'Marta' });
    // The cancellation by hand rewrote the feed's cached row; the next reading of the feed writes it back.
    await fx.event('bk', 'uid-2', { id: held.id, start: '2026-06-01', end: '2026-06-04', summary: 'Luis' });
    expect(await run()).toBe(0);
    expect((await byRef('uid-1')).status).toBe('cancelled');
    expect((await byRef('uid-2')).status).toBe('cancelled');
    expect((await byRef('uid-3')).conflict_detected).toBe(false);
  });

  it.each([
    [1, { guest_name: 'Booking.com (iCal)', source: 'ota_ical', ota: 'booking', notes: MINIMAL_NOTES }],
    [0, { guest_name: null, source: 'CALENDARIO', ota: null, notes: null }],
  ])(
    'minimal mode %i for nameless Booking.com events, a "Not available" block among them',
    async (mode, expected) => {
      await fx.store.saveSettings({
        ...(await fx.store.getSettings()),
        enable_minimal_bookings_from_ical: mode,
      });
      await fx.connection('bk', 'BOOKING');
      await fx.event('bk', 'uid-1', {
        start: '2026-05-01',
        end: '2026-05-04',
        summary: 'CLOSED - Not available',
        kind: 'BLOCK',
      });
      await fx.event('bk', 'uid-2', { start: '2026-05-10', end: '2026-05-12', summary: 'Reservation' });
      await run();
      const list = await fx.bookings();
      expect(list).toHaveLength(2);
      for (const nameless of list) {
        expect({
          guest_name: nameless.guest_name ?? null,
          source: nameless.source,
          ota: nameless.ota ?? null,
          notes: nameless.payment_notes ?? null,
        }).toEqual(expected);
        const locator = await fx.store.getBookingLocator(nameless.id);
        if (mode) {
          expect(locator).toMatch(/^VN-2605-[0-9A-Z]{6}$/);
          expect(nameless.locator).toBe(locator);
        } else expect(locator).toBeNull();
      }
      const block = list.find((b) => b.external_ref === 'uid-1')!;
      expect([block.status, block.event_kind]).toEqual(['blocked', 'BLOCK']);
      // A second run keeps the locator it gave.
      const first = await fx.store.getBookingLocator(block.id);
      await run();
      expect(await fx.store.getBookingLocator(block.id)).toBe(first);
    },
  );

  it('writes a placeholder for a held proposal naming the apartment, and later only moves it', async () => {
    const hold: ProvisionalBooking = {
      id: 'prop-h',
      provider: 'DIRECT_WEB',
      status: 'HOLD',
      source: 'WEB_CHECKOUT',
      start_date: '2026-07-01',
      end_date: '2026-07-05',
      guest_name: 'Eva',
      total_price: 500,
      pax_adults: 3,
      apartment_hint: 'ático SOL',
    };
    await fx.store.saveProvisionalBooking(hold);
    await run();
    const placeholders = () => fx.bookings().then((l) => l.filter((b) => b.provisional_id === 'prop-h'));
    const [first] = await placeholders();
    expect(first).toMatchObject({
      summary: 'Reserva DIRECT_WEB (Pending Sync)',
      source: 'EMAIL_TRIGGER (DIRECT_WEB)',
      status: 'confirmed',
      event_state: 'provisional',
      total_price: 500,
      guests: 3,
      check_in: '2026-07-01',
    });
    await fx.store.saveProvisionalBooking({ ...hold, start_date: '2026-07-02', end_date: '2026-07-06' });
    await run();
    const again = await placeholders();
    expect(again.map((b) => [b.id, b.check_in, b.check_out])).toEqual([
      [first!.id, '2026-07-02', '2026-07-06'],
    ]);
    // Another apartment is not named by it.
    await run('apt2');
    expect(await fx.bookings('apt2')).toHaveLength(0);
  });

  it('one UID on two connections updates one booking', async () => {
    await fx.connection('a', 'AIRBNB');
    await fx.connection('b', 'VRBO');
    await fx.event('a', 'same', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana' });
    await fx.event('b', 'same', { start: '2026-05-01', end: '2026-05-05', summary: 'Ana' });
    expect(await run()).toBe(0);
    const list = await fx.bookings();
    expect(list.map((b) => [b.check_out, b.conflict_detected])).toEqual([['2026-05-05', false]]);
  });

  it('a cancelled event whose booking is already cancelled writes nothing', async () => {
    await fx.connection('a', 'AIRBNB');
    const ev = await fx.event('a', 'gone', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana' });
    await run();
    await fx.event('a', 'gone', {
      id: ev.id,
      start: '2026-05-01',
      end: '2026-05-04',
      summary: 'Ana',
      status: 'cancelled',
    });
    await run();
    const [b] = await fx.bookings();
    expect(b!.status).toBe('cancelled');
    const save = vi.spyOn(fx.store, 'saveBookings');
    await run();
    expect(save).not.toHaveBeenCalled();
  });

  it('a store failure on one event leaves the rest of the run going', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await fx.connection('a', 'AIRBNB');
    await fx.event('a', 'bad', { start: '2026-05-01', end: '2026-05-03', summary: 'Ana' });
    await fx.event('a', 'good', { start: '2026-05-10', end: '2026-05-13', summary: 'Luis' });
    await fx.event('a', 'cxl', { start: '2026-06-01', end: '2026-06-03', summary: 'Eva' });
    await run();
    const cxl = await fx.store.getCalendarEvents('a').then((l) => l.find((e) => e.external_uid === 'cxl')!);
    await fx.store.saveCalendarEvent({ ...cxl, status: 'cancelled' });
    await fx.store.saveProvisionalBooking({
      id: 'ph',
      provider: 'OTHER',
      status: 'CONFIRMED',
      start_date: '2026-08-01',
      end_date: '2026-08-03',
      apartment_hint: 'Ático',
    });
    const real = fx.store.saveBookings.bind(fx.store);
    vi.spyOn(fx.store, 'saveBookings').mockImplementation(async (list) => {
      const outcomes = await real(list.filter((b) => b.external_ref !== 'bad'));
      return list.map((b) =>
        b.external_ref === 'bad' ? { error: new Error('disk full') } : outcomes.shift()!,
      );
    });
    // Both bookings moved away from their events, so both have something to save.
    await fx.store.executeWithParams(
      "UPDATE bookings SET check_out = CASE external_ref WHEN 'good' THEN '2026-05-15' ELSE '2026-05-04' END WHERE external_ref IN ('good', 'bad')",
      [],
    );
    await run();
    const list = await fx.bookings();
    expect(list.find((b) => b.external_ref === 'good')!.check_out).toBe('2026-05-13');
    expect(list.find((b) => b.external_ref === 'cxl')!.status).toBe('cancelled');
    expect(list.filter((b) => b.provisional_id === 'ph')).toHaveLength(1);
    expect(error).toHaveBeenCalled();
    expect(log.getLogs()).toContainEqual(
      expect.objectContaining({ level: 'ERROR', step: 'SYNC', details: { uid: 'bad' } }),
    );
  });

  it('answers 0 for an unknown apartment', async () => {
    expect(await run('nowhere')).toBe(0);
  });
});

describe('matching feed events to proposals', () => {
  const event = {
    id: 'ev1',
    start_date: '2026-05-01',
    end_date: '2026-05-04',
    summary: 'Reserva HMX42',
    description: '',
    apartment_id: 'apt1',
  };
  const apt = { id: 'apt1', name: 'Ático Sol' };
  const rec = (over: Partial<ProvisionalBooking>): ProvisionalBooking => ({
    id: 'r',
    provider: 'AIRBNB',
    provisional_id: 'r',
    apartment_hint: 'apt1',
    start_date: '2026-06-01',
    end_date: '2026-06-02',
    ...over,
  });
  it.each<[string, ProvisionalBooking[], string | null]>([
    [
      'linked id, whatever else',
      [rec({ id: 'x', provider: 'VRBO', linked_calendar_event_id: 'ev1', provisional_id: null })],
      'x',
    ],
    [
      'reservation code, any case',
      [
        rec({ id: 'a', start_date: '2026-05-01', end_date: '2026-05-04', provider_reservation_id: 'nope' }),
        rec({ id: 'b', provider_reservation_id: 'hmx42' }),
      ],
      'b',
    ],
    [
      'equal dates',
      [
        rec({
          id: 'c',
          start_date: '2026-05-01',
          end_date: '2026-05-04',
          provider: 'OTHER',
          apartment_hint: 'ático',
        }),
      ],
      'c',
    ],
    [
      'a feed block read as a proposal',
      [rec({ id: 'blk', provisional_id: null, start_date: '2026-05-01', end_date: '2026-05-04' })],
      null,
    ],
    [
      'another apartment',
      [rec({ id: 'o', apartment_hint: 'Bajo Jardín', start_date: '2026-05-01', end_date: '2026-05-04' })],
      null,
    ],
    [
      'another platform',
      [rec({ id: 'p', provider: 'BOOKING', start_date: '2026-05-01', end_date: '2026-05-04' })],
      null,
    ],
  ])('%s', (_n, records, expected) => {
    expect(matchEventToProvisional(event, { channel_name: 'AIRBNB' }, records, apt)?.id ?? null).toBe(
      expected,
    );
  });

  it('leaves a feed block and another apartment’s proposal untouched in a run', async () => {
    await fx.connection('a', 'AIRBNB');
    await fx.store.saveBooking({
      id: 'blk',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-01',
      check_out: '2026-05-04',
      status: 'blocked',
      event_kind: 'BLOCK',
    });
    await fx.store.saveProvisionalBooking({
      id: 'other',
      provider: 'AIRBNB',
      status: 'INQUIRY',
      start_date: '2026-05-01',
      end_date: '2026-05-04',
      apartment_hint: 'apt2',
    });
    await fx.event('a', 'u1', { start: '2026-05-01', end: '2026-05-04', summary: 'Ana' });
    await run();
    const other = (await fx.store.getProvisionalBookings()).find((p) => p.id === 'other')!;
    expect([other.status, other.linked_calendar_event_id]).toEqual(['INQUIRY', undefined]);
    const feed = (await fx.bookings()).find((b) => b.external_ref === 'u1')!;
    expect(feed.provisional_id ?? null).toBeNull();
    expect((await fx.store.getBooking('blk'))!.status).toBe('blocked');
  });

  it('links a proposal by its code and confirms it', async () => {
    await fx.connection('a', 'AIRBNB');
    await fx.store.saveProvisionalBooking({
      id: 'mail',
      provider: 'AIRBNB',
      status: 'INQUIRY',
      provider_reservation_id: 'HMX42',
      start_date: '2026-05-01',
      end_date: '2026-05-04',
      apartment_hint: 'Ático',
      guest_name: 'Sara',
      total_price: 410,
    });
    const ev = await fx.event('a', 'u1', {
      start: '2026-05-01',
      end: '2026-05-04',
      summary: 'Reserved',
      description: 'Code HMX42',
    });
    await run();
    const p = (await fx.store.getProvisionalBookings()).find((r) => r.id === 'mail')!;
    expect([p.status, p.linked_calendar_event_id]).toEqual(['CONFIRMED', ev.id]);
    const b = (await fx.bookings()).find((x) => x.external_ref === 'u1')!;
    expect([b.provisional_id, b.total_price]).toEqual(['mail', 410]);
  });
});

describe('guest and price from event texts', () => {
  it.each<[string, string, string, number]>([
    ['Ana García (Airbnb)', '', 'Ana García', 0],
    ['John (booking.com)', '', 'John', 0],
    ['Reservation', '', '', 0],
    ['Reserved', '', 'Reserved', 0],
    ['Blocked (Owner Stay)', '', '', 0],
    ['Airbnb (Not available)', '', '', 0],
    ['CLOSED - Not available', 'Total 90 EUR', '', 90],
    ['No disponible', '', '', 0],
    ['Bloqueo OTA', '', '', 0],
    ['Booking.com', '', '.com', 0],
    ['Reservas Tentative Lu', '', 's  Lu', 0],
    ['Al', '', '', 0],
    ['123456', '', '', 0],
    ['', 'Total: 450.00 EUR', '', 450],
    ['', '€ 120', '', 120],
    ['', 'Precio = 450,50 €', '', 450.5],
    ['', 'Total 1.234,56 EUR', '', 1234.56],
    ['', 'Total 1,234.56 USD', '', 1234.56],
    ['', 'Price: 1.234 EUR', '', 1234],
    ['', 'Guests 2, Total 99 EUR', '', 99],
    ['Price 300 EUR', 'no amount', 'Price 300 EUR', 0],
  ])('%j / %j', (summary, description, name, price) => {
    expect(parseGuestAndPrice(summary, description)).toEqual({ guestName: name, price });
  });
});

describe('a local booking flagged by a double booking', () => {
  const local = () =>
    fx.store.saveBooking({
      id: 'local',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-01',
      check_out: '2026-05-03',
      status: 'confirmed',
      guest_name: 'Pedro',
    });
  const flag = async () => (await fx.store.getBooking('local'))!.conflict_detected;

  it.each<[string, Partial<EventInput>]>([
    ['the feed cancels its event', { status: 'cancelled' }],
    ['the feed moves its event away', { start: '2026-05-03', end: '2026-05-06' }],
    ['the feed turns its event into a block', { summary: 'Not available', kind: 'BLOCK' }],
  ])('loses its flag when %s, and keeps it while the overlap stands', async (_n, change) => {
    await local();
    await fx.connection('air', 'AIRBNB');
    await fx.event('air', 'uid-1', { id: 'e1', start: '2026-05-02', end: '2026-05-04', summary: 'Ana' });
    expect(await run()).toBe(1);
    expect(await run()).toBe(1);
    expect(await flag()).toBe(true);
    await fx.event('air', 'uid-1', {
      id: 'e1',
      start: '2026-05-02',
      end: '2026-05-04',
      summary: 'Ana',
      ...change,
    });
    expect(await run()).toBe(0);
    expect(await flag()).toBe(false);
  });

  it('loses its flag when the event leaves the feed and the sync cancels its booking', async () => {
    await local();
    await fx.connection('air', 'AIRBNB');
    await fx.event('air', 'uid-1', { id: 'e1', start: '2026-05-02', end: '2026-05-04', summary: 'Ana' });
    await run();
    await fx.event('air', 'uid-1', {
      id: 'e1',
      start: '2026-05-02',
      end: '2026-05-04',
      summary: 'Ana',
      status: 'cancelled',
    });
    expect(await run()).toBe(0);
    expect(await flag()).toBe(false);
  });
});
