import { SQLiteStore, registerStoreMethods, type Row } from '../store';
import { registerEmailIngestStore } from './email/ingest-store';

export type AccountType = 'EMAIL' | 'WHATSAPP';

/** A row of `communication_accounts`; `config_json` holds the sealed configuration. */
export interface CommunicationAccount {
  id: string;
  name: string;
  type: AccountType | string;
  property_id?: string | null;
  config_json: string;
  is_active: boolean;
  created_at: number;
}

export type ConversationStatus = 'OPEN' | 'ARCHIVED';
export type Direction = 'INBOUND' | 'OUTBOUND';

export interface Conversation {
  id: string;
  traveler_id: string;
  booking_id?: string | null;
  property_id?: string | null;
  subject?: string | null;
  status: ConversationStatus | string;
  last_message_at?: number | null;
  last_message_preview?: string | null;
  unread_count?: number | null;
  tags_json?: string | null;
  created_at?: number | null;
  updated_at?: number | null;
  last_message_direction?: Direction | string | null;
}

export type MessageStatus = 'PENDING' | 'SENT' | 'DELIVERED' | 'READ' | 'FAILED';

export interface Message {
  id: string;
  conversation_id: string;
  account_id?: string | null;
  external_id?: string | null;
  direction: Direction | string;
  channel: string;
  status: MessageStatus | string;
  body: string;
  content_type?: string | null;
  error_message?: string | null;
  metadata_json?: string | null;
  created_at: number;
  scheduled_at?: number | null;
  sent_at?: number | null;
  read_at?: number | null;
  retry_count?: number | null;
  last_attempt_at?: number | null;
}

export interface MessageAttachment {
  id: string;
  message_id: string;
  file_name?: string | null;
  file_type?: string | null;
  file_size?: number | null;
  local_path?: string | null;
  created_at?: number | null;
}

export interface AiPersona {
  id: string;
  name: string;
  system_instruction: string;
  is_active: boolean;
  created_at: number;
}

export interface AiFact {
  id: string;
  property_id: string;
  apartment_id?: string | null;
  category?: string | null;
  key: string;
  value: string;
  is_internal: boolean;
  updated_at?: number | null;
}

export interface AiAuditLog {
  id: string;
  conversation_id?: string | null;
  input_context_hash?: string | null;
  suggested_response?: string | null;
  user_action?: string | null;
  final_text_length?: number | null;
  latency_ms?: number | null;
  created_at?: number | null;
}

/** A conversation as the dashboard reads it. */
export type RecentConversation = Conversation & { metadata: Record<string, unknown> };

const orNull = <T>(v: T | null | undefined | ''): T | null => (v === undefined || v === '' ? null : v);
const flag = (v: unknown) => v === 1 || v === true;

const readAccount = (row: Row): CommunicationAccount =>
  ({ ...row, is_active: flag(row.is_active) }) as unknown as CommunicationAccount;

const asConversation = (row: Row) => row as unknown as Conversation;
const asMessage = (row: Row) => row as unknown as Message;

