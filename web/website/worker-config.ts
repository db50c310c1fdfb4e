import { credentialVault } from '../store';

// The public worker's URL and administrator key belong to this installation, not to a
// project: they live in browser storage (never in the database, a backup or the build) and
// the key only sealed by the installation's vault.

const URL_KEY = 'varnelo_public_worker_url';
const ADMIN_KEY_KEY = 'varnelo_public_worker_admin_key';
const VAULT_FIELD = 'public_worker_admin_key';

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function read(key: string): string {
  try {
    return storage()?.getItem(key) ?? '';
  } catch {
    return '';
  }
}

function write(key: string, value: string): void {
  try {
    if (value) storage()?.setItem(key, value);
    else storage()?.removeItem(key);
  } catch {
    // storage disabled: the setting is simply not kept
  }
}

export const publicWorkerConfig = {
  /** The worker's base URL without a trailing "/", or empty text. */
  url(): string {
    return read(URL_KEY).trim().replace(/\/$/, '');
  },

  setUrl(url: string): void {
    write(URL_KEY, url.trim());
  },

  /** The administrator key in the clear, or empty text (also when it cannot be read here). */
  async adminKey(): Promise<string> {
    const stored = read(ADMIN_KEY_KEY);
    if (!stored) return '';
    return (await credentialVault().reveal(VAULT_FIELD, stored)).value;
  },

  async setAdminKey(key: string): Promise<void> {
    write(ADMIN_KEY_KEY, key ? await credentialVault().protect(VAULT_FIELD, key) : '');
  },
};
