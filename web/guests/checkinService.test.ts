import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { CheckInService, todayInZone } from './checkinService';
import { connectGuestsStore } from './ports';

interface BookingRow {
  id: string;
  check_in: string;
  status?: string;
  external_ref?: string | null;
  deleted_at?: number | null;
}

async function project(bookings: BookingRow[], zone = 'Europe/Madrid'): Promise<SQLiteStore> {
  const store = await openStore('p1');
  await store.getSettings();
  await store.executeWithParams("UPDATE user_settings SET default_timezone = ? WHERE id = 'default'", [zone]);
  for (const b of bookings) {
    await store.executeWithParams(
      `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, external_ref, deleted_at, project_id)
       VALUES (?, 'P', 'a1', ?, '2099-01-01', ?, ?, ?, 'p1')`,
      [b.id, b.check_in, b.status ?? 'confirmed', b.external_ref ?? null, b.deleted_at ?? null],
    );
  }
  connectGuestsStore(() => store);
  return store;
}

/** A stay recorded in the ledger under that reservation id. */
async function ledgerStay(store: SQLiteStore, reservationId: string, checkIn: string) {
  await store.executeWithParams(
    `INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, date, check_in, check_out, source_event_type)
     VALUES (?, 'p1', ?, 'income', 100, ?, ?, '2099-01-01', 'STAY_RESERVATION')`,
    [`m-${reservationId}`, reservationId, checkIn, checkIn],
  );
}

const at = (iso: string) => vi.useFakeTimers({ now: new Date(iso), toFake: ['Date'] });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete process.env.TZ;
});

describe('the week window', () => {
  // [clock, zone, check_in, gets a request]
  const cases: [string, string, string, boolean][] = [
    ['2026-05-10T10:00:00Z', 'Europe/Madrid', '2026-05-10', true],
    ['2026-05-10T10:00:00Z', 'Europe/Madrid', '2026-05-17', true],
    ['2026-05-10T10:00:00Z', 'Europe/Madrid', '2026-05-18', false],
    ['2026-05-10T10:00:00Z', 'Europe/Madrid', '2026-05-09', false],
    // 23:30 UTC is already tomorrow in Madrid
    ['2026-05-10T23:30:00Z', 'Europe/Madrid', '2026-05-11', true],
    ['2026-05-10T23:30:00Z', 'Europe/Madrid', '2026-05-10', false],
    ['2026-05-10T23:30:00Z', 'Europe/Madrid', '2026-05-18', true],
    // Honolulu is still on the day before
    ['2026-05-10T05:00:00Z', 'Pacific/Honolulu', '2026-05-09', true],
    ['2026-05-10T05:00:00Z', 'Pacific/Honolulu', '2026-05-17', false],
    // an empty or unknown zone reads as Madrid
    ['2026-05-10T23:30:00Z', '', '2026-05-11', true],
    ['2026-05-10T23:30:00Z', 'Mars/Olympus_Mons', '2026-05-11', true],
    ['2026-05-10T23:30:00Z', 'Mars/Olympus_Mons', '2026-05-10', false],
  ];
  for (const machineZone of ['UTC', 'Pacific/Kiritimati']) {
    it.each(cases)(
      `machine in ${machineZone}: %s in "%s", arrival %s → %s`,
      async (clock, zone, checkIn, inside) => {
        process.env.TZ = machineZone;
        const store = await project([{ id: 'b1', check_in: checkIn }], zone);
        at(clock);
        const requests = await new CheckInService('').regenerateRequests();
        expect(requests.map((r) => r.booking_id)).toEqual(inside ? ['b1'] : []);
        expect((await store.getCheckInRequests()).length).toBe(inside ? 1 : 0);
      },
    );
  }

  it('is "YYYY-MM-DD" whatever layout the engine gives the locale', () => {
    // the desktop window's ICU writes en-CA dates month first
    const proto = Intl.DateTimeFormat.prototype;
    const format = Object.getOwnPropertyDescriptor(proto, 'format') as PropertyDescriptor;
    Object.defineProperty(proto, 'format', { configurable: true, get: () => () => '01/02/2026' });
    const parts = vi.spyOn(proto, 'formatToParts').mockImplementation(() => [
      { type: 'month', value: '01' },
      { type: 'literal', value: '/' },
      { type: 'day', value: '02' },
      { type: 'literal', value: '/' },
      { type: 'year', value: '2026' },
    ]);
    try {
      expect(todayInZone('Europe/Madrid', new Date('2026-01-01T23:30:00Z'))).toBe('2026-01-02');
    } finally {
      Object.defineProperty(proto, 'format', format);
      parts.mockRestore();
    }
  });

  it('an invalid zone name never throws', () => {
    expect(todayInZone('not a zone', new Date('2026-01-01T23:30:00Z'))).toBe('2026-01-02');
  });
});

