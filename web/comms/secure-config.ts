import { credentialVault, logger, type CredentialVault } from '../store';

// Account credentials are sealed with the installation's vault (AES-GCM, key kept outside the
// database). Values of older data — the scrambled "ENC::" form or clear text — are still read,
// and sealed the next time their account is saved.

export const ACCOUNT_CREDENTIAL_FIELDS = [
  'password',
  'encrypted_password',
  'access_token',
  'client_secret',
  'api_key',
] as const;
export type AccountCredentialField = (typeof ACCOUNT_CREDENTIAL_FIELDS)[number];

/** An account's configuration in the clear, as it is used. */
export interface ChannelAccountConfig {
  provider?: string;
  email?: string;
  imap_host?: string;
  smtp_host?: string;
  encrypted_password?: string | null;
  last_sync_at?: number;
  phone_number_id?: string;
  waba_id?: string;
  access_token?: string | null;
  /** Credentials stored here that this installation cannot read (read as ""). */
  unreadable_credentials?: AccountCredentialField[];
  [field: string]: unknown;
}

const LEGACY = 'ENC::';
// What the vault writes: "vnc1:" + Base64 IV (12 bytes) + "." + Base64 ciphertext.
const SEALED = /^vnc1:[A-Za-z0-9+/]{16}\.[A-Za-z0-9+/]+={0,2}$/;

export const isSealed = (value: unknown): boolean => typeof value === 'string' && SEALED.test(value);

export class SecureConfig {
  constructor(private readonly vault: () => CredentialVault = credentialVault) {}

  /**
   * The configuration as JSON text with its credentials sealed. `stored` is the account's
   * current `config_json`: a credential that could not be read here and comes back empty
   * keeps its stored value instead of becoming empty.
   */
  async encryptConfig(config: Readonly<ChannelAccountConfig>, stored?: string | null): Promise<string> {
    const copy: ChannelAccountConfig = { ...config };
    const lost = new Set(Array.isArray(config.unreadable_credentials) ? config.unreadable_credentials : []);
    delete copy.unreadable_credentials;
    let previous: Record<string, unknown> | null = null;
    for (const field of ACCOUNT_CREDENTIAL_FIELDS) {
      const value = copy[field];
      if (lost.has(field) && (value === undefined || value === null || value === '')) {
        previous ??= parseObject(stored) ?? {};
        if (typeof previous[field] === 'string') copy[field] = previous[field];
        continue;
      }
      if (typeof value !== 'string' || value === '' || isSealed(value)) continue;
      copy[field] = await this.seal(field, value);
    }
    return JSON.stringify(copy);
  }

  /** The configuration with its credentials in the clear; {} when the text is not one. Never rejects. */
  async decryptConfig(json: string | null | undefined): Promise<ChannelAccountConfig> {
    const config = parseObject(json);
    if (!config) {
      // The parser's message may quote the text itself, so only its kind is logged.
      logger.error('Error parsing secure config', describe(json));
      return {};
    }
    const lost: AccountCredentialField[] = [];
    for (const field of ACCOUNT_CREDENTIAL_FIELDS) {
      const stored = config[field];
      if (typeof stored !== 'string' || stored === '') continue;
      if (!stored.startsWith(LEGACY) && !stored.startsWith('vnc1:')) continue;
      try {
        const { value, unreadable } = await this.vault().reveal(field, stored);
        config[field] = value;
        if (unreadable) {
          logger.error('Decryption failed', `${field}: unreadable on this installation`);
          lost.push(field);
        }
      } catch (err) {
        logger.error('Decryption failed', `${field}: ${err instanceof Error ? err.name : 'error'}`);
        config[field] = '';
        lost.push(field);
      }
    }
    if (lost.length) config.unreadable_credentials = lost;
    else delete config.unreadable_credentials;
    return config as ChannelAccountConfig;
  }

  /** SHA-256 of the bytes as 64 lower-case hexadecimal digits. */
  async sha256(bytes: BufferSource): Promise<string> {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  /** A clear value, or a legacy scrambled one, in the sealed form. */
  private async seal(field: AccountCredentialField, value: string): Promise<string> {
    let clear = value;
    if (value.startsWith(LEGACY)) {
      const { value: revealed, unreadable } = await this.vault().reveal(field, value);
      // A damaged legacy value stays as it is: it reads as "" either way.
      if (unreadable) return value;
      clear = revealed;
    }
    return this.vault().protect(field, clear);
  }
}

function parseObject(json: string | null | undefined): Record<string, unknown> | null {
  if (typeof json !== 'string' || json === '') return null;
  try {
    const value: unknown = JSON.parse(json);
    return value && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

function describe(json: unknown): string {
  if (typeof json !== 'string' || json === '') return 'empty configuration';
  return `not a JSON object (${json.length} characters)`;
}

export const secureConfig = new SecureConfig();
