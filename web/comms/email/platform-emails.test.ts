import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { EmailParser, type ParsedBookingEmail } from './parser';

// Host e-mails as the four platforms send them, in English and in Spanish: labels and dates
// in capitals, weekdays, dates without a year, currencies in brackets, the guest on the line
// after its label, after a label of several words, or only in the subject.

const RECEIVED = Date.UTC(2026, 1, 20, 9, 30); // 20 February 2026
const parser = new EmailParser(
  () => 'parse-1',
  () => Date.UTC(2026, 5, 1),
);
const APARTMENTS = [{ name: 'Loft Central' }];

interface Mail {
  subject: string;
  body: string;
  received?: number;
}

const airbnbEn: Mail = {
  subject: 'Reservation confirmed - Laura García arrives Mar 13',
  body: `New booking confirmed! Laura arrives Mar 13.
Send a message to confirm check-in details or welcome Laura.

Laura García
Madrid, Spain
Identity verified · 3 reviews

Loft Central
Entire home/apt

Check-in
FRI, MAR 13
4:00 PM

Checkout
SUN, MAR 15
11:00 AM

Guests
2 adults

Confirmation code
HMQ8X2ZT4N

Guest paid
€95.00 x 2 nights        €190.00
Cleaning fee             €30.00
Guest service fee        €31.06
Total (EUR)              €251.06

Host payout
2-night room fee         €190.00
Host service fee (3.0%)  -€6.60
You earn                 €213.40

Airbnb, Inc.`,
};

const airbnbEs: Mail = {
  subject: 'Reserva confirmada: Laura García llega el 13 mar.',
  body: `¡Nueva reserva confirmada! Laura llega el 13 mar.
Envía un mensaje a Laura para confirmar los detalles de la llegada o darle la bienvenida.

Laura García
Madrid, España
Identidad verificada · 3 evaluaciones

Loft Central
Alojamiento entero

Llegada
vie, 13 mar
16:00

Salida
dom, 15 mar
11:00

Huéspedes
2 adultos

Código de confirmación
HMQ8X2ZT4N

El huésped ha pagado
95,00 € x 2 noches       190,00 €
Tarifa de limpieza       30,00 €
Comisión de servicio     31,06 €
Total (EUR)              251,06 €

Cobro del anfitrión
Ganas                    213,40 €

Airbnb Ireland UC`,
};

const bookingEn: Mail = {
  subject: 'Booking.com - New booking! (4455667788, Friday, 13 March 2026)',
  body: `Booking.com

New booking!

Property name: Loft Central
Booking number: 4455667788
Guest name: Laura García
CHECK-IN: FRIDAY, 13 MARCH 2026
CHECK-OUT: SUNDAY, 15 MARCH 2026
Number of guests: 2
Total price (EUR): € 251.06
Commission: € 37.66

Special requests: We will arrive around 22:00.`,
};

const bookingEs: Mail = {
  subject: 'Booking.com - ¡Nueva reserva! (4455667788, viernes, 13 de marzo de 2026)',
  body: `Booking.com

¡Nueva reserva!

Nombre del alojamiento: Loft Central
Número de reserva: 4455667788
Nombre del cliente:
Laura García
Entrada: viernes, 13 de marzo de 2026
Salida: domingo, 15 de marzo de 2026
Número de huéspedes: 2
Precio total: 251,06 €
Comisión: 37,66 €

Peticiones especiales: Llegaremos sobre las 22:00.`,
};

const vrboEn: Mail = {
  subject: 'Instant Booking from Laura García: Mar 13 - Mar 15, 2026 - Vrbo #3312456',
  body: `Vrbo

You have a new booking!

TRAVELER NAME
Laura García

RESERVATION ID
HA-7K2M9P

PROPERTY
Loft Central · #3312456

CHECK-IN
Fri, Mar 13, 2026

CHECK-OUT
Sun, Mar 15, 2026

GUESTS
2 adults, 0 children

TOTAL (EUR)
€ 251.06`,
};

