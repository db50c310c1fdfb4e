import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import type { Booking, Payment } from './booking';
import { base64Utf8 } from './payment-movements';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const pay = (id: string, amount: number, method: string, status: string, type = 'confirmacion'): Payment => ({
  id,
  type,
  amount,
  date: '2026-02-01',
  method,
  status,
});

/** The ledger as sorted rows of "reservation|payment|amount|bucket|concept|stay". */
async function ledger(store: SQLiteStore): Promise<string[]> {
  const rows = await store.query('SELECT * FROM accounting_movements');
  return rows
    .map((m) =>
      [
        m.reservation_id,
        m.payment_id ?? '',
        m.amount_gross,
        m.accounting_bucket,
        m.concept,
        m.source_event_type ? `${m.check_in}>${m.check_out}` : '',
      ].join('|'),
    )
    .sort();
}

async function seeded() {
  const store = await openStore('p1');
  await store.executeWithParams(
    `INSERT INTO travelers (id, nombre, apellidos, project_id) VALUES ('t1', ' Luis', 'Gil ', 'p1')`,
  );
  await store.executeWithParams(
    `INSERT INTO accounting_movements (id, reservation_id, import_hash, type, amount_gross, accounting_bucket, concept, project_id, source_event_type, check_in, check_out, date) VALUES
      ('base', 'b1', 'base_booking_b1', 'income', 300, 'A', 'Reserva: Ana', 'p1', NULL, NULL, NULL, '2026-03-01'),
      ('stay', 'R1', 'ical-R1', 'income', 0, 'A', 'Ana', 'p1', 'STAY_RESERVATION', '2026-02-27', '2026-03-02', '2026-02-27'),
      ('other-project', 'b1', 'x', 'income', 5, 'A', 'Otro', 'p2', NULL, NULL, NULL, '2026-03-01'),
      ('base2', 'b2', 'base_booking_b2', 'income', 80, 'A', 'Reserva: Eva', NULL, NULL, NULL, NULL, '2026-03-01'),
      ('stay2', 'b2', NULL, 'income', 0, 'A', 'Eva', 'p1', 'STAY_RESERVATION', '2026-01-01', '2026-01-02', '2026-01-01')`,
  );
  return store;
}

const b1 = (patch: Partial<Booking>): Booking => ({
  id: 'b1',
  external_ref: 'R1',
  apartment_id: 'a1',
  check_in: '2026-03-01',
  check_out: '2026-03-04',
  status: 'confirmed',
  source: 'AIRBNB',
  guest_name: 'Ana',
  total_price: 300,
  ...patch,
});

const OTHER = ['b1||5|A|Otro|'];
const B2 = ['b2||0|A|Eva|2026-01-01>2026-01-02', 'b2||80|A|Reserva: Eva|'];
const STAY = 'R1||0|A|Ana|2026-03-01>2026-03-04';
const P1 = 'b1|p1|100|A|Pago confirmacion - Ana (2026-02-01)';
const P2 = 'b1|p2|200|B|Pago final - Ana (2026-02-01)';

