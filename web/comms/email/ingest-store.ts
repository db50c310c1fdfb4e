import { SQLiteStore, ensureEmailIngestTables, registerStoreMethods, type Row } from '../../store';

export type EmailIngestStatus = 'NEW' | 'PARSED' | 'LINKED' | 'NEEDS_MANUAL' | 'ERROR';

/** One fetched e-mail and what became of it. */
export interface EmailIngest {
  id: string;
  provider: string;
  message_id?: string | null;
  gmail_message_id?: string | null;
  received_at: string;
  from_addr: string;
  subject: string;
  body_text: string;
  body_html?: string | null;
  raw_links_json: unknown[];
  parsed_json: Record<string, unknown>;
  status: EmailIngestStatus | string;
  error_message?: string | null;
  created_at: number;
}

const ensured = new WeakSet<SQLiteStore>();

function parseJson<T>(text: unknown, fallback: T, accept: (v: unknown) => boolean): T {
  if (typeof text !== 'string' || text === '') return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return accept(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

const isObject = (v: unknown) => !!v && typeof v === 'object' && !Array.isArray(v);

export function readIngest(row: Row): EmailIngest {
  return {
    ...(row as unknown as EmailIngest),
    raw_links_json: parseJson<unknown[]>(row.raw_links_json, [], Array.isArray),
    parsed_json: parseJson<Record<string, unknown>>(row.parsed_json, {}, isObject),
  };
}

const orNull = (v: string | null | undefined) => (v ? v : null);

const emailIngestMethods = {
  /** Creates the ingest table and its indexes when missing (the store may open another database later). */
  async ensureEmailIngest(this: SQLiteStore): Promise<void> {
    if (ensured.has(this) && (await this.tableExists('email_ingest'))) return;
    // made again on any open that lacks it: opening the Buzón leaves a saved project saved
    await this.queueSchemaStep('ENSURE_EMAIL_INGEST', (conn) => ensureEmailIngestTables(conn));
    ensured.add(this);
  },

  /**
   * Saves the row in place. A row of another id with the same mailbox id is refused (the
   * unique index), never replaced.
   */
  async saveEmailIngest(this: SQLiteStore, row: EmailIngest): Promise<void> {
    await this.ensureEmailIngest();
    await this.upsertRow('email_ingest', {
      id: row.id,
      provider: row.provider,
      message_id: orNull(row.message_id),
      gmail_message_id: orNull(row.gmail_message_id),
      received_at: row.received_at,
      from_addr: row.from_addr,
      subject: row.subject,
      body_text: row.body_text,
      body_html: orNull(row.body_html),
      raw_links_json: JSON.stringify(row.raw_links_json ?? []),
      parsed_json: JSON.stringify(row.parsed_json ?? {}),
      status: row.status,
      error_message: orNull(row.error_message),
      created_at: row.created_at,
    });
  },

  async getEmailIngestById(this: SQLiteStore, id: string): Promise<EmailIngest | null> {
    await this.ensureEmailIngest();
    const row = (await this.query('SELECT * FROM email_ingest WHERE id = ? LIMIT 1', [id]))[0];
    return row ? readIngest(row) : null;
  },

  async hasEmailIngestForMailboxId(this: SQLiteStore, mailboxId: string): Promise<boolean> {
    await this.ensureEmailIngest();
    return (
      (await this.query('SELECT 1 FROM email_ingest WHERE gmail_message_id = ? LIMIT 1', [mailboxId]))
        .length > 0
    );
  },

  /** Rows still waiting for a decision or for the user: NEW, PARSED, NEEDS_MANUAL; newest first. */
  async getPendingEmailIngests(this: SQLiteStore): Promise<EmailIngest[]> {
    await this.ensureEmailIngest();
    const rows = await this.query(
      "SELECT * FROM email_ingest WHERE status IN ('NEW', 'PARSED', 'NEEDS_MANUAL') ORDER BY created_at DESC",
    );
    return rows.map(readIngest);
  },

  /** Rows a sync left unfinished (NEW, PARSED) or failed on (ERROR), oldest first. */
  async getUnfinishedEmailIngests(this: SQLiteStore): Promise<EmailIngest[]> {
    await this.ensureEmailIngest();
    const rows = await this.query(
      "SELECT * FROM email_ingest WHERE status IN ('NEW', 'PARSED', 'ERROR') ORDER BY created_at ASC, rowid ASC",
    );
    return rows.map(readIngest);
  },

  /** The latest rows, newest first, for the monitor. Reading never creates the table (nor marks the project changed). */
  async getRecentEmailIngests(this: SQLiteStore, limit = 100): Promise<EmailIngest[]> {
    if (!(await this.tableExists('email_ingest'))) return [];
    const rows = await this.query('SELECT * FROM email_ingest ORDER BY created_at DESC, rowid DESC LIMIT ?', [
      limit,
    ]);
    return rows.map(readIngest);
  },
};

type EmailIngestMethods = typeof emailIngestMethods;

declare module '../../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends EmailIngestMethods {}
}

export function registerEmailIngestStore(): void {
  registerStoreMethods('email-ingest', emailIngestMethods);
}
