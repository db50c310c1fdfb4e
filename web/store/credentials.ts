import { logger } from './logger';

// Credentials of the settings row are kept encrypted with AES-GCM under a key that belongs
// to this installation: generated once, non-extractable, kept in IndexedDB — outside the
// project database and its backups. A database carried to another machine therefore
// cannot reveal them; they read back empty and flagged so the user can enter them again.

const PREFIX = 'vnc1:';
const LEGACY_PREFIX = 'ENC::';

/** Where the installation key lives. */
export interface KeyStore {
  get(): Promise<CryptoKey | null>;
  put(key: CryptoKey): Promise<void>;
}

const KEY_DB = 'VarneloVault';
const KEY_STORE = 'keys';
const KEY_ID = 'settings-credentials';

function idbRequest<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export function indexedDbKeyStore(): KeyStore {
  const openDb = () => {
    const req = indexedDB.open(KEY_DB, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(KEY_STORE);
    return idbRequest(req);
  };
  return {
    async get() {
      const db = await openDb();
      try {
        const key = await idbRequest(db.transaction(KEY_STORE).objectStore(KEY_STORE).get(KEY_ID));
        return (key as CryptoKey | undefined) ?? null;
      } finally {
        db.close();
      }
    },
    async put(key) {
      const db = await openDb();
      try {
        await idbRequest(db.transaction(KEY_STORE, 'readwrite').objectStore(KEY_STORE).put(key, KEY_ID));
      } finally {
        db.close();
      }
    },
  };
}

export function memoryKeyStore(): KeyStore {
  let key: CryptoKey | null = null;
  return {
    get: async () => key,
    put: async (k) => {
      key = k;
    },
  };
}

/**
 * The key of the older scrambled form ("ENC::"), which was built into the program. It is
 * only used to read values stored that way; new values are never written in that form.
 */
let legacyScrambleKey: string =
  (import.meta.env?.VITE_LEGACY_SCRAMBLE_KEY as string | undefined) ?? 'VARNELO_CREDENTIAL_KEY_V01';

export function setLegacyScrambleKey(key: string): void {
  legacyScrambleKey = key;
}

export function legacyUnscramble(encoded: string): string | null {
  try {
    const bin = atob(encoded);
    let out = '';
    for (let i = 0; i < bin.length; i++) {
      out += String.fromCharCode(
        bin.charCodeAt(i) ^ legacyScrambleKey.charCodeAt(i % legacyScrambleKey.length),
      );
    }
    return out;
  } catch {
    return null;
  }
}

export function legacyScramble(value: string): string {
  let bin = '';
  for (let i = 0; i < value.length; i++) {
    bin += String.fromCharCode(
      value.charCodeAt(i) ^ legacyScrambleKey.charCodeAt(i % legacyScrambleKey.length),
    );
  }
  return LEGACY_PREFIX + btoa(bin);
}

const toB64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
const fromB64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

export interface RevealedCredential {
  value: string;
  /** True when a stored value exists but cannot be read on this installation. */
  unreadable: boolean;
}

export class CredentialVault {
  private key: Promise<CryptoKey> | null = null;

  constructor(private readonly keys: KeyStore) {}

  private installationKey(): Promise<CryptoKey> {
    this.key ??= (async () => {
      const existing = await this.keys.get();
      if (existing) return existing;
      const created = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
        'encrypt',
        'decrypt',
      ]);
      await this.keys.put(created);
      // Another tab may have stored its key first; use whichever the store now holds.
      return (await this.keys.get()) ?? created;
    })().catch((err: unknown) => {
      this.key = null;
      throw err;
    });
    return this.key;
  }

  /** The stored form of a credential: "vnc1:" + IV + "." + ciphertext, Base64. */
  async protect(field: string, clear: string): Promise<string> {
    const key = await this.installationKey();
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const data = new TextEncoder().encode(clear);
    const sealed = await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv, additionalData: new TextEncoder().encode(field) },
      key,
      data,
    );
    return `${PREFIX}${toB64(iv)}.${toB64(new Uint8Array(sealed))}`;
  }

  /** Reads a stored credential: encrypted, older scrambled form, or older clear text. */
  async reveal(field: string, stored: unknown): Promise<RevealedCredential> {
    if (typeof stored !== 'string' || stored === '') return { value: '', unreadable: false };
    if (stored.startsWith(LEGACY_PREFIX)) {
      const value = legacyUnscramble(stored.slice(LEGACY_PREFIX.length));
      if (value === null) logger.error(`[DB] Stored credential ${field} could not be decrypted`);
      return value === null ? { value: '', unreadable: true } : { value, unreadable: false };
    }
    if (!stored.startsWith(PREFIX)) return { value: stored, unreadable: false };
    try {
      const [iv, sealed] = stored.slice(PREFIX.length).split('.');
      if (!iv || !sealed) throw new Error('malformed');
      const key = await this.installationKey();
      const clear = await crypto.subtle.decrypt(
        { name: 'AES-GCM', iv: fromB64(iv), additionalData: new TextEncoder().encode(field) },
        key,
        fromB64(sealed),
      );
      return { value: new TextDecoder().decode(clear), unreadable: false };
    } catch {
      // Never log the value: only which field could not be read.
      logger.error(`[DB] Stored credential ${field} could not be decrypted on this installation`);
      return { value: '', unreadable: true };
    }
  }

  static isProtected(stored: unknown): boolean {
    return typeof stored === 'string' && stored.startsWith(PREFIX);
  }
}

let vault: CredentialVault | null = null;

/** The installation's vault (IndexedDB-backed; in memory where IndexedDB is missing). */
export function credentialVault(): CredentialVault {
  vault ??= new CredentialVault(typeof indexedDB !== 'undefined' ? indexedDbKeyStore() : memoryKeyStore());
  return vault;
}

/** Replaces the vault (tests, or a platform credential store). */
export function setCredentialVault(next: CredentialVault): void {
  vault = next;
}
