import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore } from '../../store/test-helpers';
import type { Booking } from '../booking';
import { parseAmount } from './amounts';
import { applyPulseResult, INITIAL_PULSE_VALUES } from './PulseCompletionDialog';
import {
  directBookings,
  directPaymentFigures,
  formatMoney,
  paidDay,
  toggleDeposit,
  toggleRemainder,
} from './direct-payments';
import { mapSymbolToCurrency, parsePulseText, PulseOcrService, type PulseOcrEngine } from './pulse';
import { BookingRequestImporter, parseRequestText } from './request-importer';

afterEach(() => vi.restoreAllMocks());

describe('amounts', () => {
  it.each([
    ['450', 450],
    ['123,45', 123.45],
    ['1.200,50', 1200.5],
    ['1.200', 1200],
    ['1,234.56', 1234.56],
    ['1.234,56', 1234.56],
    ['1,5', 1.5],
    ['12.345.678', 12345678],
  ])('%s is %d', (token, value) => expect(parseAmount(token)).toBe(value));
});

describe('request text', () => {
  it.each([
    [
      'Llegada 12/03/2025, salida 15/03/2025, 2 adultos y 1 niño, 450 €',
      {
        check_in: '2025-03-12',
        check_out: '2025-03-15',
        pax_total: 3,
        pax_adults: 2,
        pax_children: 1,
        total_price: 450,
      },
    ],
    ['Entrada 5-4-2025 para 4 personas', { check_in: '2025-04-05', check_out: '', pax_total: 4 }],
    ['Del 12 de marzo de 2025 al 15 de Marzo de 2025', { check_in: '2025-03-12', check_out: '2025-03-15' }],
    [
      'From 3 Aug 2025 to 10 august 2025, 2 adults',
      { check_in: '2025-08-03', check_out: '2025-08-10', pax_total: 2 },
    ],
    ['12 03 2025 y 14 dic 2025', { check_in: '2025-03-12', check_out: '2025-12-14' }],
    // a word that names no month is no date
    ['12 de brumario de 2025 y 20 de septiembre de 2025', { check_in: '2025-09-20', check_out: '' }],
    // impossible days are no dates: the next real one is taken
    ['31/02/2025 o 03/15/2025, llegada 01/04/2025', { check_in: '2025-04-01', check_out: '' }],
    ['Total 1.200,50 €', { total_price: 1200.5 }],
    ['Precio 1.200 euros', { total_price: 1200 }],
    ['Price €1,234.56', { total_price: 1234.56 }],
    ['Importe EUR 1.234,56', { total_price: 1234.56 }],
    ['3 bebes, 1 infant', { pax_infants: 3, pax_total: 3 }],
    ['Sin fechas ni importe', { check_in: '', check_out: '', total_price: 0, pax_total: 0 }],
  ])('%s', (text, expected) => expect(parseRequestText(text)).toMatchObject(expected));

  it.each([
    ['Nombre: Ana García López\nLlegada 12/03/2025', 'Ana García López'],
    ['huésped   José Núñez, 2 adultos', 'José Núñez'],
    ['Cliente:\nMarta\nsegunda línea', 'Marta'],
    ['2 guests, arrive soon', 'Solicitud importada'],
  ])('name of %j is %s', (text, name) => expect(parseRequestText(text).guest_name).toBe(name));
});

describe('request importer', () => {
  const importer = (store: SQLiteStore | null) =>
    new BookingRequestImporter({
      store: () => store,
      activePropertyId: () => 'prop_x',
      now: () => 1_700_000,
    });

  it('saves the example as a pending manual booking', async () => {
    const store = await openStore('p1');
    const result = await importer(store).import(
      'Nombre: Ana Pérez\nLlegada 12/03/2025, salida 15/03/2025, 2 adultos y 1 niño, 450 €',
    );
    expect(result).toEqual({ success: true, message: 'Solicitud importada correctamente para "Ana Pérez".' });
    expect(await store.getBooking('req-1700000')).toMatchObject({
      property_id: 'prop_x',
      guest_name: 'Ana Pérez',
      check_in: '2025-03-12',
      check_out: '2025-03-15',
      status: 'pending',
      source: 'manual',
      guests: 3,
      pax_total: 3,
      pax_adults: 2,
      pax_children: 1,
      pax_infants: null,
      total_price: 450,
      payment_notes: 'Importado desde solicitud de texto',
    });
  });

  it('one date gets a next-day check-out; none leaves both empty and says so', async () => {
    const store = await openStore('p1');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await importer(store).import('Llegada 30/04/2025');
    expect(await store.getBooking('req-1700000')).toMatchObject({
      check_in: '2025-04-30',
      check_out: '2025-05-01',
      guests: 1,
    });
    const none = await new BookingRequestImporter({
      store: () => store,
      activePropertyId: () => '',
      now: () => 5,
    }).import('Hola, queremos venir pronto');
    expect(none.message).toBe(
      'Solicitud importada correctamente para "Solicitud importada". No se detectaron fechas, revisa el registro.',
    );
    expect(await store.getBooking('req-5')).toMatchObject({ check_in: '', check_out: '' });
  });

  it.each([
    ['', null, 'El texto está vacío.'],
    ['   \n ', null, 'El texto está vacío.'],
    ['Llegada 12/03/2025', null, 'No hay proyecto abierto.'],
  ])('%j without a store: %s', async (text, store, msg) => {
    expect(await importer(store).import(text)).toEqual({ success: false, message: msg });
  });

  it('a failing save comes back as a result', async () => {
    const store = { saveBooking: () => Promise.reject(new Error('disk full')) } as unknown as SQLiteStore;
    expect(await importer(store).import('Llegada 12/03/2025')).toEqual({
      success: false,
      message: 'disk full',
    });
  });
});