function parseMetadata(text: unknown): Record<string, unknown> {
  if (typeof text !== 'string' || text === '') return {};
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

const commsMethods = {
  // Accounts: no table points at them, so a save may replace the row.

  async getAccounts(this: SQLiteStore): Promise<CommunicationAccount[]> {
    return (await this.query('SELECT * FROM communication_accounts WHERE is_active = 1')).map(readAccount);
  },

  async saveAccount(this: SQLiteStore, account: CommunicationAccount): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO communication_accounts (id, name, type, property_id, config_json, is_active, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
      [
        account.id,
        account.name,
        account.type,
        orNull(account.property_id),
        account.config_json,
        account.is_active ? 1 : 0,
        account.created_at,
      ],
    );
  },

  async deleteAccount(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM communication_accounts WHERE id = ?', [id]);
  },

  // Conversations and messages: saved in place, so their children stay.

  async getConversations(this: SQLiteStore, status: string = 'OPEN'): Promise<Conversation[]> {
    const rows =
      status === 'ALL'
        ? await this.query('SELECT * FROM conversations ORDER BY last_message_at DESC')
        : await this.query('SELECT * FROM conversations WHERE status = ? ORDER BY last_message_at DESC', [
            status,
          ]);
    return rows.map(asConversation);
  },

  async getConversationById(this: SQLiteStore, id: string): Promise<Conversation | null> {
    const row = (await this.query('SELECT * FROM conversations WHERE id = ? LIMIT 1', [id]))[0];
    return row ? asConversation(row) : null;
  },

  async getConversationByTravelerId(this: SQLiteStore, travelerId: string): Promise<Conversation | null> {
    const row = (
      await this.query('SELECT * FROM conversations WHERE traveler_id = ? ORDER BY created_at DESC LIMIT 1', [
        travelerId,
      ])
    )[0];
    return row ? asConversation(row) : null;
  },

  /** The newest conversation about a booking, whatever its status, or null. */
  async getConversationByBookingId(this: SQLiteStore, bookingId: string): Promise<Conversation | null> {
    const row = (
      await this.query('SELECT * FROM conversations WHERE booking_id = ? ORDER BY created_at DESC LIMIT 1', [
        bookingId,
      ])
    )[0];
    return row ? asConversation(row) : null;
  },

  async saveConversation(this: SQLiteStore, c: Conversation): Promise<void> {
    await this.upsertRow('conversations', {
      id: c.id,
      traveler_id: c.traveler_id,
      booking_id: orNull(c.booking_id),
      property_id: orNull(c.property_id),
      subject: c.subject ?? null,
      status: c.status,
      last_message_at: c.last_message_at ?? null,
      last_message_preview: c.last_message_preview ?? null,
      unread_count: c.unread_count ?? 0,
      tags_json: c.tags_json ?? null,
      created_at: c.created_at ?? null,
      updated_at: c.updated_at ?? null,
      last_message_direction: orNull(c.last_message_direction) ?? 'INBOUND',
    });
  },

  async getConversationMessages(this: SQLiteStore, conversationId: string): Promise<Message[]> {
    const rows = await this.query(
      'SELECT * FROM messages WHERE conversation_id = ? ORDER BY created_at ASC, rowid ASC',
      [conversationId],
    );
    return rows.map(asMessage);
  },

  async getMessages(this: SQLiteStore, conversationId: string): Promise<Message[]> {
    return this.getConversationMessages(conversationId);
  },

  async getPendingMessages(this: SQLiteStore): Promise<Message[]> {
    const rows = await this.query(
      "SELECT * FROM messages WHERE status = 'PENDING' ORDER BY created_at ASC, rowid ASC",
    );
    return rows.map(asMessage);
  },

  async saveMessage(this: SQLiteStore, m: Message): Promise<void> {
    await this.upsertRow('messages', {
      id: m.id,
      conversation_id: m.conversation_id,
      account_id: orNull(m.account_id),
      external_id: orNull(m.external_id),
      direction: m.direction,
      channel: m.channel,
      status: m.status,
      body: m.body,
      content_type: orNull(m.content_type) ?? 'text/plain',
      error_message: orNull(m.error_message),
      metadata_json: orNull(m.metadata_json),
      created_at: m.created_at,
      scheduled_at: orNull(m.scheduled_at),
      sent_at: orNull(m.sent_at),
      read_at: orNull(m.read_at),
      retry_count: m.retry_count || 0,
      last_attempt_at: m.last_attempt_at || 0,
    });
  },

  async getAttachments(this: SQLiteStore, messageId: string): Promise<MessageAttachment[]> {
    const rows = await this.query('SELECT * FROM message_attachments WHERE message_id = ?', [messageId]);
    return rows as unknown as MessageAttachment[];
  },

  async saveAttachment(this: SQLiteStore, a: MessageAttachment): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO message_attachments (id, message_id, file_name, file_type, file_size, local_path, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
      [a.id, a.message_id, a.file_name, a.file_type, a.file_size, a.local_path, a.created_at],
    );
  },

  async getRecentMessages(this: SQLiteStore, limit = 5): Promise<RecentConversation[]> {
    const rows = await this.query('SELECT * FROM conversations ORDER BY last_message_at DESC LIMIT ?', [
      limit,
    ]);
    return rows.map((row) => ({ ...asConversation(row), metadata: parseMetadata(row.metadata) }));
  },

  // The assistant tables: kept by the schema, no screen uses them yet.

  async getAiPersonas(this: SQLiteStore): Promise<AiPersona[]> {
    return (await this.query('SELECT * FROM ai_personas')).map(
      (row) => ({ ...row, is_active: flag(row.is_active) }) as unknown as AiPersona,
    );
  },

  async saveAiPersona(this: SQLiteStore, p: AiPersona): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO ai_personas (id, name, system_instruction, is_active, created_at) VALUES (?, ?, ?, ?, ?)',
      [p.id, p.name, p.system_instruction, p.is_active ? 1 : 0, p.created_at],
    );
  },

  async getAiFacts(this: SQLiteStore, propertyId: string): Promise<AiFact[]> {
    const rows = await this.query('SELECT * FROM ai_facts WHERE property_id = ? ORDER BY rowid', [
      propertyId,
    ]);
    return rows.map((row) => ({ ...row, is_internal: flag(row.is_internal) }) as unknown as AiFact);
  },

  /** Key → value for a property; an apartment's own facts win over the property's. */
  async getAiFactsForContext(
    this: SQLiteStore,
    propertyId: string,
    apartmentId?: string | null,
  ): Promise<Record<string, string>> {
    const facts = await this.getAiFacts(propertyId);
    const context: Record<string, string> = {};
    for (const f of facts) if (!f.apartment_id) context[f.key] = f.value;
    if (apartmentId) for (const f of facts) if (f.apartment_id === apartmentId) context[f.key] = f.value;
    return context;
  },

  async saveAiFact(this: SQLiteStore, f: AiFact): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO ai_facts (id, property_id, apartment_id, category, key, value, is_internal, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      [
        f.id,
        f.property_id,
        orNull(f.apartment_id),
        f.category,
        f.key,
        f.value,
        f.is_internal ? 1 : 0,
        f.updated_at,
      ],
    );
  },

  async deleteAiFact(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM ai_facts WHERE id = ?', [id]);
  },

  async logAiInteraction(this: SQLiteStore, e: AiAuditLog): Promise<void> {
    await this.executeWithParams(
      'INSERT INTO ai_audit_logs (id, conversation_id, input_context_hash, suggested_response, user_action, final_text_length, latency_ms, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      [
        e.id,
        e.conversation_id,
        e.input_context_hash,
        e.suggested_response,
        e.user_action,
        e.final_text_length || 0,
        e.latency_ms,
        e.created_at,
      ],
    );
  },
};

type CommsMethods = typeof commsMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends CommsMethods {}
}

/** Adds the communications methods to every store; the app entry calls it once. */
export function registerCommsStore(): void {
  registerStoreMethods('comms', commsMethods);
  registerEmailIngestStore();
}
