import { notifyDataChanged } from '../store';
import { QueuedChannelProvider, firstChars } from './provider';
import type { ChannelAccountConfig } from './secure-config';
import type { Conversation, Message } from './store';

export interface WhatsAppTemplate {
  name: string;
  language: string;
  status: 'APPROVED';
  components: { type: 'BODY'; text: string }[];
}

const TEMPLATES: readonly WhatsAppTemplate[] = [
  {
    name: 'booking_confirmation',
    language: 'es',
    status: 'APPROVED',
    components: [{ type: 'BODY', text: 'Hola {{1}}, tu reserva en {{2}} está confirmada. Fechas: {{3}}.' }],
  },
  {
    name: 'check_in_instructions',
    language: 'es',
    status: 'APPROVED',
    components: [
      { type: 'BODY', text: 'Hola {{1}}, aquí tienes las instrucciones para entrar: {{2}}. WiFi: {{3}}.' },
    ],
  },
  {
    name: 'hello_world',
    language: 'en_US',
    status: 'APPROVED',
    components: [{ type: 'BODY', text: 'Hello World' }],
  },
];

/** The Cloud API message request built for one queued message. */
export interface WhatsAppRequest {
  messaging_product: 'whatsapp';
  recipient_type: 'individual';
  to: string;
  type: 'template' | 'text';
  template?: { name: unknown; language: { code: string }; components: unknown };
  text?: { body: string };
}

const HOUR = 3_600_000;
export const NO_PHONE = '000000000';
const INBOUND_BODY = 'Hola, tengo una duda sobre el check-in.';

/** Whether free text may be sent: the guest wrote last, less than 24 hours ago. */
export function isWindowOpen(conversation: Conversation | null | undefined, now: number): boolean {
  if (!conversation || conversation.last_message_direction !== 'INBOUND') return false;
  return (now - (conversation.last_message_at ?? 0)) / HOUR < 24;
}

/** The request for a message; a template's metadata that does not parse throws. */
export function buildWhatsAppRequest(message: Message, to: string): WhatsAppRequest {
  const isTemplate = message.content_type === 'template';
  const request: WhatsAppRequest = {
    messaging_product: 'whatsapp',
    recipient_type: 'individual',
    to,
    type: isTemplate ? 'template' : 'text',
  };
  if (isTemplate && message.metadata_json) {
    const meta = JSON.parse(message.metadata_json) as Record<string, unknown>;
    const language = typeof meta.language === 'string' && meta.language ? meta.language : 'es';
    request.template = { name: meta.name, language: { code: language }, components: meta.components };
  } else {
    request.text = { body: message.body };
  }
  return request;
}

/** The WhatsApp Business channel: simulated sends and simulated guests writing in. */
export class WhatsAppChannelProvider extends QueuedChannelProvider {
  readonly channelType = 'WHATSAPP';
  protected readonly terminalWord = 'Invalid Parameter';

  getTemplates(): WhatsAppTemplate[] {
    return TEMPLATES.map((t) => ({ ...t, components: t.components.map((c) => ({ ...c })) }));
  }

  validateConfig(config: ChannelAccountConfig): boolean {
    return Boolean(config.phone_number_id && config.access_token);
  }

  async resolvePhoneNumber(conversationId: string): Promise<string> {
    const store = this.store();
    const conversation = await store.getConversationById(conversationId);
    if (!conversation) return NO_PHONE;
    const traveler = await store.getTravelerById(conversation.traveler_id);
    return traveler?.telefono || NO_PHONE;
  }

  /** Waits, then succeeds or fails at random; nothing is sent and the configuration is not read. */
  async sendToMetaAPI(_config: ChannelAccountConfig, _request: WhatsAppRequest): Promise<void> {
    await this.sim.wait(800);
    if (this.sim.random() > 0.8) throw new Error('Network Error (Meta API)');
  }

  async syncInbound(): Promise<void> {
    if (!this.online() || this.isProcessing) return;
    this.isProcessing = true;
    try {
      if (!(this.sim.random() > 0.95)) return;
      const store = this.store();
      const travelers = await store.getTravelers();
      if (travelers.length === 0) return;
      const traveler =
        travelers[Math.min(travelers.length - 1, Math.floor(this.sim.random() * travelers.length))]!;
      const now = this.sim.now();
      let conversation = (await store.getConversations('OPEN')).find((c) => c.traveler_id === traveler.id);
      if (!conversation) {
        conversation = {
          id: crypto.randomUUID(),
          traveler_id: traveler.id,
          subject: traveler.telefono || 'Chat WhatsApp',
          status: 'OPEN',
          last_message_at: now,
          last_message_preview: '',
          unread_count: 0,
          tags_json: '[]',
          created_at: now,
          updated_at: now,
          last_message_direction: 'INBOUND',
        };
        await store.saveConversation(conversation);
      }
      await store.saveMessage({
        id: crypto.randomUUID(),
        conversation_id: conversation.id,
        account_id: 'auto_inbound',
        direction: 'INBOUND',
        channel: 'WHATSAPP',
        status: 'DELIVERED',
        body: INBOUND_BODY,
        content_type: 'text/plain',
        created_at: now,
      });
      await store.saveConversation({
        ...conversation,
        last_message_at: now,
        last_message_preview: INBOUND_BODY,
        unread_count: (conversation.unread_count ?? 0) + 1,
        last_message_direction: 'INBOUND',
      });
      notifyDataChanged('all');
    } finally {
      this.isProcessing = false;
    }
  }

  protected errorLine(messageId: string): string {
    return `WA Send Error ${messageId}:`;
  }

  protected retryText(attempt: number): string {
    return `Intento ${attempt}/${this.MAX_RETRIES} fallido.`;
  }

  protected logPassError(err: unknown): void {
    console.error(err);
  }

  protected async transport(message: Message, config: ChannelAccountConfig): Promise<void> {
    const to = await this.resolvePhoneNumber(message.conversation_id);
    await this.sendToMetaAPI(config, buildWhatsAppRequest(message, to));
  }

  protected afterSend(conversation: Conversation, message: Message, now: number): Conversation {
    return {
      ...conversation,
      last_message_at: now,
      last_message_preview: firstChars(message.body, 50),
      last_message_direction: 'OUTBOUND',
    };
  }
}

export const whatsAppChannelProvider = new WhatsAppChannelProvider();
