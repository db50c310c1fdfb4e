import { logger, type SQLiteStore } from '../store';
import { emailChannelProvider } from './email';
import { commsStore, isOnline } from './ports';
import type { ChannelProvider } from './provider';
import { secureConfig, type ChannelAccountConfig, type SecureConfig } from './secure-config';
import type { CommunicationAccount } from './store';
import { whatsAppChannelProvider } from './whatsapp';

const TICK_MS = 30_000;

export interface SyncManagerDeps {
  store?: () => SQLiteStore;
  online?: () => boolean;
  secure?: SecureConfig;
}

/** Holds the channel providers, runs their tick and saves and reads accounts. */
export class ChannelSyncManager {
  readonly providers = new Map<string, ChannelProvider>();
  isRunning = false;
  intervalId: ReturnType<typeof setInterval> | null = null;
  // Bumped by every start and stop: a tick of an earlier run starts no further step.
  private run = 0;
  private readonly store: () => SQLiteStore;
  private readonly online: () => boolean;
  private readonly secure: SecureConfig;

  constructor(deps: SyncManagerDeps = {}) {
    this.store = deps.store ?? commsStore;
    this.online = deps.online ?? isOnline;
    this.secure = deps.secure ?? secureConfig;
  }

  registerProvider(channelType: string, provider: ChannelProvider): void {
    this.providers.set(channelType, provider);
  }

  startBackgroundSync(): void {
    if (this.isRunning) return;
    this.isRunning = true;
    const run = ++this.run;
    void this.tick(run);
    this.intervalId = setInterval(() => void this.tick(run), TICK_MS);
  }

  stop(): void {
    if (this.intervalId !== null) clearInterval(this.intervalId);
    this.intervalId = null;
    this.isRunning = false;
    this.run++;
  }

  /** One pass of every provider's queue, in order; each starts after this call. */
  async forceProcess(): Promise<void> {
    for (const provider of this.providers.values()) await provider.processQueue();
  }

  /** Seals the configuration and saves the account with it. */
  async saveAccount(account: CommunicationAccount, config: ChannelAccountConfig): Promise<void> {
    const store = this.store();
    const stored = config.unreadable_credentials?.length
      ? (await store.query('SELECT config_json FROM communication_accounts WHERE id = ?', [account.id]))[0]
      : undefined;
    const config_json = await this.secure.encryptConfig(
      config,
      typeof stored?.config_json === 'string' ? stored.config_json : null,
    );
    await store.saveAccount({ ...account, config_json });
  }

  async getDecryptedAccounts(): Promise<{ account: CommunicationAccount; config: ChannelAccountConfig }[]> {
    const accounts = await this.store().getAccounts();
    const out = [];
    for (const account of accounts)
      out.push({ account, config: await this.secure.decryptConfig(account.config_json) });
    return out;
  }

  private async tick(run: number): Promise<void> {
    const current = () => run === this.run;
    if (!this.online()) return;
    for (const [type, provider] of this.providers) {
      try {
        if (!current()) return;
        await provider.processQueue();
        if (!current()) return;
        await provider.syncInbound();
      } catch (err) {
        logger.error(`Error en canal ${type}:`, err);
      }
    }
  }
}

export function createChannelSyncManager(deps?: SyncManagerDeps): ChannelSyncManager {
  const manager = new ChannelSyncManager(deps);
  manager.registerProvider('EMAIL', emailChannelProvider);
  manager.registerProvider('WHATSAPP', whatsAppChannelProvider);
  return manager;
}

export const channelSyncManager = createChannelSyncManager();
