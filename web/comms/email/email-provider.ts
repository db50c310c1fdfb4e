import { logger } from '../../store';
import { regenerateCheckInRequests } from '../ports';
import { QueuedChannelProvider, firstChars, type InboundSyncResult, type ProviderDeps } from '../provider';
import type { ChannelAccountConfig } from '../secure-config';
import type { Conversation, Message } from '../store';
import { runEmailIngest } from './ingest';
import { SimulatedMailbox, type MailboxSource } from './mailbox';
import { emailParser, type EmailParser } from './parser';

export interface EmailProviderDeps extends ProviderDeps {
  mailbox?: MailboxSource;
  parser?: EmailParser;
  regenerateRequests?: () => Promise<unknown>;
}

/** The e-mail channel: simulated SMTP sends from the queue, and booking e-mails from the mailbox. */
export class EmailChannelProvider extends QueuedChannelProvider {
  readonly channelType = 'EMAIL';
  protected readonly terminalWord = 'Auth';
  private readonly mailbox: MailboxSource;
  private readonly parser: EmailParser;
  private readonly regenerateRequests: () => Promise<unknown>;

  constructor(deps: EmailProviderDeps = {}) {
    super(deps);
    this.mailbox = deps.mailbox ?? new SimulatedMailbox(this.sim);
    this.parser = deps.parser ?? emailParser;
    this.regenerateRequests = deps.regenerateRequests ?? regenerateCheckInRequests;
  }

  validateConfig(config: ChannelAccountConfig): boolean {
    return Boolean(config.email && config.imap_host && config.smtp_host);
  }

  /**
   * Fetches every e-mail account's new mail and turns booking e-mails into bookings. One run
   * at a time; the answer says when none ran. Rejects when the accounts or apartments cannot
   * be read.
   */
  async syncInbound(): Promise<InboundSyncResult> {
    if (!this.online()) return { ran: false, reason: 'offline' };
    if (this.isProcessing) return { ran: false, reason: 'busy' };
    this.isProcessing = true;
    try {
      await runEmailIngest({
        store: this.store(),
        secure: this.secure,
        parser: this.parser,
        mailbox: this.mailbox,
        regenerateRequests: this.regenerateRequests,
        now: this.sim.now,
      });
      return { ran: true };
    } finally {
      this.isProcessing = false;
    }
  }

  protected errorLine(messageId: string): string {
    return `Email Send Error ${messageId}:`;
  }

  protected retryText(attempt: number, reason: string): string {
    return `Intento ${attempt}/${this.MAX_RETRIES}: ${reason}`;
  }

  protected logPassError(err: unknown): void {
    logger.error('Queue Error:', err);
  }

  /** Waits, then succeeds or fails at random; the configuration is not read and nothing is sent. */
  protected async transport(_message: Message, _config: ChannelAccountConfig): Promise<void> {
    await this.sim.wait(1000);
    if (this.sim.random() > 0.8) throw new Error('Network Timeout (Simulated)');
  }

  protected afterSend(conversation: Conversation, message: Message): Conversation {
    return { ...conversation, last_message_preview: `✓ ${firstChars(message.body, 50)}` };
  }
}

export const emailChannelProvider = new EmailChannelProvider();
