// The booking e-mail pipeline with the rooms it works with wired as the app entry wires them:
// the real booking store and the guests room's check-in requests, on real sql.js.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CANNED_EMAILS,
  EmailChannelProvider,
  SecureConfig,
  type CommunicationAccount,
  type FetchedEmail,
  type MailboxSource,
} from './comms';
import { checkinService, connectGuestsStore } from './guests';
import { CredentialVault, memoryKeyStore, type SQLiteStore } from './store';
import { openStore } from './store/test-helpers';

const vault = new CredentialVault(memoryKeyStore());
const secure = new SecureConfig(() => vault);
const PASSWORD = 'app-password-9731';

let store: SQLiteStore;
let online: boolean;
let errors: ReturnType<typeof vi.spyOn>;

/** Hands out the batches given, one per fetch; `during` runs while a fetch waits. */
class ListMailbox implements MailboxSource {
  batches: FetchedEmail[][] = [];
  fetches: string[] = [];
  during: ((account: CommunicationAccount) => Promise<void>) | null = null;
  failFor = new Set<string>();
  async fetchNew(account: CommunicationAccount): Promise<FetchedEmail[]> {
    this.fetches.push(account.id);
    await new Promise((r) => setTimeout(r, 5));
    if (this.during) await this.during(account);
    if (this.failFor.has(account.id)) throw new Error('IMAP down');
    return this.batches.shift() ?? [];
  }
}

let mailbox: ListMailbox;
let provider: EmailChannelProvider;
let seq = 0;

function email(platform: string, guest = 'Ana López', id = `GMAIL_${++seq}`): FetchedEmail {
  const canned = CANNED_EMAILS.find((c) => c.platform === platform)!;
  return {
    id,
    date: '2026-04-10T08:00:00.000Z',
    from: canned.from,
    subject: canned.subject,
    body: canned.body(guest),
  };
}

const literal = (subject: string, body: string, id = `GMAIL_${++seq}`): FetchedEmail => ({
  id,
  date: '2026-04-10T08:00:00.000Z',
  from: 'automated@airbnb.com',
  subject,
  body,
});

async function addAccount(id: string, name = `${id}@casa.es`, type = 'EMAIL') {
  const config_json = await secure.encryptConfig({ email: name, encrypted_password: PASSWORD });
  await store.saveAccount({ id, name, type, config_json, is_active: true, created_at: 1 });
}

const ingests = () => store.query('SELECT * FROM email_ingest ORDER BY created_at, rowid');
const emailBookings = () =>
  store.query("SELECT * FROM bookings WHERE source = 'EMAIL_TRIGGER' ORDER BY created_at, rowid");

async function syncWith(...batch: FetchedEmail[]) {
  mailbox.batches.push(batch);
  return provider.syncInbound();
}

