import type { SQLiteStore } from '../store';
import type { Conversation, Message } from './store';

// Small fixtures shared by this room's tests and benches.

export async function addTraveler(store: SQLiteStore, id: string, telefono: string | null = null) {
  await store.executeWithParams('INSERT INTO travelers (id, nombre, telefono) VALUES (?, ?, ?)', [
    id,
    `Huésped ${id}`,
    telefono,
  ]);
}

export const conversation = (
  id: string,
  traveler_id: string,
  extra: Partial<Conversation> = {},
): Conversation => ({
  id,
  traveler_id,
  subject: `Asunto ${id}`,
  status: 'OPEN',
  last_message_at: 1000,
  last_message_preview: '',
  unread_count: 0,
  tags_json: '[]',
  created_at: 1000,
  updated_at: 1000,
  last_message_direction: 'INBOUND',
  ...extra,
});

export const message = (id: string, conversation_id: string, extra: Partial<Message> = {}): Message => ({
  id,
  conversation_id,
  account_id: 'acc',
  direction: 'OUTBOUND',
  channel: 'EMAIL',
  status: 'PENDING',
  body: `Cuerpo ${id}`,
  content_type: 'text/plain',
  created_at: 1000,
  retry_count: 0,
  last_attempt_at: 0,
  ...extra,
});
