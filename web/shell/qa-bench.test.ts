// The test bench's checks against the real sync engine, bound to the bench's scratch store.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { QaBench, isBookingComSource, type TerminalLine } from '../settings';
import { connectOnlineState } from '../channels';
import { scratchSyncEngine } from './scratch-sync';

connectOnlineState(() => true);

const benches: QaBench[] = [];
afterEach(async () => {
  vi.restoreAllMocks();
  while (benches.length) await benches.pop()!.close();
});

function bench() {
  const lines: TerminalLine[] = [];
  const alerts: string[] = [];
  const b = new QaBench(
    scratchSyncEngine,
    (l) => lines.push(l),
    (m) => void alerts.push(m),
  );
  benches.push(b);
  return { b, lines, alerts, texts: () => lines.map((l) => l.text) };
}

const count = async (b: QaBench, sql: string) => Number((await b.store.query(sql))[0].c);

describe('test bench', () => {
  it('asks for the set-up before test 1 and writes nothing; tests 2, 3 and 6 do nothing', async () => {
    const { b, alerts, lines } = bench();
    await b.open();
    expect(await b.testPriority()).toBe(false);
    expect(alerts).toEqual(["Ejecuta 'Setup Environment' primero."]);
    expect([await b.testUpdate(), await b.testCancellation(), await b.testStress()]).toEqual([
      null,
      null,
      null,
    ]);
    expect(lines).toEqual([]);
    for (const table of ['channel_connections', 'calendar_events', 'bookings']) {
      expect(await count(b, `SELECT COUNT(*) AS c FROM ${table}`)).toBe(0);
    }
  });

  it('passes tests 1 to 3 on the real engine, and a second set-up leaves the unit clean', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const { b, texts, lines } = bench();
    await b.setup();
    expect(await b.testPriority()).toBe(true);
    expect(texts()).toContain('Resultado Sync: 1 conflictos reportados.');
    const bookings = await b.unitBookings();
    expect(bookings).toHaveLength(2);
    expect(isBookingComSource(bookings.find((x) => x.external_ref === 'uid-booking-1')!.source)).toBe(true);
    expect(await b.testUpdate()).toBe(true);
    expect(await b.testCancellation()).toBe(true);
    expect(lines.filter((l) => l.mark).map((l) => [l.mark, l.text])).toEqual([
      ['ok', 'ÉXITO: Prevaleció Booking sobre Airbnb.'],
      ['ok', 'ÉXITO: Fecha actualizada correctamente.'],
      ['ok', 'ÉXITO: Reserva marcada como cancelada.'],
    ]);

    await b.setup();
    await b.setup();
    expect(await count(b, "SELECT COUNT(*) AS c FROM properties WHERE id = 'test-prop-qa'")).toBe(1);
    expect(await count(b, "SELECT COUNT(*) AS c FROM apartments WHERE id = 'test-apt-qa'")).toBe(1);
    expect(await b.unitBookings()).toEqual([]);
    expect(
      await count(b, "SELECT COUNT(*) AS c FROM channel_connections WHERE apartment_id = 'test-apt-qa'"),
    ).toBe(0);
    expect(
      await count(b, "SELECT COUNT(*) AS c FROM calendar_events WHERE apartment_id = 'test-apt-qa'"),
    ).toBe(0);
  });

  it.each([
    ['BOOKING', true],
    ['BOOKING (Booking Mock)', true],
    ['AIRBNB (Airbnb Mock)', false],
    ['BOOKING ()', false],
    ['Booking', false],
  ])('counts %j as the Booking.com feed: %s', (source, expected) => {
    expect(isBookingComSource(source)).toBe(expected);
  });

  it('stores the 500 stress events by their identifiers and reports the timing', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const { b, texts } = bench();
    await b.setup();
    await b.testPriority();
    const elapsed = await b.testStress();
    expect(typeof elapsed).toBe('number');
    const ids = (await b.store.query("SELECT id FROM calendar_events WHERE id LIKE 'perf-evt-%'")).map(
      (r) => r.id,
    );
    expect(new Set(ids)).toEqual(new Set(Array.from({ length: 500 }, (_v, i) => `perf-evt-${i}`)));
    expect(texts().some((t) => /^Inserción DB: \d+\.\d{2}ms$/.test(t))).toBe(true);
    expect(texts().some((t) => /^Sincronización Total: \d+\.\d{2}ms$/.test(t))).toBe(true);
  });
});