beforeEach(async () => {
  vi.useFakeTimers({ now: new Date('2026-04-10T10:00:00Z'), toFake: ['Date'] });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  store = await openStore('p1');
  connectGuestsStore(() => store);
  await store.saveProperty({ id: 'prop1', name: 'Casa Azul' });
  await store.saveApartment({ id: 'apt-loft', property_id: 'prop1', name: 'Loft' });
  await store.saveApartment({ id: 'apt-central', property_id: 'prop1', name: 'Loft Central' });
  await addAccount('acc');
  online = true;
  mailbox = new ListMailbox();
  provider = new EmailChannelProvider({
    store: () => store,
    online: () => online,
    secure,
    mailbox,
    regenerateRequests: () => checkinService.regenerateRequests(),
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('booking e-mail pipeline', () => {
  it('books a Booking.com e-mail as pending in the apartment it names, and links its copy', async () => {
    expect(await syncWith(email('BOOKING'))).toEqual({ ran: true });
    const [row] = await ingests();
    const [booking] = await emailBookings();
    const parsed = JSON.parse(String(row!.parsed_json));
    expect(row).toMatchObject({ provider: 'BOOKING', status: 'LINKED', error_message: null });
    expect(booking).toMatchObject({
      apartment_id: 'apt-central',
      property_id: 'prop1',
      traveler_id: `email_ingest_${row!.id}`,
      status: 'pending',
      guest_name: 'Guest Booking.com',
      check_in: '2026-03-01',
      check_out: '2026-03-05',
      external_ref: '9988776655',
      needs_details: 1,
      enrichment_status: 'PENDING',
      provisional_id: parsed.id,
      project_id: 'p1',
    });

    await syncWith(email('BOOKING'));
    expect((await ingests()).map((r) => r.status)).toEqual(['LINKED', 'LINKED']);
    expect(await emailBookings()).toHaveLength(1);
  });

  it('confirms a Vrbo e-mail and raises its check-in request; sets aside one naming no apartment', async () => {
    await syncWith(email('VRBO'), email('ESCAPADA_RURAL'));
    const [vrbo, escapada] = await ingests();
    const bookings = await emailBookings();
    expect(bookings).toHaveLength(1);
    expect(bookings[0]).toMatchObject({
      status: 'confirmed',
      check_in: '2026-04-15',
      check_out: '2026-04-20',
      total_price: 600,
      external_ref: 'HA-12345',
      needs_details: 0,
      enrichment_status: 'COMPLETE',
    });
    expect(vrbo!.status).toBe('LINKED');
    expect(escapada).toMatchObject({
      provider: 'ESCAPADA_RURAL',
      status: 'NEEDS_MANUAL',
      error_message: 'No se encontró el apartamento: Desconocido',
    });
    const requests = await store.getCheckInRequests();
    expect(requests.map((r) => r.booking_id)).toEqual([bookings[0]!.id]);
  });

  // The canned Airbnb e-mail without its dates.
  const dateless = (guest: string) =>
    literal(
      'Reserva confirmada - ABC123XYZ',
      `Reservation confirmed. Guest: ${guest}. House: Loft Central. Total: 450€.`,
    );

  it('books a dateless Airbnb e-mail and links its copy by apartment, nights and guest', async () => {
    await syncWith(dateless('Marta Gil'));
    await syncWith(dateless('Marta Gil'), dateless('Iker Ruiz'));
    const bookings = await emailBookings();
    expect(bookings.map((b) => [b.guest_name, b.check_in, b.check_out, b.status, b.needs_details])).toEqual([
      ['Marta Gil', '', '', 'confirmed', 1],
      ['Iker Ruiz', '', '', 'confirmed', 1],
    ]);
    expect(bookings[0]!.enrichment_status).toBe('PENDING');
    expect((await ingests()).map((r) => r.status)).toEqual(['LINKED', 'LINKED', 'LINKED']);
  });

  it('links a copy whose stored booking has NULL dates', async () => {
    await syncWith(dateless('Marta Gil'));
    await store.executeWithParams(
      "UPDATE bookings SET check_in = NULL, check_out = NULL WHERE source = 'EMAIL_TRIGGER'",
    );
    await syncWith(dateless('Marta Gil'));
    expect(await emailBookings()).toHaveLength(1);
  });

  it('gives an e-mail its own booking beside another on the same nights, leaving that one as it was', async () => {
    await store.saveBooking({
      id: 'manual-1',
      property_id: 'prop1',
      apartment_id: 'apt-central',
      check_in: '2026-04-15',
      check_out: '2026-04-20',
      status: 'confirmed',
      guest_name: 'Otro Huésped',
      source: 'MANUAL',
      total_price: 500,
    });
    const before = (await store.query("SELECT * FROM bookings WHERE id = 'manual-1'"))[0];
    await syncWith(email('VRBO'));
    expect(await emailBookings()).toHaveLength(1);
    expect((await store.query("SELECT * FROM bookings WHERE id = 'manual-1'"))[0]).toEqual(before);
    expect((await ingests())[0]!.status).toBe('LINKED');
  });

  it('reads a date without a year as the first such day on or after the e-mail arrived', async () => {
    const body = (arrival: string, departure: string) =>
      `Airbnb\nLoft Central\nCheck-in\n${arrival}\n4:00 PM\nCheckout\n${departure}\n11:00 AM\nTotal (EUR) €251.06`;
    const december = {
      ...literal('Reservation confirmed - Laura García arrives Jan 5', body('TUE, JAN 5', 'THU, JAN 7')),
    };
    december.date = '2026-12-20T09:30:00.000Z';
    await syncWith(december);
    const [booking] = await emailBookings();
    expect([booking!.guest_name, booking!.check_in, booking!.check_out, booking!.total_price]).toEqual([
      'Laura García',
      '2027-01-05',
      '2027-01-07',
      251.06,
    ]);
  });

  it('never gives the booking of "Loft Central" to "Loft"', async () => {
    await syncWith(email('VRBO'));
    expect((await emailBookings()).map((b) => b.apartment_id)).toEqual(['apt-central']);
  });

  it('ingests a mailbox id once, within a fetch and across syncs', async () => {
    await syncWith(email('VRBO', 'Ana', 'GMAIL_same'), email('VRBO', 'Ana', 'GMAIL_same'));
    await syncWith(email('VRBO', 'Ana', 'GMAIL_same'));
    expect(await ingests()).toHaveLength(1);
    expect(await emailBookings()).toHaveLength(1);
  });

  it('never books an inquiry, and sets aside an e-mail of no platform', async () => {
    await syncWith(
      literal('Inquiry about Loft Central', 'Airbnb: Oct 15, 2026 - Oct 20, 2026. Guest: Eva Sol'),
      literal('Hola', 'Quería saber si el Loft Central tiene parking'),
    );
    const [inquiry, other] = await ingests();
    expect(inquiry).toMatchObject({ status: 'NEEDS_MANUAL', error_message: 'Consulta, no es una reserva.' });
    expect(other).toMatchObject({
      status: 'NEEDS_MANUAL',
      provider: 'OTHER',
      parsed_json: JSON.stringify({ info: 'No se detectó reserva en este correo.' }),
    });
    expect(await emailBookings()).toHaveLength(0);
  });

  it('marks a row ERROR when its booking cannot be written, and books it once on the next sync', async () => {
    await store.execute(
      "CREATE TRIGGER no_email_bookings BEFORE INSERT ON bookings WHEN NEW.source = 'EMAIL_TRIGGER' BEGIN SELECT RAISE(ABORT, 'bloqueado por prueba'); END",
    );
    await syncWith(email('VRBO'));
    const [failed] = await ingests();
    expect(failed).toMatchObject({
      status: 'ERROR',
      error_message: expect.stringContaining('bloqueado por prueba'),
    });
    expect(await emailBookings()).toHaveLength(0);

    await store.execute('DROP TRIGGER no_email_bookings');
    await syncWith();
    expect((await ingests()).map((r) => [r.id, r.status, r.error_message])).toEqual([
      [failed!.id, 'LINKED', null],
    ]);
    await syncWith();
    expect(await emailBookings()).toHaveLength(1);
  });

  it('books a row left unfinished once, also after its booking was completed by hand', async () => {
    await syncWith(email('AIRBNB', 'Marta Gil'));
    const [row] = await ingests();
    await store.executeWithParams(
      "UPDATE bookings SET check_in = '2026-06-01', check_out = '2026-06-04' WHERE source = 'EMAIL_TRIGGER'",
    );
    await store.executeWithParams("UPDATE email_ingest SET status = 'PARSED' WHERE id = ?", [row!.id]);
    await syncWith();
    expect((await ingests())[0]!.status).toBe('LINKED');
    expect(await emailBookings()).toHaveLength(1);
  });

  it('stamps the last sync on the sealed configuration, and never brings back an account deleted meanwhile', async () => {
    await addAccount('gone');
    await addAccount('late');
    mailbox.during = async (account) => {
      if (account.id === 'gone') await store.deleteAccount('gone');
    };
    const seal = secure.encryptConfig.bind(secure);
    vi.spyOn(secure, 'encryptConfig').mockImplementation(async (config, stored) => {
      if (config.email === 'late@casa.es') await store.deleteAccount('late');
      return seal(config, stored);
    });
    await syncWith();
    const accounts = await store.query('SELECT id, config_json FROM communication_accounts ORDER BY id');
    expect(accounts.map((a) => a.id)).toEqual(['acc']);
    const stored = JSON.parse(String(accounts[0]!.config_json));
    expect(stored.last_sync_at).toBe(Date.now());
    expect(stored.encrypted_password).toMatch(/^vnc1:/);
    expect(String(accounts[0]!.config_json)).not.toContain(PASSWORD);
    expect((await secure.decryptConfig(String(accounts[0]!.config_json))).encrypted_password).toBe(PASSWORD);
  });

  it('keeps a credential this installation cannot read', async () => {
    const foreign = 'vnc1:AAAAAAAAAAAAAAAA.AAAAAAAAAAAAAAAAAAAAAA==';
    await store.executeWithParams('UPDATE communication_accounts SET config_json = ? WHERE id = ?', [
      JSON.stringify({ email: 'acc@casa.es', encrypted_password: foreign }),
      'acc',
    ]);
    await syncWith();
    const stored = JSON.parse(
      String((await store.query('SELECT config_json FROM communication_accounts'))[0]!.config_json),
    );
    expect(stored).toMatchObject({ encrypted_password: foreign, last_sync_at: Date.now() });
  });

  it('goes on with the next account when one fails, and reads only e-mail accounts', async () => {
    await addAccount('broken');
    await addAccount('wa', 'WhatsApp', 'WHATSAPP');
    mailbox.failFor.add('broken');
    await syncWith(email('VRBO'));
    expect(mailbox.fetches.sort()).toEqual(['acc', 'broken']);
    expect(errors).toHaveBeenCalledWith('Error syncing account broken@casa.es:', expect.any(Error));
    const broken = (
      await store.query("SELECT config_json FROM communication_accounts WHERE id = 'broken'")
    )[0];
    expect(JSON.parse(String(broken!.config_json)).last_sync_at).toBeUndefined();
  });

  it('runs one sync at a time and none while offline, and says why', async () => {
    mailbox.batches.push([email('VRBO')]);
    const first = provider.syncInbound();
    expect(await provider.syncInbound()).toEqual({ ran: false, reason: 'busy' });
    expect(await first).toEqual({ ran: true });
    expect(mailbox.fetches).toEqual(['acc']);
    expect(await emailBookings()).toHaveLength(1);

    online = false;
    expect(await provider.syncInbound()).toEqual({ ran: false, reason: 'offline' });
    expect(mailbox.fetches).toEqual(['acc']);
  });

  it('writes no row without an e-mail account', async () => {
    await store.deleteAccount('acc');
    await syncWith(email('VRBO'));
    expect(mailbox.fetches).toEqual([]);
    expect(await ingests()).toEqual([]);
  });
});
