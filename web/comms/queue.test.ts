import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { CredentialVault, memoryKeyStore, onDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { EmailChannelProvider } from './email';
import type { ChannelProvider, ProviderDeps } from './provider';
import { SecureConfig } from './secure-config';
import type { Message } from './store';
import { ChannelSyncManager } from './sync-manager';
import { addTraveler, conversation, message } from './test-kit';
import { queueGuestEmail } from './guest-email';
import { WhatsAppChannelProvider } from './whatsapp';

const NOW = 10_000_000;
const vault = new CredentialVault(memoryKeyStore());
const secure = new SecureConfig(() => vault);

/** A random source that answers the given values in turn, then 0 (success). */
const scripted =
  (...values: number[]) =>
  () =>
    values.shift() ?? 0;

let store: SQLiteStore;
let online: boolean;
let errors: MockInstance<typeof console.error>;

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW });
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  online = true;
  store = await openStore();
  await addTraveler(store, 't1', '+34600111222');
  await store.saveConversation(conversation('c1', 't1'));
  const account = { type: 'EMAIL', is_active: true, created_at: 1 };
  await store.saveAccount({
    ...account,
    id: 'acc',
    name: 'a@x.es',
    config_json: await secure.encryptConfig({ encrypted_password: 'pw' }),
  });
  await store.saveAccount({
    ...account,
    id: 'wa',
    name: 'WA',
    type: 'WHATSAPP',
    config_json: await secure.encryptConfig({ access_token: 'tok' }),
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function deps(random: () => number = scripted()): ProviderDeps {
  return {
    store: () => store,
    online: () => online,
    secure,
    sim: { random, wait: async () => {}, now: Date.now },
  };
}

const stored = async (id: string) =>
  (await store.query('SELECT * FROM messages WHERE id = ?', [id]))[0] as unknown as Message;

class AuthFailingEmail extends EmailChannelProvider {
  protected override async transport(): Promise<void> {
    throw new Error('SMTP Auth rejected');
  }
}

describe('one pass of the queue', () => {
  type Row = [string, Partial<Message>, 'EMAIL' | 'WHATSAPP', number[], Partial<Message>];
  const rows: Row[] = [
    [
      'back-off: retry 2 at 7,999 ms is skipped',
      { retry_count: 2, last_attempt_at: NOW - 7_999 },
      'EMAIL',
      [],
      { status: 'PENDING', retry_count: 2 },
    ],
    [
      'back-off: retry 2 at 8,000 ms is attempted',
      { retry_count: 2, last_attempt_at: NOW - 8_000 },
      'EMAIL',
      [0.5],
      { status: 'SENT', sent_at: NOW, error_message: null },
    ],
    [
      'a retry with no last attempt is attempted at once',
      { retry_count: 3, last_attempt_at: 0 },
      'EMAIL',
      [0.1],
      { status: 'SENT' },
    ],
    [
      'a first failure waits for the next try',
      {},
      'EMAIL',
      [0.81],
      {
        status: 'PENDING',
        retry_count: 1,
        last_attempt_at: NOW,
        error_message: 'Intento 1/5: Network Timeout (Simulated)',
      },
    ],
    [
      'WhatsApp retry text',
      { channel: 'WHATSAPP', account_id: 'wa' },
      'WHATSAPP',
      [0.9],
      { status: 'PENDING', retry_count: 1, error_message: 'Intento 1/5 fallido.' },
    ],
    [
      'failure at 5 gives FAILED with the bare reason',
      { retry_count: 5, last_attempt_at: NOW - 64_000 },
      'EMAIL',
      [0.9],
      { status: 'FAILED', retry_count: 5, error_message: 'Network Timeout (Simulated)' },
    ],
    [
      'no account fails at once',
      { account_id: 'default' },
      'EMAIL',
      [],
      { status: 'FAILED', retry_count: 0, error_message: 'FATAL: Cuenta no encontrada' },
    ],
  ];
  test.each(rows)('%s', async (_name, fields, channel, randoms, expected) => {
    await store.saveMessage(message('m1', 'c1', fields));
    const provider =
      channel === 'EMAIL'
        ? new EmailChannelProvider(deps(scripted(...randoms)))
        : new WhatsAppChannelProvider(deps(scripted(...randoms)));
    await provider.processQueue();
    expect(await stored('m1')).toMatchObject(expected);
  });

  test('"Auth" ends an e-mail at once; for WhatsApp it is retried, "Invalid Parameter" ends it', async () => {
    await store.saveMessage(message('e', 'c1'));
    await store.saveMessage(message('w1', 'c1', { channel: 'WHATSAPP', account_id: 'wa' }));
    await store.saveMessage(message('w2', 'c1', { channel: 'WHATSAPP', account_id: 'wa' }));
    await new AuthFailingEmail(deps()).processQueue();
    const wa = new WhatsAppChannelProvider(deps());
    vi.spyOn(wa, 'sendToMetaAPI')
      .mockRejectedValueOnce(new Error('SMTP Auth rejected'))
      .mockRejectedValueOnce(new Error('(#100) Invalid Parameter'));
    await wa.processQueue();
    expect(await stored('e')).toMatchObject({ status: 'FAILED', error_message: 'SMTP Auth rejected' });
    expect(await stored('w1')).toMatchObject({ status: 'PENDING', retry_count: 1 });
    expect(await stored('w2')).toMatchObject({ status: 'FAILED', error_message: '(#100) Invalid Parameter' });
    expect(errors.mock.calls.map((c) => c[0])).toEqual([
      'Email Send Error e:',
      'WA Send Error w1:',
      'WA Send Error w2:',
    ]);
  });

  test('oldest first, SMS left alone, the conversation updated after each send; the pass signals "all"', async () => {
    await store.saveMessage(message('late', 'c1', { created_at: 3, body: 'b'.repeat(60) }));
    await store.saveMessage(message('sms', 'c1', { created_at: 2, channel: 'SMS' }));
    await store.saveMessage(message('early', 'c1', { created_at: 1 }));
    const order: string[] = [];
    const saveMessage = store.saveMessage.bind(store);
    vi.spyOn(store, 'saveMessage').mockImplementation(async (m) => {
      order.push(m.id);
      return saveMessage(m);
    });
    const seen = vi.fn();
    const off = onDataChanged(seen);
    await new EmailChannelProvider(deps()).processQueue();
    off();
    expect(order).toEqual(['early', 'late']);
    expect(await stored('sms')).toMatchObject({ status: 'PENDING', retry_count: 0 });
    expect((await store.getConversationById('c1'))!.last_message_preview).toBe(`✓ ${'b'.repeat(50)}`);
    expect(seen.mock.calls.map((c) => c[0].entity)).toEqual(['all']);

    await store.saveMessage(
      message('w', 'c1', { channel: 'WHATSAPP', account_id: 'wa', body: 'Hola 🙂'.repeat(10) }),
    );
    vi.setSystemTime(NOW + 5);
    await new WhatsAppChannelProvider(deps()).processQueue();
    expect(await store.getConversationById('c1')).toMatchObject({
      last_message_at: NOW + 5,
      last_message_direction: 'OUTBOUND',
      last_message_preview: Array.from('Hola 🙂'.repeat(10)).slice(0, 50).join(''),
    });
  });

  test('an empty pass still signals "all"; offline does nothing at all', async () => {
    const seen = vi.fn();
    const off = onDataChanged(seen);
    await new EmailChannelProvider(deps()).processQueue();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(seen.mock.calls[0]![0].entity).toBe('all');
    await store.saveMessage(message('m1', 'c1'));
    online = false;
    await new EmailChannelProvider(deps()).processQueue();
    off();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(await stored('m1')).toMatchObject({ status: 'PENDING', retry_count: 0, last_attempt_at: 0 });
  });
});

describe('the orchestrator', () => {
  test("one provider's error is logged and spares the other", async () => {
    await store.saveMessage(message('w', 'c1', { channel: 'WHATSAPP', account_id: 'wa' }));
    const manager = new ChannelSyncManager({ store: () => store, online: () => online, secure });
    const broken = { processQueue: () => Promise.reject(new Error('roto')), syncInbound: vi.fn() };
    manager.registerProvider('EMAIL', broken as unknown as ChannelProvider);
    manager.registerProvider('WHATSAPP', new WhatsAppChannelProvider(deps()));
    manager.startBackgroundSync();
    await vi.waitFor(async () => expect((await stored('w')).status).toBe('SENT'));
    manager.stop();
    expect(broken.syncInbound).not.toHaveBeenCalled();
    expect(errors.mock.calls[0]).toEqual(['Error en canal EMAIL:', new Error('roto')]);
    expect([manager.isRunning, manager.intervalId]).toEqual([false, null]);
  });

  test('a stop and a start leave one timer; after a stop no step of a running tick starts', async () => {
    const steps: string[] = [];
    let release = () => {};
    const slow = {
      processQueue: () => {
        steps.push('queue');
        return new Promise<void>((r) => (release = r));
      },
      syncInbound: async () => void steps.push('inbound'),
    };
    const other = {
      processQueue: async () => void steps.push('other queue'),
      syncInbound: async () => void steps.push('other inbound'),
    };
    const manager = new ChannelSyncManager({ store: () => store, online: () => online, secure });
    manager.registerProvider('EMAIL', slow as unknown as ChannelProvider);
    manager.registerProvider('WHATSAPP', other as unknown as ChannelProvider);
    // a mount, its development-time unmount and the second mount
    manager.startBackgroundSync();
    manager.stop();
    manager.startBackgroundSync();
    manager.startBackgroundSync();
    expect(vi.getTimerCount()).toBe(1);
    expect(steps).toEqual(['queue', 'queue']);
    manager.stop(); // the page is left while both passes still run
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(steps).toEqual(['queue', 'queue']);
  });

  test('overlapping ticks and two forceProcess over three messages: one SENT write each', async () => {
    for (const id of ['a', 'b', 'c'])
      await store.saveMessage(message(id, 'c1', { created_at: id.charCodeAt(0) }));
    // each send takes 20 s on the fake clock, so a pass outlasts the 30 s tick; configurations
    // read at once, so only the fake clock paces the passes
    const instant = { decryptConfig: async () => ({}) } as unknown as SecureConfig;
    const email = new EmailChannelProvider({
      store: () => store,
      online: () => online,
      secure: instant,
      sim: { random: () => 0, wait: (ms) => new Promise((r) => setTimeout(r, ms * 20)) },
    });
    const manager = new ChannelSyncManager({ store: () => store, online: () => online, secure });
    manager.registerProvider('EMAIL', email);
    const writes: string[] = [];
    const saveMessage = store.saveMessage.bind(store);
    vi.spyOn(store, 'saveMessage').mockImplementation(async (m) => {
      if (m.status === 'SENT') writes.push(m.id);
      return saveMessage(m);
    });
    manager.startBackgroundSync();
    await vi.advanceTimersByTimeAsync(25_000);
    const first = manager.forceProcess();
    await vi.advanceTimersByTimeAsync(10_000); // the second tick fires meanwhile
    const second = manager.forceProcess();
    await vi.advanceTimersByTimeAsync(200_000);
    await Promise.all([first, second]);
    manager.stop();
    expect(writes.sort()).toEqual(['a', 'b', 'c']);
  });

  test('forceProcess resolves after a pass that read the messages saved before the call', async () => {
    await store.saveMessage(message('first', 'c1', { created_at: 1 }));
    const sends: number[] = [];
    const wait = (ms: number) => {
      sends.push(ms);
      return new Promise<void>((r) => setTimeout(r, ms));
    };
    const email = new EmailChannelProvider({ ...deps(), sim: { random: () => 0, wait } });
    const manager = new ChannelSyncManager({ store: () => store, online: () => online, secure });
    manager.registerProvider('EMAIL', email);
    const running = manager.forceProcess();
    await vi.waitFor(() => expect(sends).toHaveLength(1)); // 'first' is being sent
    await store.saveMessage(message('second', 'c1', { created_at: 2 }));
    let done = false;
    const forced = manager.forceProcess().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(1_000);
    await running;
    expect(done).toBe(false);
    await vi.waitFor(() => expect(sends).toHaveLength(2));
    await vi.advanceTimersByTimeAsync(1_000);
    await forced;
    expect((await stored('second')).status).toBe('SENT');
  });
});

describe("an e-mail queued for a booking's guest", () => {
  const email = (body: string) => ({
    travelerId: 't1',
    bookingId: 'b1',
    propertyId: 'prop_default',
    subject: 'Registro de viajeros para tu estancia',
    body,
  });

  test("waits in the booking's conversation (made once), goes out by the e-mail pass, and reopens an archived one", async () => {
    const first = await queueGuestEmail(store, email('Enlace 1'));
    expect(first).toMatchObject({
      channel: 'EMAIL',
      status: 'PENDING',
      account_id: 'acc',
      direction: 'OUTBOUND',
    });
    const thread = await store.getConversationByBookingId('b1');
    expect(thread).toMatchObject({ traveler_id: 't1', subject: 'Registro de viajeros para tu estancia' });
    expect(thread).toMatchObject({ last_message_preview: 'Enlace 1', last_message_direction: 'OUTBOUND' });

    await new EmailChannelProvider(deps()).processQueue();
    expect(await stored(first.id)).toMatchObject({ status: 'SENT' });

    await store.saveConversation({ ...(await store.getConversationByBookingId('b1'))!, status: 'ARCHIVED' });
    const second = await queueGuestEmail(store, email('Enlace 2'));
    expect(second.conversation_id).toBe(first.conversation_id);
    expect(await store.getConversationByBookingId('b1')).toMatchObject({ status: 'OPEN' });
    expect((await store.getConversations('ALL')).filter((c) => c.booking_id === 'b1')).toHaveLength(1);
  });

  test('a guest not on file is refused by the database and nothing waits', async () => {
    await expect(queueGuestEmail(store, { ...email('x'), travelerId: 'nobody' })).rejects.toThrow();
    expect(await store.getPendingMessages()).toEqual([]);
  });
});