describe('which bookings get a request', () => {
  it('a booking with a row is judged by its own status and dates, a ledger stay without one by its record', async () => {
    const store = await project([
      { id: 'confirmed', check_in: '2026-05-11' },
      { id: 'pending', check_in: '2026-05-11', status: 'pending' },
      { id: 'cancelled', check_in: '2026-05-11', status: 'cancelled' },
      { id: 'deleted', check_in: '2026-05-11', deleted_at: 1 },
      // the ledger rebuilds these as confirmed: the row says otherwise
      { id: 'pending-ledger', check_in: '2026-05-11', status: 'pending' },
      { id: 'cancelled-ledger', check_in: '2026-05-11', status: 'cancelled' },
      { id: 'deleted-ledger', check_in: '2026-05-11', deleted_at: 1 },
      // the ledger has it elsewhere: the row's dates hold
      { id: 'moved-ledger', check_in: '2026-05-11' },
      { id: 'far-ledger', check_in: '2026-06-11' },
    ]);
    for (const id of ['pending-ledger', 'cancelled-ledger', 'deleted-ledger'])
      await ledgerStay(store, id, '2026-05-11');
    await ledgerStay(store, 'moved-ledger', '2026-06-11');
    await ledgerStay(store, 'far-ledger', '2026-05-11');
    await ledgerStay(store, 'ledger-only', '2026-05-12');
    at('2026-05-10T10:00:00Z');
    const requests = await new CheckInService('').regenerateRequests();
    expect(requests.map((r) => r.booking_id).sort()).toEqual(['confirmed', 'ledger-only', 'moved-ledger']);
  });

  it("a deposit's payment date is not the arrival: today's arrival paid last week gets a request, June's paid today none", async () => {
    const store = await project([
      { id: 'arrives-today', check_in: '2026-05-10' },
      { id: 'arrives-june', check_in: '2026-06-20' },
    ]);
    const deposit = (booking: string, date: string) =>
      store.executeWithParams(
        `INSERT INTO accounting_movements (id, project_id, reservation_id, payment_id, type, amount_gross, amount_net, date)
         VALUES (?, 'p1', ?, ?, 'income', 200, 200, ?)`,
        [`pay-${booking}`, booking, `p-${booking}`, date],
      );
    await deposit('arrives-today', '2026-05-03');
    await deposit('arrives-june', '2026-05-10');
    at('2026-05-10T10:00:00Z');
    const requests = await new CheckInService('').regenerateRequests();
    expect(requests.map((r) => r.booking_id)).toEqual(['arrives-today']);
  });

  it('a feed stay in the ledger stands for the booking carrying its UID: one request, under the booking', async () => {
    const store = await project([
      { id: 'b1', check_in: '2026-05-11', external_ref: 'uid-1@feed.example' },
      { id: 'b2', check_in: '2026-05-11', external_ref: 'uid-2@feed.example', status: 'cancelled' },
    ]);
    await ledgerStay(store, 'uid-1@feed.example', '2026-05-12');
    await ledgerStay(store, 'uid-2@feed.example', '2026-05-12');
    at('2026-05-10T10:00:00Z');
    const requests = await new CheckInService('').regenerateRequests();
    expect(requests.map((r) => [r.id, r.locator])).toEqual([['b1', 'uid-1@feed.e']]);
    expect((await store.getCheckInRequests()).map((r) => r.id)).toEqual(['b1']);
  });
});

