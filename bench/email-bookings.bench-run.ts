/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import {
  CANNED_EMAILS,
  EmailChannelProvider,
  EmailParser,
  SecureConfig,
  type FetchedEmail,
} from '../web/comms';
import { checkinService, connectGuestsStore } from '../web/guests';
import { CredentialVault, SQLiteStore, memoryKeyStore } from '../web/store';

const line = (text: string) => process.stdout.write(`email-bookings ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);

const BOOKINGS = 10_000;
const APARTMENTS = 50;
const EMAILS = 200;

function median(runs: number, fn: () => unknown): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)]!;
}

const pad = (n: number) => String(n).padStart(2, '0');
const day = (i: number) => `${pad(1 + (i % 28))}/${pad(1 + ((i >> 5) % 12))}/2027`;

/** E-mail `i` of the four shapes, each for its own stay and code, naming apartment `i % 50`. */
function mail(i: number): FetchedEmail {
  const canned = CANNED_EMAILS[i % 4]!;
  const apartment = `Apartamento ${i % APARTMENTS}`;
  const body = canned
    .body(`Huésped ${i}`)
    .replace('Loft Central', apartment)
    .replace('HA-12345', `HA-${i}`)
    .replace('ABC123XYZ', `ABC${i}XYZ`)
    .replace('15/04/2026', day(i))
    .replace('20/04/2026', day(i + 1))
    .replace('22-ER-99', `22-ER-${i}`)
    .replace('Importe total', `Alojamiento: ${apartment}. Importe total`);
  return {
    id: `GMAIL_bench_${i}`,
    date: new Date().toISOString(),
    from: canned.from,
    subject: canned.subject.replace('9988776655', String(9_000_000_000 + i)),
    body,
  };
}

async function filledStore(secure: SecureConfig): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.saveProperty({ id: 'prop', name: 'Casa' });
  await store.transaction((tx) => {
    for (let a = 0; a < APARTMENTS; a++)
      tx.executeWithParams('INSERT INTO apartments (id, property_id, name, project_id) VALUES (?, ?, ?, ?)', [
        `apt${a}`,
        'prop',
        `Apartamento ${a}`,
        'bench',
      ]);
    for (let b = 0; b < BOOKINGS; b++)
      tx.executeWithParams(
        'INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, guest_name, source, external_ref, project_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [
          `b${b}`,
          'prop',
          `apt${b % APARTMENTS}`,
          `2025-${pad(1 + (b % 12))}-${pad(1 + (b % 27))}`,
          `2025-${pad(1 + (b % 12))}-${pad(2 + (b % 27))}`,
          'confirmed',
          `Cliente ${b}`,
          b % 3 ? 'MANUAL' : 'EMAIL_TRIGGER',
          `REF${b}`,
          'bench',
        ],
      );
  });
  const config_json = await secure.encryptConfig({ email: 'r@casa.es', encrypted_password: 'pw' });
  await store.saveAccount({
    id: 'acc',
    name: 'r@casa.es',
    type: 'EMAIL',
    config_json,
    is_active: true,
    created_at: 1,
  });
  return store;
}

test('e-mail booking figures', async () => {
  const log = console.log;
  console.log = () => {};
  try {
    const parser = new EmailParser();
    const apartments = Array.from({ length: APARTMENTS }, (_, a) => ({ name: `Apartamento ${a}` }));
    for (const canned of CANNED_EMAILS) {
      const message = { id: 'm', body: canned.body('Ana López') };
      const ms = median(2001, () => parser.parse(message, canned.subject, 'ing', apartments));
      line(
        `parseBookingEmail ${canned.platform}: ${(ms * 1000).toFixed(0)} µs (median of 2001, ${APARTMENTS} apartments)`,
      );
    }
    const MB = 1 << 20;
    const bodies: [string, string, string][] = [
      ['Airbnb', 'labels and numbers', 'Guest Total 1,2,3 Code Reservation code Oct 1, 20 '.repeat(MB / 50)],
      ['Airbnb', 'a label then blanks', `Total${' '.repeat(MB)}x`],
      ['Booking.com', 'dots and labels', 'Guest: a. b. c. Price EUR . Check-in: '.repeat(MB / 38)],
      [
        'EscapadaRural',
        'labels without colons',
        'Fecha entrada Nombre cliente Importe total '.repeat(MB / 44),
      ],
    ];
    for (const [subject, what, body] of bodies) {
      const message = { id: 'm', body };
      const ms = median(5, () => parser.parse(message, subject, 'ing', apartments));
      line(
        `parseBookingEmail on a 1 MB one-line body (${subject}, ${what}): ${ms.toFixed(1)} ms (median of 5)`,
      );
    }

    const vault = new CredentialVault(memoryKeyStore());
    const secure = new SecureConfig(() => vault);
    for (const [label, regenerate] of [
      ['with check-in requests regenerated', true],
      ['pipeline alone (no check-in requests)', false],
    ] as const) {
      const store = await filledStore(secure);
      connectGuestsStore(() => store);
      const batch = Array.from({ length: EMAILS }, (_, i) => mail(i));
      const provider = new EmailChannelProvider({
        store: () => store,
        online: () => true,
        secure,
        mailbox: { fetchNew: async () => batch },
        regenerateRequests: regenerate ? () => checkinService.regenerateRequests() : async () => {},
      });
      const t = performance.now();
      await provider.syncInbound();
      const ms = performance.now() - t;
      const statuses = await store.query(
        'SELECT status, COUNT(*) AS n FROM email_ingest GROUP BY status ORDER BY status',
      );
      line(
        `one sync of ${EMAILS} e-mails against ${BOOKINGS} bookings, ${label}: ${ms.toFixed(0)} ms, ${(ms / EMAILS).toFixed(2)} ms per e-mail (${statuses.map((s) => `${s.status} ${s.n}`).join(', ')})`,
      );
      await store.close();
    }
    line(`peak RSS ${peak()} MB`);
  } finally {
    console.log = log;
  }
});