const vrboEs: Mail = {
  subject: 'Reserva instantánea de Laura García: 13 mar - 15 mar 2026 - Vrbo #3312456',
  body: `Vrbo

¡Tienes una nueva reserva!

NOMBRE DEL VIAJERO
Laura García

ID DE RESERVA
HA-7K2M9P

ALOJAMIENTO
Loft Central · #3312456

LLEGADA
vie, 13 mar 2026

SALIDA
dom, 15 mar 2026

HUÉSPEDES
2 adultos, 0 niños

TOTAL (EUR)
251,06 €`,
};

const escapadaEs: Mail = {
  subject: 'Nueva reserva en EscapadaRural: 22-ER-99',
  body: `EscapadaRural

¡Enhorabuena! Tienes una nueva reserva confirmada.

Reserva nº: 22-ER-99
Alojamiento: Loft Central
Nombre del cliente:
Laura García
Teléfono: +34 600 000 000
Fecha de entrada: viernes, 13 de marzo de 2026
Fecha de salida: 15/03/2026
Número de personas: 2
Importe total (IVA incluido): 251,06 €`,
};

const escapadaCapitals: Mail = {
  subject: 'ESCAPADARURAL - RESERVA CONFIRMADA',
  body: `RESERVA: 22-ER-99
ALOJAMIENTO: LOFT CENTRAL
NOMBRE CLIENTE: LAURA GARCÍA
FECHA ENTRADA: VIE 13 MAR
FECHA SALIDA: DOM 15 MAR
IMPORTE TOTAL: 251,06 EUR`,
};

// The stay's labels side by side and their dates on the next line, the guest only in the
// subject and after a running "guest".
const airbnbColumns: Mail = {
  subject: 'Reservation confirmed - Laura García arrives Jun 27',
  body: `New booking confirmed! Your guest arrives. You can check your upcoming reservations at any time.

Laura García
Identity verified · 3 reviews

Loft Central
Entire home/apt

Check-in      Checkout
THU, JUN 27, 2024      MON, JUL 1, 2024
4:00 PM      11:00 AM

Guests
2 adults

Confirmation code
HMQ8X2ZT4N

Total (EUR)   €251.06`,
  received: Date.UTC(2024, 5, 1, 9),
};

const STAY = {
  start_date: '2026-03-13',
  end_date: '2026-03-15',
  guest_name: 'Laura García',
  total_price: 251.06,
  currency: 'EUR',
  missing_fields: [],
  apartment_hint: 'Loft Central',
  status: 'CONFIRMED',
};

