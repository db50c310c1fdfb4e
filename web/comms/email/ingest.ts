import { logger, notifyDataChanged, type SQLiteStore } from '../../store';
import type { SecureConfig } from '../secure-config';
import type { CommunicationAccount, Message } from '../store';
import type { EmailIngest } from './ingest-store';
import type { FetchedEmail, MailboxSource } from './mailbox';
import type { EmailParser, ParsedBookingEmail } from './parser';

type Booking = Parameters<SQLiteStore['saveBooking']>[0];
type Apartment = Awaited<ReturnType<SQLiteStore['getAllApartments']>>[number];

export const NO_BOOKING_INFO = 'No se detectó reserva en este correo.';
export const INQUIRY_TEXT = 'Consulta, no es una reserva.';
export const NO_APARTMENT = 'No se encontró el apartamento: ';
/** A booking made from an ingest row names the row here, so a second pass never books it twice. */
export const ownTraveler = (ingestId: string) => `email_ingest_${ingestId}`;

export interface IngestContext {
  store: SQLiteStore;
  secure: SecureConfig;
  parser: EmailParser;
  mailbox: MailboxSource;
  regenerateRequests: () => Promise<unknown>;
  now: () => number;
}

/** The bookings a sync compares e-mails with, read once and kept up to date as it books. */
class BookingIndex {
  private readonly refs = new Set<string>();
  private readonly stays = new Set<string>();
  private readonly travelers = new Set<string>();

  constructor(bookings: readonly Booking[]) {
    for (const b of bookings) this.add(b);
  }

  add(b: Booking): void {
    if (b.external_ref && b.source === 'EMAIL_TRIGGER') this.refs.add(b.external_ref);
    if (b.apartment_id) this.stays.add(stayKey(b.apartment_id, b.check_in, b.check_out, b.guest_name));
    if (b.traveler_id) this.travelers.add(b.traveler_id);
  }

  /** The same booking: this row's own, the same code by e-mail, or the same stay and guest. */
  holds(parse: ParsedBookingEmail, apartment: Apartment | null, ingestId: string): boolean {
    if (this.travelers.has(ownTraveler(ingestId))) return true;
    if (parse.provider_reservation_id && this.refs.has(parse.provider_reservation_id)) return true;
    return (
      !!apartment && this.stays.has(stayKey(apartment.id, parse.start_date, parse.end_date, parse.guest_name))
    );
  }
}

// Empty and NULL dates and names are the same here.
const stayKey = (...parts: (string | null | undefined)[]) => JSON.stringify(parts.map((p) => p ?? ''));

/** The apartment named by the hint: an equal name first, then one the hint contains. */
export function matchApartment(apartments: readonly Apartment[], hint: string | undefined): Apartment | null {
  if (!hint) return null;
  const wanted = hint.toLowerCase();
  const named = apartments.filter((a) => !!a.name);
  return (
    named.find((a) => a.name.toLowerCase() === wanted) ??
    named.find((a) => wanted.includes(a.name.toLowerCase())) ??
    null
  );
}

function bookingFrom(
  parse: ParsedBookingEmail,
  apartment: Apartment,
  ingestId: string,
  now: number,
): Booking {
  const missing = parse.missing_fields.length > 0;
  const fallbackGuest = parse.provider === 'BOOKING' ? 'Booking.com (sin datos)' : 'Huésped Pendiente';
  return {
    id: crypto.randomUUID(),
    property_id: apartment.property_id,
    apartment_id: apartment.id,
    traveler_id: ownTraveler(ingestId),
    check_in: parse.start_date || '',
    check_out: parse.end_date || '',
    status: parse.provider === 'BOOKING' && missing ? 'pending' : 'confirmed',
    total_price: parse.total_price || 0,
    guests: parse.pax_adults || 1,
    source: 'EMAIL_TRIGGER',
    external_ref: parse.provider_reservation_id ?? null,
    created_at: now,
    guest_name: parse.guest_name || fallbackGuest,
    needs_details: missing || parse.provider === 'BOOKING',
    provisional_id: parse.id,
    enrichment_status: missing ? 'PENDING' : 'COMPLETE',
  };
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err)) || 'Error desconocido';

/** One run of the pipeline: unfinished rows first, then every e-mail account's new mail. */
export async function runEmailIngest(ctx: IngestContext): Promise<void> {
  const { store } = ctx;
  const accounts = (await store.getAccounts()).filter((a) => a.type === 'EMAIL');
  const apartments = await store.getAllApartments();
  await store.ensureEmailIngest();
  const run = new IngestRun(ctx, apartments, new BookingIndex(await store.getBookings()));

  for (const row of await store.getUnfinishedEmailIngests()) await run.settle(row, null);

  for (const account of accounts) {
    try {
      const config = await ctx.secure.decryptConfig(account.config_json);
      const fetched = await ctx.mailbox.fetchNew(account, config);
      for (const email of fetched) await run.ingest(email, account);
      await touchAccount(ctx, account.id);
    } catch (err) {
      logger.error(`Error syncing account ${account.name}:`, err);
    }
  }

  // Once for the whole run: each pass reads every booking, and the requests come out the same.
  if (run.confirmedBooked) {
    try {
      await ctx.regenerateRequests();
    } catch (err) {
      logger.error('Error regenerating check-in requests:', err);
    }
  }
}

