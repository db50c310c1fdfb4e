import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { CANNED_EMAILS } from './mailbox';
import { EmailParser, ownValue, readAmount, type ParsedBookingEmail } from './parser';

const NOW = 1_775_800_000_000;
const parser = new EmailParser(
  () => 'parse-1',
  () => NOW,
);
const LOFT = [{ name: 'Loft Central' }];

const parse = (subject: string, body: string | null, apartments: { name: string }[] = []) =>
  parser.parse({ id: 'm1', body }, subject, 'ing-1', apartments);
const must = (subject: string, body: string | null, apartments: { name: string }[] = []) => {
  const result = parse(subject, body, apartments);
  if (!result) throw new Error(`no platform in ${subject}`);
  return result;
};

const canned = (platform: string, guest = 'Ana López') => {
  const e = CANNED_EMAILS.find((c) => c.platform === platform)!;
  return [e.subject, e.body(guest)] as const;
};

/** A small random source with a seed, so a failing text can be found again. */
function seeded(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

beforeAll(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterAll(() => {
  vi.restoreAllMocks();
});

describe.each(['UTC', 'Pacific/Auckland'])('booking e-mail parser in %s', (zone) => {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = before;
  });

  it.each([
    ['Reservation confirmed', 'Sent by Booking.com', 'AIRBNB'],
    ['Your stay', 'Booking.com and Vrbo both listed', 'BOOKING'],
    ['Inquiry about your place', 'nothing else', 'AIRBNB'],
    ['Booking confirmation', '', 'BOOKING'],
    ['HomeAway', '', 'VRBO'],
    ['Solicitud', 'de EscapadaRural', 'ESCAPADA_RURAL'],
    ['Hola', 'Quería preguntar por el piso', null],
  ])('takes "%s" / "%s" for %s', (subject, body, platform) => {
    expect(parser.detectProvider(subject, body)).toBe(platform);
    expect(parse(subject, body)?.provider ?? null).toBe(platform);
  });

  it.each([
    ['Airbnb', 'Reservation code: HM4SW2Q981', 'HM4SW2Q981'],
    ['Airbnb', 'Reservation code #HM4SW2Q981', 'HM4SW2Q981'],
    ['Airbnb', 'Code: ABC123XYZ', undefined],
    ['Airbnb', 'Code ABC123XYZ', 'ABC123XYZ'],
    ['Airbnb', 'Reservation code: ABCDEFGHIJKLMNOPQRST', undefined],
    ['Booking.com', 'Booking number: 4455667788', '4455667788'],
    ['Booking.com: Nueva reserva #9988-77', 'x', '9988-77'],
    ['Vrbo', 'Reservation ID: HA-12345.', 'HA-12345'],
    ['EscapadaRural', 'Reserva nº: 22-ER-99', '22-ER-99'],
    ['EscapadaRural', 'Solicitud recibida: SR-7', 'SR-7'],
  ])('%s: "%s" gives the code %s', (subject, body, code) => {
    expect(must(subject, body).provider_reservation_id).toBe(code);
  });

  it.each([
    ['Airbnb', 'Reservation code HM4SW2Q981', 'Guest', true],
    ['Airbnb', 'Arrive: Marta Gil', 'Marta Gil', false],
    ['Airbnb', 'Guest: Nombre Apellido. Code: ABC123XYZ. Check-in: 2026-02-10.', 'Nombre Apellido', false],
    ['Airbnb', 'Guests: 2\nGuest - Iker Ruiz', 'Iker Ruiz', false],
    ['Booking.com', 'Guest: Reserved via Booking.com', 'Guest Booking.com', true],
    ['Booking.com', 'Guest: Ana Pérez', 'Ana Pérez', false],
    ['Vrbo', 'Traveler: Tom Hill. Dates: 1/2/2026', 'Tom Hill', false],
    ['Vrbo', 'Guest Name: Lea Roy', 'Lea Roy', false],
    ['Vrbo', 'nothing', 'Guest Vrbo', true],
    ['EscapadaRural', 'Nombre cliente: Ana Gil. Fecha entrada: 1/5/2026', 'Ana Gil', false],
    ['EscapadaRural', 'nada', 'Guest EscapadaRural', true],
  ])('%s: "%s" gives the guest %s', (subject, body, guest, missing) => {
    const result = must(subject, body);
    expect(result.guest_name).toBe(guest);
    expect(result.missing_fields.includes('guest_name')).toBe(missing);
  });

  it.each([
    ['12/12/2023', '2023-12-12'],
    ['1/5/2026', '2026-05-01'],
    ['15 Oct 2023', '2023-10-15'],
    ['Oct 15, 2023', '2023-10-15'],
    ['Friday, 12 December 2023', '2023-12-12'],
    ['Sun, September 1, 2024', '2024-09-01'],
    ['2026-02-10', '2026-02-10'],
    ['Feb 29, 2024', '2024-02-29'],
    ['31/02/2024', '31/02/2024'],
    ['Feb 29, 2023', 'Feb 29, 2023'],
    ['2026-13-01', '2026-13-01'],
    ['Smarch 3, 2024', 'Smarch 3, 2024'],
    ['mañana', 'mañana'],
    ['FRIDAY, 13 MARCH 2026', '2026-03-13'],
    ['viernes, 13 de marzo de 2026', '2026-03-13'],
    ['vie., 13 mar. 2026', '2026-03-13'],
    ['Mar 13, 2026', '2026-03-13'],
    ['mar, 5 ene 2027', '2027-01-05'],
    ['13 mar', '13 mar'],
  ])('normalizeDate("%s") is %s', (text, day) => {
    expect(parser.normalizeDate(text)).toBe(day);
  });

  it.each([
    ['Airbnb', 'Stay Oct 15, 2023 to 20 Oct 2023', '2023-10-15', '2023-10-20'],
    // the platform writes a capital and two small letters: other spellings are no stay
    ['Airbnb', 'STAY OCT 15, 2023 TO 20 oct 2023', '', ''],
    ['Airbnb', 'Your flight IB3170 DATE: 27 MAY 2016 DEPARTURE 10:05', '', ''],
    ['Airbnb', 'Ref Abc 12, 2023; stay Oct 15, 2023 to 20 Oct 2023', '2023-10-15', '2023-10-20'],
    ['Booking.com', 'Check-in: Friday, 12 December 2023\nCheck-out: 2023-12-14', '2023-12-12', '2023-12-14'],
    ['Vrbo', 'Dates: 15 Apr 2026 - 20/4/2026', '2026-04-15', '2026-04-20'],
    ['EscapadaRural', 'Fecha entrada: 01/05/2026. Fecha salida: 05/05/2026.', '2026-05-01', '2026-05-05'],
    ['EscapadaRural', 'Fecha entrada: 31/02/2024. Fecha salida: 05/03/2024.', '', '2024-03-05'],
  ])('%s: "%s" reads %s → %s', (subject, body, start, end) => {
    const result = must(subject, body);
    expect([result.start_date, result.end_date, result.check_in, result.check_out]).toEqual([
      start,
      end,
      start,
      end,
    ]);
    expect(result.missing_fields.includes('start_date')).toBe(start === '');
  });

  it('keeps a single Vrbo date as the check-in and lists both dates as missing', () => {
    const result = must('Vrbo', 'Reservation ID: HA-1. Traveler: Eva. Dates: 15/04/2026');
    expect([result.start_date, result.end_date]).toEqual(['2026-04-15', '']);
    expect(result.missing_fields).toEqual(['start_date', 'end_date']);
  });

  it.each([
    ['Airbnb', 'Total: 450,00', 450, 'EUR'],
    ['Airbnb', 'Total: $1,250.50', 1250.5, 'USD'],
    ['Airbnb', 'Total £99', 99, 'GBP'],
    ['Airbnb', 'Subtotal: 10\nTotal: 30', 30, 'EUR'],
    ['EscapadaRural', 'Importe total: 1.250,50 €', 1250.5, 'EUR'],
    ['EscapadaRural', 'Importe total: 300 EUR.', 300, 'EUR'],
    ['Booking.com', 'Price: EUR 320.00', 320, 'EUR'],
    ['Booking.com', 'Price: € 320.00', 320, 'EUR'],
    ['Booking.com', 'Price: CHF 1.000', 1000, 'CHF'],
    ['Booking.com', 'Price: 320.00', 0, 'EUR'],
    ['Airbnb', 'Total (USD) $1,250.50', 1250.5, 'USD'],
    ['Airbnb', 'TOTAL (EUR): 251,06 €', 251.06, 'EUR'],
    ['Booking.com', 'Price (€): 320.00', 320, 'EUR'],
    ['Booking.com', 'Total price (chf) 1.000', 1000, 'CHF'],
  ])('%s: "%s" reads %s %s', (subject, body, amount, currency) => {
    const result = must(subject, body);
    expect([result.total_price, result.currency]).toEqual([amount, currency]);
  });

  it.each([
    ['450,00', 450],
    ['1,250.50', 1250.5],
    ['1.250,50', 1250.5],
    ['1,250', 1250],
    ['12.5', 12.5],
  ])('readAmount("%s") is %s', (text, amount) => {
    expect(readAmount(text)).toBe(amount);
  });

  it('cuts a value before the next label of its line', () => {
    expect(ownValue(' Ana M. Gil. Code: X')).toBe('Ana M. Gil');
    expect(ownValue(' Ana Gil')).toBe('Ana Gil');
  });

  it.each([
    [[{ name: 'Sol' }], 'Solicitud de reserva en EscapadaRural', undefined],
    [[{ name: 'Sol' }], 'Reserva en EscapadaRural: apartamento Sol.', 'Sol'],
    [[{ name: 'Loft' }, { name: 'Loft Central' }], 'EscapadaRural, Loft Central', 'Loft Central'],
    [[{ name: 'Loft' }, { name: 'Loft Central' }], 'EscapadaRural, Loft Norte', 'Loft'],
    [[{ name: 'Mar' }, { name: 'Sur' }], 'EscapadaRural: Sur y Mar', 'Mar'],
    [[{ name: '' }, { name: 'Ático' }], 'EscapadaRural: ático', 'Ático'],
  ])('with %j in "%s" names %s', (apartments, subject, hint) => {
    expect(must(subject, '', apartments).apartment_hint).toBe(hint);
  });

  it('keeps an inquiry an inquiry, and confirms only with both dates and an apartment', () => {
    const body = 'Airbnb: Oct 15, 2023 - Oct 20, 2023. Loft Central. A question about parking';
    expect(must('Stay', body, LOFT).status).toBe('INQUIRY');
    expect(must('Inquiry', 'Airbnb Oct 15, 2023 - Oct 20, 2023 Loft Central', LOFT).status).toBe('INQUIRY');
    expect(must('Stay', 'Airbnb Oct 15, 2023 - Oct 20, 2023 Loft Central', LOFT).status).toBe('CONFIRMED');
    expect(must('Stay', 'Airbnb Oct 15, 2023 - Oct 20, 2023', LOFT).status).toBe('PENDING_DETAILS');
  });

  it.each([
    ['Airbnb', 'Reservation code: HM4SW2Q981 Guest: A\nOct 1, 2026 Oct 3, 2026 Total: 5', 1],
    ['Airbnb', 'Guest: A\nOct 1, 2026 Oct 3, 2026', 0.7],
    ['Vrbo', 'Traveler: A', 0.6],
    ['Airbnb', 'nothing', 0.4],
    ['Booking.com', 'nothing', 0.4],
  ])('%s: "%s" scores %s', (subject, body, score) => {
    expect(must(subject, body).confidence).toBe(score);
  });

  it('snips at most 500 characters of the body, never of the subject', () => {
    const body = `${'é'.repeat(499)}ab${'c'.repeat(100)}`;
    const result = must(`Airbnb ${'S'.repeat(1000)}`, body);
    expect(result.raw_text_snippet).toBe(`${'é'.repeat(499)}a`);
    expect(must('Airbnb', null).raw_text_snippet).toBe('');
  });

  it.each([
    [
      'AIRBNB',
      {
        provider: 'AIRBNB',
        status: 'CONFIRMED',
        // the labelled dates are read (the colon after "Code" still gives no code)
        start_date: '2026-02-10',
        end_date: '2026-02-15',
        guest_name: 'Ana López',
        total_price: 450,
        currency: 'EUR',
        missing_fields: [],
        metadata: {},
        check_in: '2026-02-10',
        check_out: '2026-02-15',
        confidence: 0.8,
      },
    ],
    [
      'BOOKING',
      {
        provider: 'BOOKING',
        provider_reservation_id: '9988776655',
        status: 'CONFIRMED',
        start_date: '2026-03-01',
        end_date: '2026-03-05',
        guest_name: 'Guest Booking.com',
        total_price: 0,
        currency: 'EUR',
        missing_fields: ['guest_name', 'total_price'],
        metadata: {},
        check_in: '2026-03-01',
        check_out: '2026-03-05',
        confidence: 0.8,
      },
    ],
    [
      'VRBO',
      {
        provider: 'VRBO',
        provider_reservation_id: 'HA-12345',
        status: 'CONFIRMED',
        start_date: '2026-04-15',
        end_date: '2026-04-20',
        guest_name: 'Ana López',
        total_price: 600,
        currency: 'EUR',
        missing_fields: [],
        metadata: {},
        check_in: '2026-04-15',
        check_out: '2026-04-20',
        confidence: 1,
      },
    ],
    [
      'ESCAPADA_RURAL',
      {
        provider: 'ESCAPADA_RURAL',
        provider_reservation_id: '22-ER-99',
        status: 'PENDING_DETAILS',
        start_date: '2026-05-01',
        end_date: '2026-05-05',
        guest_name: 'Ana López',
        total_price: 300,
        currency: 'EUR',
        missing_fields: [],
        metadata: {},
        check_in: '2026-05-01',
        check_out: '2026-05-05',
        confidence: 1,
      },
    ],
  ])('reads the canned %s e-mail whole', (platform, expected) => {
    const [subject, body] = canned(platform);
    const result = must(subject, body, LOFT);
    const hint = platform === 'ESCAPADA_RURAL' ? {} : { apartment_hint: 'Loft Central' };
    const whole: ParsedBookingEmail = {
      id: 'parse-1',
      ...(expected as Partial<ParsedBookingEmail>),
      source: 'EMAIL_TRIGGER',
      email_ingest_id: 'ing-1',
      created_at: NOW,
      updated_at: NOW,
      pax_adults: 1,
      raw_text_snippet: body,
      platform: platform as ParsedBookingEmail['platform'],
      source_email_id: 'm1',
      ...hint,
    } as ParsedBookingEmail;
    expect(result).toEqual(whole);
    expect(Object.keys(result).slice(0, 3)).toEqual(
      'provider_reservation_id' in expected
        ? ['id', 'provider', 'provider_reservation_id']
        : ['id', 'provider', 'status'],
    );
  });

  it('keeps the notes of a Booking.com e-mail', () => {
    expect(must('Booking.com', 'Notes: llegada tarde. Guest: Ana').metadata).toEqual({
      notes: 'llegada tarde',
    });
  });

  it('never throws on random text made of the labels and marks it looks for', () => {
    const bits = [
      'Airbnb',
      'Booking.com',
      'Vrbo',
      'EscapadaRural',
      'Reservation code',
      'Code',
      'Guest',
      'Guest Name',
      'Traveler',
      'Total',
      'Price',
      'Notes',
      'Check-in',
      'Check-out',
      'Reserva',
      'Fecha entrada',
      'Fecha salida',
      'Nombre cliente',
      'Importe total',
      ':',
      '#',
      '-',
      '.',
      ',',
      ' ',
      '  ',
      '\n',
      '\t',
      '$',
      '€',
      '£',
      'EUR',
      '12',
      '2026',
      '31/02/2024',
      'Oct 15, 2023',
      '15 Oct 2023',
      '1,250.50',
      'Loft',
      'Ático',
      '\u{1F600}',
      '\u0000',
    ];
    const random = seeded(20260410);
    for (let i = 0; i < 2000; i++) {
      const words = Array.from(
        { length: 1 + Math.floor(random() * 40) },
        () => bits[Math.floor(random() * bits.length)],
      );
      const cut = Math.floor(random() * words.length);
      const subject = words.slice(0, cut).join('');
      const body = random() < 0.1 ? null : words.slice(cut).join('');
      expect(() => parse(subject, body, [{ name: 'Loft' }, { name: 'Ático' }])).not.toThrow();
    }
  });
});
