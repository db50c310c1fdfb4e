import { beforeEach, describe, expect, it } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore } from '../../store/test-helpers';
import type { EmailIngest } from './ingest-store';

let store: SQLiteStore;
beforeEach(async () => {
  store = await openStore();
});

const row = (id: string, extra: Partial<EmailIngest> = {}): EmailIngest => ({
  id,
  provider: 'OTHER',
  gmail_message_id: `GMAIL_${id}`,
  received_at: '2026-04-10T08:00:00.000Z',
  from_addr: 'noreply@booking.com',
  subject: `Asunto ${id}`,
  body_text: 'Cuerpo',
  raw_links_json: [],
  parsed_json: {},
  status: 'NEW',
  created_at: 1000,
  ...extra,
});

describe('e-mail ingest rows', () => {
  it('reads an empty list from a database that never ingested, without creating the table', async () => {
    expect(await store.getRecentEmailIngests()).toEqual([]);
    expect(await store.tableExists('email_ingest')).toBe(false);
  });

  it('saves in place, reads the JSON columns back, and refuses a second row for one mailbox id', async () => {
    await store.saveEmailIngest(row('a', { parsed_json: { provider: 'BOOKING' }, error_message: '' }));
    await store.saveEmailIngest(
      row('a', { status: 'LINKED', parsed_json: { provider: 'BOOKING', id: 'p' } }),
    );
    await expect(store.saveEmailIngest(row('b', { gmail_message_id: 'GMAIL_a' }))).rejects.toThrow(/UNIQUE/);
    expect(await store.getEmailIngestById('a')).toMatchObject({
      status: 'LINKED',
      parsed_json: { provider: 'BOOKING', id: 'p' },
      raw_links_json: [],
      error_message: null,
      body_html: null,
    });
    expect((await store.getRecentEmailIngests()).map((r) => r.id)).toEqual(['a']);
    expect(await store.hasEmailIngestForMailboxId('GMAIL_a')).toBe(true);
  });

  it('lists the rows waiting and the rows a sync left unfinished', async () => {
    const statuses = ['NEW', 'PARSED', 'LINKED', 'NEEDS_MANUAL', 'ERROR'];
    for (const [i, status] of statuses.entries())
      await store.saveEmailIngest(row(status, { status, created_at: 1000 + i }));
    await store.executeWithParams("UPDATE email_ingest SET parsed_json = '' WHERE id = 'NEW'");
    const pending = await store.getPendingEmailIngests();
    expect(pending.map((r) => r.id)).toEqual(['NEEDS_MANUAL', 'PARSED', 'NEW']);
    expect(pending[2]!.parsed_json).toEqual({});
    expect((await store.getUnfinishedEmailIngests()).map((r) => r.id)).toEqual(['NEW', 'PARSED', 'ERROR']);
  });
});
