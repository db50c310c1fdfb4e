import { logger } from '../../store';
import { QueuedChannelProvider, firstChars } from '../provider';
import type { ChannelAccountConfig } from '../secure-config';
import type { Conversation, Message } from '../store';

/** The e-mail channel: simulated SMTP sends from the queue. */
export class EmailChannelProvider extends QueuedChannelProvider {
  readonly channelType = 'EMAIL';
  protected readonly terminalWord = 'Auth';

  validateConfig(config: ChannelAccountConfig): boolean {
    return Boolean(config.email && config.imap_host && config.smtp_host);
  }

  /** The booking mailbox is read by its own intake; until then there is nothing to fetch. */
  async syncInbound(): Promise<void> {
    if (this.isProcessing) return;
    this.isProcessing = true;
    try {
      // nothing yet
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
