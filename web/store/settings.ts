import { CredentialVault, credentialVault } from './credentials';
import type { Row } from './params';
import {
  CREDENTIAL_FIELDS,
  defaultSettingsRecord,
  settingsColumns,
  type CredentialField,
} from './settings-row';
import { SQLiteStore, registerStoreMethods } from './store';
import { upsertOn } from './upsert';

export interface Owner {
  id: string;
  name: string;
  nif: string;
  share: number;
}

/** The settings row "default" read as one record, credentials in the clear. */
export interface UserSettings {
  id: string;
  owners?: Owner[];
  /** Credentials stored on another installation that cannot be read here (shown empty). */
  unreadable_credentials?: CredentialField[];
  smtp_pass?: string | null;
  webdav_pass?: string | null;
  cloudflare_admin_api_key?: string | null;
  [column: string]: unknown;
}

const SELECT_ROW = "SELECT * FROM user_settings WHERE id = 'default' LIMIT 1";

async function readable(row: Row): Promise<UserSettings> {
  const vault = credentialVault();
  const settings: UserSettings = { ...(row as Record<string, unknown>), id: String(row.id ?? 'default') };
  const unreadable: CredentialField[] = [];
  for (const field of CREDENTIAL_FIELDS) {
    const { value, unreadable: lost } = await vault.reveal(field, row[field]);
    settings[field] = row[field] === null || row[field] === undefined ? null : value;
    if (lost) unreadable.push(field);
  }
  settings.unreadable_credentials = unreadable;
  try {
    const owners: unknown = typeof row.owners_json === 'string' ? JSON.parse(row.owners_json) : undefined;
    if (Array.isArray(owners)) settings.owners = owners as Owner[];
  } catch {
    // not a list: no owners
  }
  return settings;
}

const settingsMethods = {
  async ensureSettings(this: SQLiteStore): Promise<UserSettings> {
    const rows = await this.query(SELECT_ROW);
    if (rows[0]) return readable(rows[0]);
    const record: UserSettings = { ...defaultSettingsRecord(), id: 'default' };
    await this.saveSettings(record);
    return record;
  },

  async getSettings(this: SQLiteStore): Promise<UserSettings> {
    return this.ensureSettings();
  },

  /**
   * Writes the whole row in place. Credentials are encrypted inside the queued step, so two
   * saves issued in order are applied in that order. A credential that could not be read on
   * this installation and comes back unchanged (empty) keeps its stored value.
   */
  async saveSettings(this: SQLiteStore, record: Readonly<Record<string, unknown>>): Promise<void> {
    const vault: CredentialVault = credentialVault();
    const unreadable = new Set(
      Array.isArray(record.unreadable_credentials) ? record.unreadable_credentials : [],
    );
    await this.queueWrite('EXECUTE_PARAMS', 'INSERT INTO user_settings', async (conn) => {
      const stored = conn.queryAll(SELECT_ROW)[0];
      const credentials: Partial<Record<CredentialField, string | null>> = {};
      for (const field of CREDENTIAL_FIELDS) {
        const clear = record[field];
        if (typeof clear === 'string' && clear !== '') {
          credentials[field] = await vault.protect(field, clear);
        } else if (unreadable.has(field) && stored && typeof stored[field] === 'string') {
          credentials[field] = stored[field] as string;
        } else {
          credentials[field] = null;
        }
      }
      upsertOn(conn, 'user_settings', settingsColumns(record, credentials));
    });
  },
};

type SettingsMethods = typeof settingsMethods;

declare module './store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends SettingsMethods {}
}

registerStoreMethods('settings', settingsMethods);