describe('Pulse text', () => {
  it.each([
    ['Reserva 1234.567.890 confirmada', { locator: '1234567890' }],
    ['Número de reserva #123456789', { locator: '123456789' }],
    ['Reserva 1234 567 890', { locator: '1234567890' }],
    ['Total: EUR 123,45', { total_price: 123.45, currency: 'EUR' }],
    ['Precio 1.200,50 €', { total_price: 1200.5, currency: 'EUR' }],
    ['Total $1,234.56', { total_price: 1234.56, currency: 'USD' }],
    ['Total 89.90 USD', { total_price: 89.9, currency: 'USD' }],
    [
      'Reserva de Juan Garcia\n2 adultos, 1 niño',
      { guest_name: 'Juan Garcia', pax_adults: 2, pax_children: 1 },
    ],
    [
      'Huésped: Maria Lopez\n3 adults 2 children',
      { guest_name: 'Maria Lopez', pax_adults: 3, pax_children: 2 },
    ],
  ])('%j', (text, expected) => expect(parsePulseText(text)).toMatchObject({ raw_text: text, ...expected }));

  it('leaves out what it does not find', () => {
    expect(parsePulseText('nada útil')).toEqual({ raw_text: 'nada útil' });
  });

  it.each([
    ['€', 'EUR'],
    ['eur', 'EUR'],
    ['$', 'USD'],
    ['usd', 'USD'],
    ['£', 'GBP'],
    ['GBP', 'GBP'],
    ['¥', 'EUR'],
  ])('%s is %s', (mark, currency) => expect(mapSymbolToCurrency(mark)).toBe(currency));
});

describe('Pulse completion values', () => {
  it('a read overlays the values, keeping name, locator, price and adults it did not find', () => {
    const earlier = {
      ...INITIAL_PULSE_VALUES,
      guest_name: 'Ana',
      locator: '111',
      total_price: 90,
      pax_adults: 3,
    };
    expect(applyPulseResult(earlier, { raw_text: '', pax_children: 2, currency: 'USD' })).toEqual({
      guest_name: 'Ana',
      locator: '111',
      total_price: 90,
      pax_adults: 3,
      pax_children: 2,
      currency: 'USD',
    });
    expect(
      applyPulseResult(earlier, {
        raw_text: '',
        guest_name: 'Eva Sanz',
        locator: '222',
        total_price: 5,
        pax_adults: 1,
      }),
    ).toMatchObject({
      guest_name: 'Eva Sanz',
      locator: '222',
      total_price: 5,
      pax_adults: 1,
      pax_children: 0,
    });
  });
});

describe('Pulse OCR service', () => {
  it('reads in Spanish with every file under /tesseract/ and ends its worker, also on failure', async () => {
    const calls: unknown[] = [];
    const terminate = vi.fn(() => Promise.resolve());
    let text: Promise<string> = Promise.resolve('Reserva de Ana Ruiz #987654321');
    const engine: PulseOcrEngine = {
      createWorker: (langs, oem, options) => {
        calls.push([langs, oem, options]);
        return Promise.resolve({ recognize: async () => ({ data: { text: await text } }), terminate });
      },
    };
    const service = new PulseOcrService(() => Promise.resolve(engine));
    expect(await service.processPulseImage('data:image/png;base64,AA==')).toMatchObject({
      guest_name: 'Ana Ruiz',
      locator: '987654321',
    });
    expect(calls[0]).toEqual([
      'spa',
      1,
      expect.objectContaining({
        workerPath: '/tesseract/worker.min.js',
        corePath: '/tesseract/tesseract-core.wasm.js',
        langPath: '/tesseract',
        gzip: false,
      }),
    ]);
    text = Promise.reject(new Error('bad image'));
    text.catch(() => {});
    await expect(service.processPulseImage('data:,')).rejects.toThrow('bad image');
    expect(terminate).toHaveBeenCalledTimes(2);
  });

  it('a file the engine cannot load fails the read', async () => {
    const engine: PulseOcrEngine = {
      createWorker: (_l, _o, options) => {
        (options.errorHandler as (e: unknown) => void)(new Error('Network error while fetching spa'));
        return new Promise(() => {});
      },
    };
    await expect(
      new PulseOcrService(() => Promise.resolve(engine)).processPulseImage('data:,'),
    ).rejects.toThrow('Network error');
  });
});