describe('payment movements of a booking', () => {
  it('follow its status and payments through a run of saves', async () => {
    const store = await seeded();
    const steps: [string, Partial<Booking>, string[]][] = [
      [
        'nothing paid: the stay takes the dates (via the reference), the base stays',
        {
          payments: [
            pay('p1', 100, 'Tarjeta', 'pendiente'),
            pay('p2', 200, 'Efectivo', 'pendiente', 'final'),
          ],
        },
        ['b1||300|A|Reserva: Ana|', ...OTHER, STAY],
      ],
      [
        'the first payment paid: the base goes, one income movement comes',
        { payments: [pay('p1', 100, 'Tarjeta', 'pagado'), pay('p2', 200, 'Efectivo', 'pendiente', 'final')] },
        [...OTHER, `${P1}|`, STAY],
      ],
      [
        'cash goes to bucket B',
        { payments: [pay('p1', 100, 'Tarjeta', 'pagado'), pay('p2', 200, 'efectivo', 'pagado', 'final')] },
        [...OTHER, `${P1}|`, `${P2}|`, STAY],
      ],
      [
        'the same save again adds none',
        { payments: [pay('p1', 100, 'Tarjeta', 'pagado'), pay('p2', 200, 'efectivo', 'pagado', 'final')] },
        [...OTHER, `${P1}|`, `${P2}|`, STAY],
      ],
      [
        'a paid amount changes in place; back to pending removes its movement',
        { payments: [pay('p1', 120, 'Tarjeta', 'pagado'), pay('p2', 200, 'Efectivo', 'pendiente', 'final')] },
        [...OTHER, 'b1|p1|120|A|Pago confirmacion - Ana (2026-02-01)|', STAY],
      ],
      [
        'the guest label is the traveller',
        { traveler_id: 't1', payments: [pay('p1', 120, 'Tarjeta', 'pagado')] },
        [...OTHER, 'b1|p1|120|A|Pago confirmacion - Luis Gil (2026-02-01)|', STAY],
      ],
      [
        'an unknown traveller gives the guest name, none "Huésped"',
        { traveler_id: 'nobody', guest_name: '', payments: [pay('p1', 120, 'Tarjeta', 'pagado')] },
        [...OTHER, 'b1|p1|120|A|Pago confirmacion - Huésped (2026-02-01)|', STAY],
      ],
      [
        'a line removed takes its movement, the stay moves with the booking',
        { check_out: '2026-03-06', payments: [pay('p3', 50, 'Bizum', 'pagado', 'extra')] },
        [...OTHER, 'b1|p3|50|A|Pago extra - Ana (2026-02-01)|', 'R1||0|A|Ana|2026-03-01>2026-03-06'],
      ],
      [
        'no longer confirmed: every payment movement goes, the stay stays',
        { status: 'pending', check_out: '2026-03-05', payments: [pay('p3', 50, 'Bizum', 'pagado', 'extra')] },
        [...OTHER, 'R1||0|A|Ana|2026-03-01>2026-03-05'],
      ],
    ];
    let ids: string[] = [];
    for (const [name, patch, rows] of steps) {
      await store.saveBooking(b1(patch));
      expect([name, await ledger(store)]).toEqual([name, [...rows, ...B2].sort()]);
      const now = (
        await store.query('SELECT id FROM accounting_movements WHERE payment_id IS NOT NULL ORDER BY id')
      ).map((r) => r.id as string);
      if (name.startsWith('the same save again')) expect(now).toEqual(ids);
      ids = now;
    }
    // What the ledger itself lists for the booking is what the save worked on.
    const listed = (await store.getMovements('ALL')).filter(
      (m) => m.reservation_id === 'b1' || m.reservation_id === 'R1',
    );
    expect(listed.map((m) => m.id).sort()).toEqual(['stay']);
  });

  it('a line paid without a date takes the day of the save, in the booking and its movement', async () => {
    vi.useFakeTimers({ now: new Date(2026, 4, 10, 12), toFake: ['Date'] });
    try {
      const store = await openStore('p1');
      await store.saveBooking(
        b1({
          payments: [
            { ...pay('p1', 300, 'Tarjeta', 'pagado'), date: '' },
            { ...pay('p2', 50, 'Tarjeta', 'pendiente'), date: '' },
          ],
        }),
      );
      const [stored] = await store.query('SELECT payments_json FROM bookings');
      const lines = JSON.parse(String(stored!.payments_json)) as Payment[];
      expect(lines.map((p) => p.date)).toEqual(['2026-05-10', '']);
      const movements = await store.query('SELECT date, amount_gross FROM accounting_movements');
      expect(movements).toEqual([{ date: '2026-05-10', amount_gross: 300 }]);
      expect((await store.getAccountingTimeSeries(2026)).find((m) => m.month === '05')?.income).toBe(300);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a pending booking with paid lines gets none; its stay follows by id, its base stays', async () => {
    const store = await seeded();
    await store.saveBooking({
      id: 'b2',
      status: 'pending',
      check_in: '2026-01-10',
      check_out: '2026-01-12',
      guest_name: 'Eva',
      payments: [pay('q1', 80, 'Tarjeta', 'pagado')],
    });
    expect((await ledger(store)).filter((r) => r.startsWith('b2'))).toEqual([
      'b2||0|A|Eva|2026-01-10>2026-01-12',
      'b2||80|A|Reserva: Eva|',
    ]);
  });

  it('a paid entry rebuilt from the ledger keeps its movement', async () => {
    const store = await seeded();
    await store.executeWithParams(
      "INSERT INTO accounting_movements (id, reservation_id, import_hash, type, amount_gross, accounting_bucket, concept, project_id, date) VALUES ('csv1', 'b1', 'row-hash', 'income', 310, 'A', 'Transferencia Ana', 'p1', '2026-02-01')",
    );
    // An entry whose id is a movement's own (read back from the ledger) takes that movement.
    await store.saveBooking(b1({ payments: [{ ...pay('csv1', 310, 'Efectivo', 'pagado'), type: 'extra' }] }));
    expect((await ledger(store)).filter((r) => r.startsWith('b1|'))).toEqual([
      'b1||310|B|Pago extra - Ana (2026-02-01)|',
      ...OTHER,
    ]);
  });

  it('keys a new movement by the Base64 of its UTF-8 text, any booking id', async () => {
    const store = await openStore('p1');
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    for (const id of ['b1', 'reserva-ñ€-😀']) {
      await store.saveBooking({
        id,
        status: 'confirmed',
        check_in: '2026-03-01',
        payments: [pay('p1', 10, 'Tarjeta', 'pagado')],
      });
    }
    const hashes = (
      await store.query(
        'SELECT reservation_id, import_hash FROM accounting_movements ORDER BY reservation_id',
      )
    ).map((r) => [r.reservation_id, r.import_hash]);
    expect(hashes).toEqual([
      ['b1', btoa('b1p11700000000000').slice(0, 24)],
      ['reserva-ñ€-😀', base64Utf8('reserva-ñ€-😀p11700000000000').slice(0, 24)],
    ]);
    expect(base64Utf8('ñ€😀')).toBe(Buffer.from('ñ€😀', 'utf8').toString('base64'));
  });

  it('a store without the payment column leaves the ledger alone', async () => {
    const store = await seeded();
    store.schemaFlags.accounting_payment_id = false;
    await store.saveBooking(b1({ payments: [pay('p1', 100, 'Tarjeta', 'pagado')] }));
    expect(await ledger(store)).toContain('R1||0|A|Ana|2026-02-27>2026-03-02');
  });
});
