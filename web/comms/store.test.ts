import { describe, expect, test } from 'vitest';
import { openStore } from '../store/test-helpers';
import { addTraveler, conversation, message } from './test-kit';

describe('conversations and messages', () => {
  test('re-saving keeps the children; deleting the traveller removes all three', async () => {
    const store = await openStore();
    expect((await store.query('PRAGMA foreign_keys'))[0]!.foreign_keys).toBe(1);
    await addTraveler(store, 't1');
    await store.saveConversation(conversation('c1', 't1'));
    await store.saveMessage(message('m1', 'c1'));
    await store.saveMessage(message('m2', 'c1', { created_at: 900 }));
    await store.saveAttachment({ id: 'f1', message_id: 'm1', file_name: 'a.pdf', created_at: 1 });

    await store.saveConversation(conversation('c1', 't1', { last_message_preview: '✓ nuevo' }));
    await store.saveMessage(message('m1', 'c1', { status: 'SENT', sent_at: 5 }));
    expect((await store.getConversationById('c1'))!.last_message_preview).toBe('✓ nuevo');
    expect((await store.getConversationMessages('c1')).map((m) => [m.id, m.status])).toEqual([
      ['m2', 'PENDING'],
      ['m1', 'SENT'],
    ]);
    expect(await store.getMessages('c1')).toEqual(await store.getConversationMessages('c1'));
    expect((await store.getAttachments('m1')).map((a) => a.id)).toEqual(['f1']);

    await store.executeWithParams('DELETE FROM travelers WHERE id = ?', ['t1']);
    for (const table of ['conversations', 'messages', 'message_attachments'])
      expect((await store.query(`SELECT COUNT(*) AS n FROM ${table}`))[0]!.n).toBe(0);
  });

  test('rows break no key: a message for a missing conversation and a conversation for a missing traveller reject', async () => {
    const store = await openStore();
    await expect(store.saveMessage(message('m1', 'nope'))).rejects.toThrow(/FOREIGN KEY/);
    await expect(store.saveConversation(conversation('c1', 'nobody'))).rejects.toThrow(/FOREIGN KEY/);
  });

  test('defaults of a save: direction INBOUND, empty links NULL, queue fields 0', async () => {
    const store = await openStore();
    await addTraveler(store, 't1');
    await store.saveConversation(
      conversation('c1', 't1', { last_message_direction: undefined, booking_id: '' }),
    );
    await store.saveMessage(
      message('m1', 'c1', { retry_count: undefined, last_attempt_at: undefined, error_message: '' }),
    );
    expect(await store.getConversationById('c1')).toMatchObject({
      last_message_direction: 'INBOUND',
      booking_id: null,
    });
    expect((await store.getPendingMessages())[0]).toMatchObject({
      retry_count: 0,
      last_attempt_at: 0,
      error_message: null,
    });
  });

  test('listing: open by default, ALL with archived, newest first; waiting messages of every channel, oldest first', async () => {
    const store = await openStore();
    await addTraveler(store, 't1');
    await store.saveConversation(conversation('old', 't1', { last_message_at: 10, created_at: 1 }));
    await store.saveConversation(conversation('new', 't1', { last_message_at: 30, created_at: 5 }));
    await store.saveConversation(
      conversation('arch', 't1', { status: 'ARCHIVED', last_message_at: 20, created_at: 9 }),
    );
    expect((await store.getConversations()).map((c) => c.id)).toEqual(['new', 'old']);
    expect((await store.getConversations('ALL')).map((c) => c.id)).toEqual(['new', 'arch', 'old']);
    expect((await store.getConversations('ARCHIVED')).map((c) => c.id)).toEqual(['arch']);
    expect((await store.getConversationByTravelerId('t1'))!.id).toBe('arch');
    expect(await store.getConversationByTravelerId('t2')).toBeNull();
    expect((await store.getRecentMessages(2)).map((c) => [c.id, c.metadata])).toEqual([
      ['new', {}],
      ['arch', {}],
    ]);

    await store.saveMessage(message('e2', 'old', { created_at: 3 }));
    await store.saveMessage(message('s1', 'old', { channel: 'SMS', created_at: 2 }));
    await store.saveMessage(message('e1', 'old', { created_at: 1 }));
    await store.saveMessage(message('done', 'old', { status: 'SENT', created_at: 0 }));
    expect((await store.getPendingMessages()).map((m) => m.id)).toEqual(['e1', 's1', 'e2']);
  });
});

describe('accounts and assistant tables', () => {
  test('accounts: only active ones, flag as boolean; deleting one keeps its messages', async () => {
    const store = await openStore();
    const base = { type: 'EMAIL', config_json: '{}', created_at: 1 };
    await store.saveAccount({ ...base, id: 'a1', name: 'a@x.es', is_active: true, property_id: '' });
    await store.saveAccount({ ...base, id: 'a2', name: 'off', is_active: false });
    expect(await store.getAccounts()).toEqual([
      { ...base, id: 'a1', name: 'a@x.es', is_active: true, property_id: null },
    ]);
    await addTraveler(store, 't1');
    await store.saveConversation(conversation('c1', 't1'));
    await store.saveMessage(message('m1', 'c1', { account_id: 'a1' }));
    await store.deleteAccount('a1');
    expect(await store.getAccounts()).toEqual([]);
    expect((await store.getMessages('c1'))[0]!.account_id).toBe('a1');
  });

  test('facts for a context: the apartment overrides the property, else the property', async () => {
    const store = await openStore();
    await store.executeWithParams("INSERT INTO properties (id, name) VALUES ('p1', 'Casa')");
    const fact = (id: string, key: string, value: string, apartment_id: string | null = null) =>
      store.saveAiFact({
        id,
        property_id: 'p1',
        apartment_id,
        key,
        value,
        category: 'wifi',
        is_internal: false,
      });
    await fact('f1', 'wifi_name', 'CasaNet');
    await fact('f2', 'wifi_name', 'AticoNet', 'A');
    await fact('f3', 'door', '1234');
    expect(await store.getAiFactsForContext('p1', 'A')).toEqual({ wifi_name: 'AticoNet', door: '1234' });
    expect(await store.getAiFactsForContext('p1', 'B')).toEqual({ wifi_name: 'CasaNet', door: '1234' });
    expect(await store.getAiFactsForContext('p1')).toEqual({ wifi_name: 'CasaNet', door: '1234' });
    await store.deleteAiFact('f2');
    expect((await store.getAiFacts('p1')).map((f) => [f.id, f.is_internal])).toEqual([
      ['f1', false],
      ['f3', false],
    ]);

    await store.saveAiPersona({
      id: 'p',
      name: 'Ana',
      system_instruction: 'Sé breve',
      is_active: true,
      created_at: 1,
    });
    expect((await store.getAiPersonas())[0]!.is_active).toBe(true);
    await store.logAiInteraction({ id: 'l1', conversation_id: 'c', created_at: 1 });
    expect((await store.query('SELECT final_text_length FROM ai_audit_logs'))[0]!.final_text_length).toBe(0);
  });
});
