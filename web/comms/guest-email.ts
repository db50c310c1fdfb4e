// An e-mail to a booking's guest written outside the inbox (the check-in desk's link): it waits
// in the outbound queue, in the booking's conversation, like a reply typed in the Buzón, and
// the e-mail provider's pass sends it.
import { notifyDataChanged, type SQLiteStore } from '../store';
import { accountFor } from './inbox';
import { firstChars } from './provider';
import type { Conversation, Message } from './store';

export interface GuestEmail {
  /** The guest the conversation is with: the e-mail goes to this traveller's address. */
  travelerId: string;
  bookingId: string;
  propertyId?: string | null;
  /** The conversation's subject when the booking has none yet. */
  subject: string;
  body: string;
}

/** Queues the e-mail as a PENDING message of the booking's conversation (made when missing). */
export async function queueGuestEmail(
  store: SQLiteStore,
  email: GuestEmail,
  now = Date.now(),
): Promise<Message> {
  const accounts = await store.getAccounts();
  const existing = await store.getConversationByBookingId(email.bookingId);
  const conversation: Conversation = existing ?? {
    id: crypto.randomUUID(),
    traveler_id: email.travelerId,
    booking_id: email.bookingId,
    property_id: email.propertyId ?? null,
    subject: email.subject,
    status: 'OPEN',
    unread_count: 0,
    tags_json: '[]',
    created_at: now,
  };
  if (!existing) await store.saveConversation({ ...conversation, last_message_at: now, updated_at: now });
  const message: Message = {
    id: crypto.randomUUID(),
    conversation_id: conversation.id,
    account_id: accountFor(accounts, 'EMAIL'),
    direction: 'OUTBOUND',
    channel: 'EMAIL',
    status: 'PENDING',
    body: email.body,
    content_type: 'text/plain',
    created_at: now,
    retry_count: 0,
    last_attempt_at: 0,
  };
  await store.saveMessage(message);
  await store.saveConversation({
    ...conversation,
    status: 'OPEN',
    last_message_at: now,
    last_message_preview: firstChars(email.body, 50),
    last_message_direction: 'OUTBOUND',
    updated_at: now,
  });
  notifyDataChanged('all');
  return message;
}
