import type { Simulation } from '../ports';
import type { ChannelAccountConfig } from '../secure-config';
import type { CommunicationAccount } from '../store';

/** An e-mail as the mailbox hands it over. */
export interface FetchedEmail {
  /** The mailbox's own id of the e-mail. */
  id: string;
  /** The e-mail's Message-ID header, when the mailbox knows it. */
  messageId?: string | null;
  /** Reception time, ISO 8601 UTC. */
  date: string;
  from: string;
  subject: string;
  body: string;
}

/** Where a sync gets an account's new e-mails from. */
export interface MailboxSource {
  fetchNew(account: CommunicationAccount, config: ChannelAccountConfig): Promise<FetchedEmail[]>;
}

const NAMES = [
  ['Lucía', 'Martín'],
  ['Javier', 'Romero'],
  ['Carmen', 'Navarro'],
  ['Daniel', 'Ortega'],
  ['Elena', 'Castro'],
  ['Pablo', 'Iglesias Soto'],
];

/** The four booking e-mails the simulated mailbox yields, for a guest's full name. */
export const CANNED_EMAILS: readonly {
  platform: string;
  from: string;
  subject: string;
  body: (guest: string) => string;
}[] = [
  {
    platform: 'AIRBNB',
    from: 'automated@airbnb.com',
    subject: 'Reserva confirmada - ABC123XYZ para 10 Feb',
    body: (guest) =>
      `Reservation confirmed. Guest: ${guest}. Code: ABC123XYZ. Check-in: 2026-02-10. Check-out: 2026-02-15. House: Loft Central. Total: 450€.`,
  },
  {
    platform: 'BOOKING',
    from: 'noreply@booking.com',
    subject: 'Booking.com: Nueva reserva #9988776655',
    body: () =>
      'Nueva reserva recibida via Pulse. Numero de reserva: 9988776655. Check-in: 2026-03-01. Check-out: 2026-03-05. Apartment: Loft Central.',
  },
  {
    platform: 'VRBO',
    from: 'no-reply@vrbo.com',
    subject: 'Reserva confirmada en Vrbo: HA-12345',
    body: (guest) =>
      `Reservation ID: HA-12345. Traveler: ${guest}. Dates: 15/04/2026 - 20/04/2026. Total: 600€. Accommodation: Loft Central.`,
  },
  {
    platform: 'ESCAPADA_RURAL',
    from: 'reservas@escapadarural.com',
    subject: 'Solicitud de reserva en EscapadaRural: 22-ER-99',
    body: (guest) =>
      `Nueva reserva confirmada: 22-ER-99. Nombre cliente: ${guest}. Fecha entrada: 01/05/2026. Fecha salida: 05/05/2026. Importe total: 300 EUR.`,
  },
];

const pick = <T>(list: readonly T[], r: number): T =>
  list[Math.min(list.length - 1, Math.floor(r * list.length))]!;

/**
 * The mailbox as simulated: no server is spoken to. After a second, half the time one of the
 * four booking e-mails arrives, with a new mailbox id and the time of the fetch.
 */
export class SimulatedMailbox implements MailboxSource {
  constructor(private readonly sim: Simulation) {}

  async fetchNew(): Promise<FetchedEmail[]> {
    await this.sim.wait(1000);
    if (!(this.sim.random() > 0.5)) return [];
    const canned = pick(CANNED_EMAILS, this.sim.random());
    const [first, last] = pick(NAMES, this.sim.random());
    return [
      {
        id: `GMAIL_${crypto.randomUUID()}`,
        messageId: null,
        date: new Date(this.sim.now()).toISOString(),
        from: canned.from,
        subject: canned.subject,
        body: canned.body(`${first} ${last}`),
      },
    ];
  }
}
