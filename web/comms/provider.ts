import { logger, notifyDataChanged, type SQLiteStore } from '../store';
import { commsStore, isOnline, realSimulation, type Simulation } from './ports';
import { secureConfig, type ChannelAccountConfig, type SecureConfig } from './secure-config';
import type { Conversation, Message } from './store';

/** Why an inbound sync did not run, or that it did. */
export type InboundSyncResult = { ran: true } | { ran: false; reason: 'offline' | 'busy' };

/** One messaging channel of the inbox: sends its queued messages and fetches what it received. */
export interface ChannelProvider {
  readonly channelType: string;
  /** True while the inbound sync runs. */
  isProcessing: boolean;
  readonly MAX_RETRIES: number;
  readonly BACKOFF_BASE_MS: number;
  validateConfig(config: ChannelAccountConfig): boolean;
  processQueue(): Promise<void>;
  syncInbound(): Promise<InboundSyncResult | void>;
  startBackgroundSync(): void;
  stop(): void;
}

/** What a provider runs on; each part can be replaced (tests, benches). */
export interface ProviderDeps {
  store?: () => SQLiteStore;
  online?: () => boolean;
  sim?: Partial<Simulation>;
  secure?: SecureConfig;
}

export const NO_ACCOUNT = 'FATAL: Cuenta no encontrada';

/** The first `n` characters, never splitting a character in two. */
export const firstChars = (text: string | null | undefined, n: number) =>
  Array.from(text ?? '')
    .slice(0, n)
    .join('');

/**
 * The outbound queue shared by the providers. Passes of one provider never overlap: a pass
 * asked for while one runs starts when it ends (all such requests share it), so a message is
 * never read as waiting by two passes at once and never sent twice.
 */
export abstract class QueuedChannelProvider implements ChannelProvider {
  abstract readonly channelType: string;
  isProcessing = false;
  readonly MAX_RETRIES = 5;
  readonly BACKOFF_BASE_MS = 2000;

  protected abstract readonly terminalWord: string;
  protected abstract errorLine(messageId: string): string;
  protected abstract retryText(attempt: number, reason: string): string;
  protected abstract logPassError(err: unknown): void;
  protected abstract transport(message: Message, config: ChannelAccountConfig): Promise<void>;
  protected abstract afterSend(conversation: Conversation, message: Message, now: number): Conversation;
  abstract validateConfig(config: ChannelAccountConfig): boolean;
  abstract syncInbound(): Promise<InboundSyncResult | void>;

  protected readonly store: () => SQLiteStore;
  protected readonly online: () => boolean;
  protected readonly sim: Simulation;
  protected readonly secure: SecureConfig;
  private running: Promise<void> | null = null;
  private queued: Promise<void> | null = null;

  constructor(deps: ProviderDeps = {}) {
    this.store = deps.store ?? commsStore;
    this.online = deps.online ?? isOnline;
    this.sim = { ...realSimulation(), ...deps.sim };
    this.secure = deps.secure ?? secureConfig;
  }

  /** Resolves after a pass that started after this call. */
  processQueue(): Promise<void> {
    if (this.queued) return this.queued;
    if (!this.running) return this.begin();
    const start = () => {
      this.queued = null;
      return this.begin();
    };
    this.queued = this.running.then(start, start);
    return this.queued;
  }

  startBackgroundSync(): void {}
  stop(): void {}

  private begin(): Promise<void> {
    const pass: Promise<void> = this.pass().finally(() => {
      if (this.running === pass) this.running = null;
    });
    this.running = pass;
    return pass;
  }

  private async pass(): Promise<void> {
    if (!this.online()) return;
    try {
      const store = this.store();
      const waiting = await store.getPendingMessages();
      const configs = new Map<string, Promise<ChannelAccountConfig>>();
      for (const message of waiting) {
        if (message.channel !== this.channelType) continue;
        await this.attempt(store, message, configs);
      }
      notifyDataChanged('all');
    } catch (err) {
      this.logPassError(err);
    }
  }

  private async attempt(
    store: SQLiteStore,
    listed: Message,
    configs: Map<string, Promise<ChannelAccountConfig>>,
  ): Promise<void> {
    // The list was read before earlier sends of this pass: take the message as it is now.
    const row = (await store.query('SELECT * FROM messages WHERE id = ? LIMIT 1', [listed.id]))[0];
    const message = row as unknown as Message | undefined;
    if (!message || message.status !== 'PENDING' || message.channel !== this.channelType) return;
    const tries = message.retry_count ?? 0;
    const since = this.sim.now() - (message.last_attempt_at ?? 0);
    if (tries > 0 && since < 2 ** tries * this.BACKOFF_BASE_MS) return;
    try {
      try {
        const account = (await store.getAccounts()).find((a) => a.id === message.account_id);
        if (!account) throw new Error(NO_ACCOUNT);
        const key = `${account.id}\n${account.config_json}`;
        let config = configs.get(key);
        if (!config) configs.set(key, (config = this.secure.decryptConfig(account.config_json)));
        await this.transport(message, await config);
      } catch (err) {
        logger.error(this.errorLine(message.id), err);
        const reason = (err instanceof Error && err.message) || 'Unknown Error';
        const failed =
          reason.includes('FATAL') || reason.includes(this.terminalWord) || tries >= this.MAX_RETRIES;
        await store.saveMessage(
          failed
            ? { ...message, status: 'FAILED', error_message: reason }
            : {
                ...message,
                status: 'PENDING',
                retry_count: tries + 1,
                last_attempt_at: this.sim.now(),
                error_message: this.retryText(tries + 1, reason),
              },
        );
        return;
      }
      const now = this.sim.now();
      await store.saveMessage({ ...message, status: 'SENT', sent_at: now, error_message: null });
      const conversation = await store.getConversationById(message.conversation_id);
      if (conversation) await store.saveConversation(this.afterSend(conversation, message, now));
    } catch (err) {
      // The message or its conversation went away meanwhile: the rest of the pass goes on.
      logger.error(this.errorLine(message.id), err);
    }
  }
}