const direct = (patch: Partial<Booking> = {}): Booking => ({
  id: 'd1',
  check_in: '2026-04-01',
  check_out: '2026-04-03',
  status: 'confirmed',
  source: 'DIRECT_WEB',
  total_price: 200,
  ...patch,
});

describe('direct payments', () => {
  const snapshot = (breakdown: unknown) => JSON.stringify({ status: 'CONFIRMED', breakdown });

  it.each([
    ['200 without snapshot', direct(), [60, 140, 'Inmediato', 'A la llegada']],
    ['19.99 without snapshot', direct({ total_price: 19.99 }), [6, 13.99, 'Inmediato', 'A la llegada']],
    [
      'a breakdown with due texts',
      direct({
        policy_snapshot: snapshot({
          deposit: 90,
          remaining: 210,
          schedule: [
            { type: 'DEPOSIT', amount: 90, due_description: 'Pago dentro de 48 horas' },
            { type: 'REMAINING', amount: 210, due_description: '7 días antes de la entrada' },
          ],
        }),
      }),
      [90, 210, 'Pago dentro de 48 horas', '7 días antes de la entrada'],
    ],
    [
      'a breakdown without schedule',
      direct({ policy_snapshot: snapshot({ deposit: 0, remaining: 200 }) }),
      [0, 200, 'Inmediato', 'A la llegada'],
    ],
    [
      'a snapshot without breakdown',
      direct({ policy_snapshot: '{"status":"CONFIRMED"}' }),
      [0, 200, 'Inmediato', 'A la llegada'],
    ],
  ])('%s', (_name, booking, [depositAmount, remainingAmount, depositDue, remainingDue]) => {
    expect(directPaymentFigures(booking)).toEqual({
      depositAmount,
      remainingAmount,
      depositDue,
      remainingDue,
    });
  });

  it('a snapshot that is not JSON gives 0 and the price, with a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(directPaymentFigures(direct({ policy_snapshot: '{oops' }))).toMatchObject({
      depositAmount: 0,
      remainingAmount: 200,
    });
    expect(warn.mock.calls[0]?.[0]).toBe('Invalid policy snapshot');
  });

  it('prints amounts with two decimals at most', () => {
    const { remainingAmount } = directPaymentFigures(direct({ total_price: 19.99 }));
    expect([formatMoney(remainingAmount), formatMoney(0.1 + 0.2), formatMoney(450)]).toEqual([
      '13.99',
      '0.3',
      '450',
    ]);
  });

  it('lists direct sources that are not cancelled, by check-in', () => {
    const list = directBookings([
      direct({ id: 'late', check_in: '2026-05-01' }),
      direct({ id: 'web', source: 'WEB_CHECKOUT', check_in: '2026-04-02' }),
      direct({ id: 'man', source: 'manual', check_in: '2026-03-01' }),
      direct({ id: 'gone', status: 'cancelled' }),
      direct({ id: 'ota', source: 'BOOKING' }),
      direct({ id: 'upper', source: 'MANUAL' }),
    ]);
    expect(list.map((b) => b.id)).toEqual(['man', 'web', 'late']);
  });

  it('marks and unmarks; unmarking the remainder is PARTIAL even with the deposit never marked', async () => {
    expect(toggleDeposit(direct(), 5)).toEqual({ patch: { deposit_paid_at: 5 } });
    expect(toggleDeposit(direct({ deposit_paid_at: 5 }), 9)).toEqual({
      confirm: '¿Marcar depósito como NO pagado?',
      patch: { deposit_paid_at: null },
    });
    expect(toggleRemainder(direct(), 7).patch).toEqual({ remaining_paid_at: 7, payment_status: 'PAID' });

    const store = await openStore('p1');
    const booking = direct({ remaining_paid_at: 7, payment_status: 'PAID' });
    await store.saveBooking({ ...booking });
    const undo = toggleRemainder(booking, 9);
    expect(undo.confirm).toBe('¿Marcar resto como NO pagado?');
    await store.saveBooking({ ...booking, ...undo.patch });
    expect(await store.getBooking('d1')).toMatchObject({
      remaining_paid_at: null,
      deposit_paid_at: null,
      payment_status: 'PARTIAL',
    });
  });

  it('writes the day a mark was made as its UTC calendar day', () => {
    expect(paidDay(Date.UTC(2026, 2, 31, 23, 30))).toBe('31/03/2026');
  });
});