beforeAll(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterAll(() => {
  vi.restoreAllMocks();
});

const parse = (mail: Mail) =>
  parser.parse(
    { id: 'm1', body: mail.body, created_at: mail.received ?? RECEIVED },
    mail.subject,
    'ing-1',
    APARTMENTS,
  );

const fields = (r: ParsedBookingEmail | null) =>
  r && {
    provider: r.provider,
    provider_reservation_id: r.provider_reservation_id,
    start_date: r.start_date,
    end_date: r.end_date,
    guest_name: r.guest_name,
    total_price: r.total_price,
    currency: r.currency,
    missing_fields: r.missing_fields,
    apartment_hint: r.apartment_hint,
    status: r.status,
  };

describe.each(['UTC', 'Pacific/Auckland'])('booking e-mails as the platforms write them, in %s', (zone) => {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = before;
  });

  it.each<[string, Mail, Record<string, unknown>]>([
    ['Airbnb, English', airbnbEn, { provider: 'AIRBNB', provider_reservation_id: 'HMQ8X2ZT4N', ...STAY }],
    ['Airbnb, Spanish', airbnbEs, { provider: 'AIRBNB', provider_reservation_id: 'HMQ8X2ZT4N', ...STAY }],
    [
      'Booking.com, English',
      bookingEn,
      { provider: 'BOOKING', provider_reservation_id: '4455667788', ...STAY },
    ],
    [
      'Booking.com, Spanish',
      bookingEs,
      { provider: 'BOOKING', provider_reservation_id: '4455667788', ...STAY },
    ],
    ['Vrbo, English', vrboEn, { provider: 'VRBO', provider_reservation_id: 'HA-7K2M9P', ...STAY }],
    ['Vrbo, Spanish', vrboEs, { provider: 'VRBO', provider_reservation_id: 'HA-7K2M9P', ...STAY }],
    [
      'EscapadaRural',
      escapadaEs,
      { provider: 'ESCAPADA_RURAL', provider_reservation_id: '22-ER-99', ...STAY },
    ],
    [
      'EscapadaRural in capitals, dates without a year',
      escapadaCapitals,
      {
        provider: 'ESCAPADA_RURAL',
        provider_reservation_id: '22-ER-99',
        ...STAY,
        guest_name: 'LAURA GARCÍA',
      },
    ],
    [
      'Airbnb, a stay in the next year',
      {
        ...airbnbEs,
        subject: 'Reserva confirmada: Laura García llega el 5 ene.',
        body: airbnbEs.body.replace('vie, 13 mar', 'mar, 5 ene').replace('dom, 15 mar', 'jue, 7 ene'),
        received: Date.UTC(2026, 11, 20, 12),
      },
      { start_date: '2027-01-05', end_date: '2027-01-07' },
    ],
  ])('%s', (_name, mail, expected) => {
    expect(fields(parse(mail))).toMatchObject(expected);
  });

  it.each<[string, Mail, Record<string, unknown>]>([
    [
      'labels in columns, the guest in the subject',
      airbnbColumns,
      {
        start_date: '2024-06-27',
        end_date: '2024-07-01',
        guest_name: 'Laura García',
        missing_fields: [],
        status: 'CONFIRMED',
      },
    ],
    [
      'labels in columns with tabs, in the other order',
      {
        ...airbnbColumns,
        body: airbnbColumns.body.replace(
          'Check-in      Checkout\nTHU, JUN 27, 2024      MON, JUL 1, 2024',
          'Checkout\tCheck-in\nMON, JUL 1, 2024\tTHU, JUN 27, 2024',
        ),
      },
      { start_date: '2024-06-27', end_date: '2024-07-01' },
    ],
    [
      'columns whose values do not line up: no date is taken from its neighbour',
      {
        ...airbnbColumns,
        body: airbnbColumns.body.replace('THU, JUN 27, 2024      MON, JUL 1, 2024', 'THU, JUN 27, 2024'),
      },
      { end_date: '', missing_fields: expect.arrayContaining(['end_date']) },
    ],
    [
      'no name in the subject: the sentence after "guest" is no guest',
      { ...airbnbColumns, subject: 'Reservation confirmed for Loft Central' },
      { guest_name: 'Guest', missing_fields: ['guest_name'] },
    ],
    [
      'no name in the subject: a name right after "guest" in running text',
      {
        ...airbnbColumns,
        subject: 'Reservation confirmed for Loft Central',
        body: airbnbColumns.body.replace(
          'Your guest arrives.',
          'Your guest Laura García arrives on Thursday.',
        ),
      },
      { guest_name: 'Laura García', missing_fields: [] },
    ],
    [
      "the guest's own label comes before the subject",
      { ...airbnbColumns, body: `Guest: Ana Ruiz\n${airbnbColumns.body}` },
      { guest_name: 'Ana Ruiz' },
    ],
  ])('Airbnb as sent today: %s', (_name, mail, expected) => {
    expect(fields(parse(mail))).toMatchObject(expected);
    expect(parse(mail)!.check_in).not.toBe(parse(mail)!.check_out || 'none');
  });

  // What an HTML table of the stay becomes as text: its cells one blank apart, or more.
  const COLUMNS = 'Check-in      Checkout\nTHU, JUN 27, 2024      MON, JUL 1, 2024';
  it.each<[string, string, Record<string, unknown>]>([
    [
      'labels and dates one blank apart',
      'Check-in Checkout\nTHU, JUN 27, 2024 MON, JUL 1, 2024',
      { start_date: '2024-06-27', end_date: '2024-07-01' },
    ],
    [
      'one blank apart, in the other order',
      'Checkout Check-in\nMON, JUL 1, 2024 THU, JUN 27, 2024',
      { start_date: '2024-06-27', end_date: '2024-07-01' },
    ],
    [
      'labels apart, dates one blank apart',
      'Check-in      Checkout\nTHU, JUN 27, 2024 MON, JUL 1, 2024',
      { start_date: '2024-06-27', end_date: '2024-07-01' },
    ],
    [
      'in Spanish, without the year',
      'Llegada Salida\njue, 27 jun lun, 1 jul',
      { start_date: '2024-06-27', end_date: '2024-07-01' },
    ],
    [
      'one date under two labels: neither is taken for the other',
      'Check-in Checkout\nTHU, JUN 27, 2024',
      { start_date: '', end_date: '', missing_fields: expect.arrayContaining(['start_date', 'end_date']) },
    ],
    [
      'a time beside the dates: no column is read by guess',
      'Check-in Checkout\nTHU, JUN 27, 2024 4:00 PM MON, JUL 1, 2024',
      { start_date: '', end_date: '' },
    ],
  ])('Airbnb stay in columns: %s', (_name, rows, expected) => {
    const mail = { ...airbnbColumns, body: airbnbColumns.body.replace(COLUMNS, rows) };
    expect(fields(parse(mail))).toMatchObject(expected);
  });

  it('keeps the notes of a Booking.com e-mail in either language', () => {
    expect(parse(bookingEn)!.metadata).toEqual({ notes: 'We will arrive around 22:00.' });
    expect(parse(bookingEs)!.metadata).toEqual({ notes: 'Llegaremos sobre las 22:00.' });
  });

  it.each<[string, Mail, Record<string, unknown>]>([
    [
      'Airbnb without the name in the subject: "Guest paid" is no guest',
      { ...airbnbEn, subject: 'Reservation confirmed for Loft Central' },
      { guest_name: 'Guest', missing_fields: ['guest_name'] },
    ],
    [
      'Airbnb in Spanish without the name in the subject: "El huésped ha pagado" is no guest',
      { ...airbnbEs, subject: 'Reserva confirmada en Loft Central' },
      { guest_name: 'Guest', missing_fields: ['guest_name'] },
    ],
    [
      'Booking.com without a guest: the next line is another label',
      {
        ...bookingEs,
        body: bookingEs.body.replace('Nombre del cliente:\nLaura García\n', 'Nombre del cliente:\n'),
      },
      { guest_name: 'Guest Booking.com', missing_fields: ['guest_name'] },
    ],
    [
      'Booking.com with a price but no currency',
      { ...bookingEs, body: bookingEs.body.replace('Precio total: 251,06 €', 'Precio total: 251,06') },
      { total_price: 0, missing_fields: ['total_price'] },
    ],
    [
      'Vrbo with a check-out that is no date',
      { ...vrboEn, body: vrboEn.body.replace('Sun, Mar 15, 2026', 'See itinerary') },
      {
        start_date: '2026-03-13',
        end_date: '',
        missing_fields: ['start_date', 'end_date'],
        status: 'PENDING_DETAILS',
      },
    ],
    [
      "EscapadaRural without the amount's currency",
      { ...escapadaEs, body: escapadaEs.body.replace('251,06 €', '251,06') },
      { total_price: 0, missing_fields: [] },
    ],
  ])('a field not found is missing, never a neighbouring word: %s', (_name, mail, expected) => {
    expect(fields(parse(mail))).toMatchObject(expected);
  });
});