class IngestRun {
  /** A confirmed booking was made: the check-in requests are due for regeneration. */
  confirmedBooked = false;

  constructor(
    private readonly ctx: IngestContext,
    private readonly apartments: readonly Apartment[],
    private readonly index: BookingIndex,
  ) {}

  /** Records a fetched e-mail (once per mailbox id) and settles it. */
  async ingest(email: FetchedEmail, account: CommunicationAccount): Promise<void> {
    const { store } = this.ctx;
    if (email.id && (await store.hasEmailIngestForMailboxId(email.id))) return;
    const row: EmailIngest = {
      id: crypto.randomUUID(),
      provider: 'OTHER',
      message_id: email.messageId ?? null,
      gmail_message_id: email.id,
      received_at: email.date,
      from_addr: email.from,
      subject: email.subject,
      body_text: email.body,
      body_html: null,
      raw_links_json: [],
      parsed_json: {},
      status: 'NEW',
      error_message: null,
      created_at: this.ctx.now(),
    };
    await store.saveEmailIngest(row);
    await this.settle(row, account.id);
  }

  /** Parses the row's e-mail and links, books or sets it aside; a failure leaves it "ERROR". */
  async settle(row: EmailIngest, accountId: string | null): Promise<void> {
    const { store } = this.ctx;
    try {
      await this.decide(row, accountId);
    } catch (err) {
      logger.error(`Error handling email ${row.id}:`, err);
      try {
        await store.saveEmailIngest({ ...row, status: 'ERROR', error_message: errorText(err) });
      } catch (saveErr) {
        logger.error(`Error handling email ${row.id}:`, saveErr);
      }
    }
  }

  private async decide(row: EmailIngest, accountId: string | null): Promise<void> {
    const { store, parser } = this.ctx;
    const save = (status: EmailIngest['status'], error: string | null = null) =>
      store.saveEmailIngest(Object.assign(row, { status, error_message: error }));

    const message: Message = {
      id: crypto.randomUUID(),
      conversation_id: '',
      account_id: accountId,
      direction: 'INBOUND',
      channel: 'EMAIL',
      status: 'DELIVERED',
      body: row.body_text ?? '',
      content_type: 'text/plain',
      // when the e-mail arrived: a date written without a year counts from it
      created_at: Date.parse(row.received_at ?? '') || this.ctx.now(),
    };
    const parse = await parser.parseBookingEmail(message, row.subject ?? '', row.id, this.apartments);
    if (!parse) {
      row.parsed_json = { info: NO_BOOKING_INFO };
      return save('NEEDS_MANUAL');
    }
    row.provider = parse.provider;
    row.parsed_json = parse as unknown as Record<string, unknown>;
    await save('PARSED');

    if (parse.status === 'INQUIRY') return save('NEEDS_MANUAL', INQUIRY_TEXT);
    const apartment = matchApartment(this.apartments, parse.apartment_hint);
    if (this.index.holds(parse, apartment, row.id)) return save('LINKED');
    if (!apartment) return save('NEEDS_MANUAL', NO_APARTMENT + (parse.apartment_hint || 'Desconocido'));

    const booking = bookingFrom(parse, apartment, row.id, this.ctx.now());
    await store.saveBooking(booking);
    this.index.add(booking);
    if (booking.status === 'confirmed') this.confirmedBooked = true;
    await save('LINKED');
    notifyDataChanged('bookings');
  }
}

/**
 * Stamps the account's last sync on its configuration as stored now: an account deleted
 * meanwhile stays deleted, one saved meanwhile keeps what was saved, and a credential that
 * cannot be read here keeps its stored value.
 */
async function touchAccount(ctx: IngestContext, accountId: string): Promise<void> {
  const { store, secure } = ctx;
  const row = (
    await store.query('SELECT config_json FROM communication_accounts WHERE id = ?', [accountId])
  )[0];
  if (!row) return;
  const stored = typeof row.config_json === 'string' ? row.config_json : null;
  const config = await secure.decryptConfig(stored);
  const sealed = await secure.encryptConfig({ ...config, last_sync_at: ctx.now() }, stored);
  await store.executeWithParams(
    'UPDATE communication_accounts SET config_json = ? WHERE id = ? AND config_json IS ?',
    [sealed, accountId, stored],
  );
}