describe('locators and tokens', () => {
  it.each([
    ['abc', /^VN-2605-[0-9A-Z]{6}$/],
    ['ABCD', /^ABCD$/],
    ['HMABCDEFGHIJKLMNOPQR', /^HMABCDEFGHIJ$/],
    [null, /^VN-2605-[0-9A-Z]{6}$/],
  ])('a new request of external ref %s takes locator %s', async (ref, shape) => {
    const store = await project([{ id: 'b1', check_in: '2026-05-11', external_ref: ref }]);
    at('2026-05-10T10:00:00Z');
    const [request] = await new CheckInService('').regenerateRequests();
    expect(request?.locator).toMatch(shape);
    expect(request?.token).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}$/);
    expect(await store.getCheckInToken('b1')).toBe(request?.token);
    // a generated locator is stored; one taken from the reference is not
    expect(await store.getBookingLocator('b1')).toBe(
      request?.locator?.startsWith('VN-') ? request.locator : null,
    );
  });

  it('a new request takes the stored locator and token; an old one is completed from them', async () => {
    const store = await project([
      { id: 'new', check_in: '2026-05-11', external_ref: 'abc' },
      { id: 'old', check_in: '2026-05-12' },
      { id: 'bare', check_in: '2026-05-12' },
    ]);
    await store.saveBookingLocator('new', 'VN-2605-STORED');
    await store.saveCheckInToken('new', 'aaaaaaaaaaaa4aaa');
    await store.saveBookingLocator('old', 'VN-2605-OLDLOC');
    await store.saveCheckInToken('old', 'bbbbbbbbbbbb4bbb');
    await store.saveCheckInRequest({ id: 'old', booking_id: 'old', status: 'SENT', created_at: 1 });
    await store.saveCheckInRequest({ id: 'bare', booking_id: 'bare', status: 'PENDING', created_at: 1 });
    at('2026-05-10T10:00:00Z');
    const requests = await new CheckInService('').regenerateRequests();
    const byId = Object.fromEntries(requests.map((r) => [r.id, r]));
    expect(byId.new).toMatchObject({
      locator: 'VN-2605-STORED',
      token: 'aaaaaaaaaaaa4aaa',
      status: 'PENDING',
    });
    expect(byId.old).toMatchObject({ locator: 'VN-2605-OLDLOC', token: 'bbbbbbbbbbbb4bbb', status: 'SENT' });
    expect(byId.bare?.locator).toMatch(/^VN-2605-/);
    // a value generated for an old request stays in the request only
    expect(await store.getBookingLocator('bare')).toBeNull();
    expect((await store.getCheckInRequests()).find((r) => r.id === 'bare')).toMatchObject({
      locator: byId.bare?.locator,
      token: byId.bare?.token,
    });
  });

  it('a second run creates nothing and gives the same values', async () => {
    const store = await project([
      { id: 'b1', check_in: '2026-05-11' },
      { id: 'b2', check_in: '2026-05-13', external_ref: 'REF-1234' },
    ]);
    at('2026-05-10T10:00:00Z');
    const service = new CheckInService('');
    const first = await service.regenerateRequests();
    const counts = async () =>
      (
        await store.query(
          'SELECT (SELECT COUNT(*) FROM checkin_requests) r, (SELECT COUNT(*) FROM booking_locators) l, (SELECT COUNT(*) FROM checkin_tokens) t',
        )
      )[0];
    const before = await counts();
    const second = await service.regenerateRequests();
    expect(second).toEqual(first);
    expect(await counts()).toEqual(before);
    expect(before).toEqual({ r: 2, l: 1, t: 2 });
  });

  it('two runs at once return the stored values', async () => {
    const bookings = Array.from({ length: 20 }, (_, i) => ({ id: `b${i}`, check_in: '2026-05-12' }));
    const store = await project(bookings);
    at('2026-05-10T10:00:00Z');
    const service = new CheckInService('');
    const [a, b] = await Promise.all([service.regenerateRequests(), service.regenerateRequests()]);
    const stored = await store.getCheckInRequests();
    const locators = await store.query('SELECT booking_id, locator FROM booking_locators');
    const storedLocator = Object.fromEntries(locators.map((r) => [r.booking_id, r.locator]));
    for (const run of [a, b]) {
      expect(run).toHaveLength(20);
      for (const r of run) {
        expect(stored.find((s) => s.id === r.id)).toMatchObject({ locator: r.locator, token: r.token });
        expect(storedLocator[r.id]).toBe(r.locator);
      }
    }
  });
});

