import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CredentialVault, memoryKeyStore, onDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { SecureConfig } from './secure-config';
import type { Message } from './store';
import { addTraveler, conversation, message } from './test-kit';
import { WhatsAppChannelProvider, isWindowOpen } from './whatsapp';

const NOW = 50_000_000_000;
const MINUTE = 60_000;
const vault = new CredentialVault(memoryKeyStore());
const secure = new SecureConfig(() => vault);
const scripted =
  (...values: number[]) =>
  () =>
    values.shift() ?? 0;

let store: SQLiteStore;
beforeEach(async () => {
  vi.useFakeTimers({ now: NOW });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  store = await openStore();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const provider = (random = scripted()) =>
  new WhatsAppChannelProvider({
    store: () => store,
    online: () => true,
    secure,
    sim: { random, wait: async () => {} },
  });

test.each([
  ['inbound 23 h 59 min ago', 'INBOUND', 24 * 60 - 1, true],
  ['inbound exactly 24 h ago', 'INBOUND', 24 * 60, false],
  ['outbound after the guest wrote, 1 min ago', 'OUTBOUND', 1, false],
])('the 24-hour window: %s', (_case, direction, minutesAgo, open) => {
  const c = conversation('c', 't', {
    last_message_direction: direction,
    last_message_at: NOW - minutesAgo * MINUTE,
  });
  expect(isWindowOpen(c, NOW)).toBe(open);
  expect(isWindowOpen(null, NOW)).toBe(false);
});

describe('the message request', () => {
  const components = [{ type: 'body', parameters: [{ type: 'text', text: 'Ana' }] }];
  type Row = [string, Partial<Message>, string | null, unknown];
  const rows: Row[] = [
    ['text', { body: 'Hola' }, '+34600111222', { type: 'text', text: { body: 'Hola' } }],
    [
      'template',
      {
        content_type: 'template',
        metadata_json: JSON.stringify({ name: 'hello_world', language: 'en_US', components }),
      },
      '+34600111222',
      { type: 'template', template: { name: 'hello_world', language: { code: 'en_US' }, components } },
    ],
    [
      'template without language',
      {
        content_type: 'template',
        metadata_json: JSON.stringify({ name: 'booking_confirmation', components }),
      },
      null,
      {
        to: '000000000',
        type: 'template',
        template: { name: 'booking_confirmation', language: { code: 'es' }, components },
      },
    ],
    [
      '"template" without metadata',
      { content_type: 'template', body: 'Hola' },
      '',
      { type: 'template', text: { body: 'Hola' } },
    ],
  ];
  test.each(rows)('%s', async (_case, fields, phone, expected) => {
    await addTraveler(store, 't1', phone);
    await store.saveConversation(conversation('c1', 't1'));
    await store.saveAccount({
      id: 'wa',
      name: 'WA',
      type: 'WHATSAPP',
      is_active: true,
      created_at: 1,
      config_json: await secure.encryptConfig({ access_token: 'tok' }),
    });
    await store.saveMessage(message('m1', 'c1', { channel: 'WHATSAPP', account_id: 'wa', ...fields }));
    const wa = provider();
    const send = vi.spyOn(wa, 'sendToMetaAPI');
    await wa.processQueue();
    expect(send).toHaveBeenCalledTimes(1);
    const [config, request] = send.mock.calls[0]!;
    expect(config.access_token).toBe('tok');
    expect(request).toEqual({
      messaging_product: 'whatsapp',
      recipient_type: 'individual',
      to: phone || '000000000',
      ...(expected as object),
    });
  });

  test('metadata that does not parse fails the attempt and is retried', async () => {
    await addTraveler(store, 't1');
    await store.saveConversation(conversation('c1', 't1'));
    await store.saveAccount({
      id: 'wa',
      name: 'WA',
      type: 'WHATSAPP',
      is_active: true,
      created_at: 1,
      config_json: '{}',
    });
    await store.saveMessage(
      message('m1', 'c1', {
        channel: 'WHATSAPP',
        account_id: 'wa',
        content_type: 'template',
        metadata_json: '{nope',
      }),
    );
    const wa = provider();
    const send = vi.spyOn(wa, 'sendToMetaAPI');
    await wa.processQueue();
    expect(send).not.toHaveBeenCalled();
    expect((await store.getMessages('c1'))[0]).toMatchObject({
      status: 'PENDING',
      retry_count: 1,
      error_message: 'Intento 1/5 fallido.',
    });
  });
});

describe('simulated guests writing in', () => {
  test('a traveller whose only conversation is archived gets a new open one, "Chat WhatsApp" without phone', async () => {
    await addTraveler(store, 't1');
    await store.saveConversation(conversation('old', 't1', { status: 'ARCHIVED' }));
    const seen = vi.fn();
    const off = onDataChanged(seen);
    await provider(scripted(0.96, 0)).syncInbound();
    off();
    const open = await store.getConversations('OPEN');
    expect(open).toHaveLength(1);
    expect(open[0]).toMatchObject({
      traveler_id: 't1',
      subject: 'Chat WhatsApp',
      status: 'OPEN',
      last_message_at: NOW,
      last_message_preview: 'Hola, tengo una duda sobre el check-in.',
      unread_count: 1,
      last_message_direction: 'INBOUND',
    });
    expect(await store.getMessages(open[0]!.id)).toMatchObject([
      {
        account_id: 'auto_inbound',
        direction: 'INBOUND',
        channel: 'WHATSAPP',
        status: 'DELIVERED',
        created_at: NOW,
      },
    ]);
    expect(await store.getMessages('old')).toEqual([]);
    expect(seen).toHaveBeenCalledTimes(1);
  });

  test('an open conversation is reused and the phone becomes the subject of a new one; most ticks bring nothing', async () => {
    await addTraveler(store, 'a', '+34 611');
    await addTraveler(store, 'b', '+34 622');
    await store.saveConversation(conversation('ca', 'a', { unread_count: 2 }));
    await provider(scripted(0.95)).syncInbound();
    expect(await store.query('SELECT id FROM messages')).toEqual([]);
    await provider(scripted(0.99, 0.1)).syncInbound(); // the first traveller by name
    expect(await store.getConversationById('ca')).toMatchObject({ unread_count: 3 });
    await provider(scripted(0.99, 0.9)).syncInbound();
    expect((await store.getConversations()).find((c) => c.traveler_id === 'b')).toMatchObject({
      subject: '+34 622',
    });
    expect(
      provider()
        .getTemplates()
        .map((t) => [t.name, t.language]),
    ).toEqual([
      ['booking_confirmation', 'es'],
      ['check_in_instructions', 'es'],
      ['hello_world', 'en_US'],
    ]);
  });
});
