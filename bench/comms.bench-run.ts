/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { EmailChannelProvider, SecureConfig } from '../web/comms';
import { CredentialVault, SQLiteStore, memoryKeyStore } from '../web/store';

const line = (text: string) => process.stdout.write(`comms ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);

const CONVERSATIONS = 5_000;
const PER_CONVERSATION = 20;
const WAITING = 1_000;

async function median(runs: number, fn: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await fn();
    times.push(performance.now() - t);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)]!;
}

/** 5,000 conversations of 20 messages; the newest message of the first 1,000 still waits. */
async function filledStore(secure: SecureConfig): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  const config_json = await secure.encryptConfig({
    email: 'a@x.es',
    imap_host: 'i',
    smtp_host: 's',
    encrypted_password: 'pw',
  });
  await store.saveAccount({
    id: 'acc',
    name: 'a@x.es',
    type: 'EMAIL',
    config_json,
    is_active: true,
    created_at: 1,
  });
  await store.transaction((tx) => {
    for (let t = 0; t < CONVERSATIONS / 5; t++)
      tx.executeWithParams('INSERT INTO travelers (id, nombre) VALUES (?, ?)', [`t${t}`, `Huésped ${t}`]);
    for (let c = 0; c < CONVERSATIONS; c++) {
      tx.executeWithParams(
        'INSERT INTO conversations (id, traveler_id, subject, status, last_message_at, unread_count, tags_json, created_at, updated_at, last_message_direction) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?)',
        [
          `c${c}`,
          `t${c % (CONVERSATIONS / 5)}`,
          `Asunto ${c}`,
          c % 10 ? 'OPEN' : 'ARCHIVED',
          1_000 + c,
          '[]',
          c,
          c,
          'INBOUND',
        ],
      );
      for (let m = 0; m < PER_CONVERSATION; m++) {
        const waiting = c < WAITING && m === PER_CONVERSATION - 1;
        tx.executeWithParams(
          'INSERT INTO messages (id, conversation_id, account_id, direction, channel, status, body, content_type, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
          [
            `m${c}_${m}`,
            `c${c}`,
            'acc',
            m % 2 ? 'OUTBOUND' : 'INBOUND',
            'EMAIL',
            waiting ? 'PENDING' : 'SENT',
            `Mensaje ${m} de la conversación ${c}, con algo de texto.`,
            'text/plain',
            c * 100 + m,
          ],
        );
      }
    }
  });
  return store;
}

test('communications figures', async () => {
  const vault = new CredentialVault(memoryKeyStore());
  const sealed = new SecureConfig(() => vault);
  const store = await filledStore(sealed);
  line(
    `store: ${CONVERSATIONS} conversations, ${CONVERSATIONS * PER_CONVERSATION} messages, ${WAITING} waiting`,
  );

  const open = await median(5, () => store.getConversations());
  const all = await median(5, () => store.getConversations('ALL'));
  const pending = await median(5, () => store.getPendingMessages());
  line(
    `getConversations() ${open.toFixed(1)} ms, ("ALL") ${all.toFixed(1)} ms; getPendingMessages ${pending.toFixed(1)} ms (medians of 5)`,
  );

  const provider = new EmailChannelProvider({
    store: () => store,
    online: () => true,
    secure: sealed,
    sim: { random: () => 0, wait: async () => {} },
  });
  const t = performance.now();
  await provider.processQueue();
  const pass = performance.now() - t;
  const left = (await store.getPendingMessages()).length;
  line(
    `queue pass over ${WAITING} waiting messages, zero wait: ${pass.toFixed(0)} ms, ${(pass / WAITING).toFixed(2)} ms per message (${left} left waiting)`,
  );
  line(`peak RSS ${peak()} MB`);
});