describe('generated shapes over a stubbed random source', () => {
  function bytes(...runs: number[][]) {
    const queue = [...runs];
    return vi.spyOn(crypto, 'getRandomValues').mockImplementation((array: ArrayBufferView) => {
      const next = queue.shift() ?? [];
      const view = array as unknown as Uint8Array;
      view.fill(255);
      view.set(next.slice(0, view.length));
      return array;
    });
  }

  it('locators draw from 0-9A-Z without bias: bytes from 252 up are drawn again', () => {
    const spy = bytes([255, 252, 0, 35, 36, 71, 253], [251, 200, 254]);
    expect(new CheckInService('').generateLocator('2026-03-14')).toBe('VN-2603-0Z0ZZK');
    expect(spy).toHaveBeenCalledTimes(2);
  });

  it('tokens are the first sixteen hex digits of a UUID', () => {
    vi.spyOn(crypto, 'randomUUID').mockReturnValue('0123abcd-ef01-4234-9567-89abcdef0123');
    expect(new CheckInService('').generateToken()).toBe('0123abcdef014234');
  });

  it('a generated locator or token another booking holds is drawn again', async () => {
    const store = await project([{ id: 'b1', check_in: '2026-05-11' }]);
    await store.saveBookingLocator('other', 'VN-2605-000000');
    await store.saveCheckInToken('other', '0000000000004000');
    at('2026-05-10T10:00:00Z');
    bytes([0, 0, 0, 0, 0, 0], [1, 1, 1, 1, 1, 1]);
    vi.spyOn(crypto, 'randomUUID')
      .mockReturnValueOnce('00000000-0000-4000-8000-000000000000')
      .mockReturnValueOnce('11111111-1111-4111-8111-111111111111');
    const [request] = await new CheckInService('').regenerateRequests();
    expect(request).toMatchObject({ locator: 'VN-2605-111111', token: '1111111111114111' });
    expect(await store.getBookingLocator('other')).toBe('VN-2605-000000');
    expect(await store.getCheckInToken('other')).toBe('0000000000004000');
  });

  it('never uses Math.random', async () => {
    await project([{ id: 'b1', check_in: '2026-05-11' }]);
    const spy = vi.spyOn(Math, 'random');
    at('2026-05-10T10:00:00Z');
    await new CheckInService('').regenerateRequests();
    expect(spy).not.toHaveBeenCalled();
  });
});

describe('links and sending', () => {
  it('the link carries the token only', () => {
    const service = new CheckInService('https://casa.example');
    expect(service.getPublicLink('0123456789ab4def')).toBe('https://casa.example/#/checkin/0123456789ab4def');
    expect(service.getPublicLink('')).toBe('https://casa.example/#/checkin/');
  });

  it('markAsSent sets SENT and the time; an unknown id changes nothing', async () => {
    const store = await project([]);
    await store.saveCheckInRequest({ id: 'b1', booking_id: 'b1', status: 'COMPLETED', created_at: 1 });
    at('2026-05-10T10:00:00Z');
    const service = new CheckInService('');
    await service.markAsSent('nope');
    await service.markAsSent('b1');
    expect(await store.getCheckInRequests()).toEqual([
      expect.objectContaining({ id: 'b1', status: 'SENT', sent_at: Date.parse('2026-05-10T10:00:00Z') }),
    ]);
  });
});
