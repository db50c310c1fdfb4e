import initSqlJs from 'sql.js';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from './store';
import { openStore } from './test-helpers';

const stores: SQLiteStore[] = [];
async function fresh(projectId: string | null = 'p1'): Promise<SQLiteStore> {
  const store = await openStore(projectId);
  stores.push(store);
  return store;
}
afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  while (stores.length) await stores.pop()!.close();
});

const count = async (store: SQLiteStore, table: string) =>
  Number((await store.query(`SELECT COUNT(*) AS c FROM ${table}`))[0].c);
const foreignKeysOn = async (store: SQLiteStore) =>
  Number((await store.query('PRAGMA foreign_keys'))[0].foreign_keys) === 1;

/** A small business: one property and unit, a traveller, a booking with its event, a movement. */
async function populate(store: SQLiteStore): Promise<void> {
  await store.saveProperty({ id: 'prop_x', name: 'Casa X' });
  await store.saveApartment({ id: 'apt_x', property_id: 'prop_x', name: 'Uno' });
  await store.saveTraveler({ id: 'trav_1', nombre: 'Ana', apellidos: 'Ruiz Pol', nacionalidad: 'ES' });
  await store.saveBooking({
    id: 'bk_1',
    property_id: 'prop_x',
    apartment_id: 'apt_x',
    traveler_id: 'trav_1',
    check_in: '2025-03-01',
    check_out: '2025-03-04',
    status: 'confirmed',
    total_price: 300,
    guests: 2,
    source: 'Directo',
  });
  await store.saveMovement({
    id: 'mv_1',
    date: '2025-03-01',
    type: 'income',
    category: 'Alojamiento',
    concept: 'Reserva',
    apartment_id: 'apt_x',
    amount_gross: 300,
    amount_net: 300,
    commission: 0,
    vat: 0,
    payment_method: 'Transferencia',
    accounting_bucket: 'A',
  } as Parameters<SQLiteStore['saveMovement']>[0]);
  await store.saveSettings({
    ...(await store.getSettings()),
    business_name: 'Casa X',
    smtp_host: 'mail.example.test',
    smtp_user: 'ana',
    smtp_pass: 'secreto-smtp',
    webdav_url: 'https://dav.example.test/',
    webdav_user: 'ana',
    webdav_pass: 'secreto-dav',
  });
  await store.saveAccount({
    id: 'acc_1',
    name: 'Correo',
    type: 'EMAIL',
    property_id: null,
    config_json: JSON.stringify({ email: 'ana@example.test', password: 'clave-cuenta' }),
    is_active: true,
    created_at: 1,
  } as Parameters<SQLiteStore['saveAccount']>[0]);
}

/** Every row of the tables an import touches, as text, for before/after comparison. */
async function dump(store: SQLiteStore, skipSettingsTime = true): Promise<string> {
  const tables = (await store.query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")).map(
    (r) => String(r.name),
  );
  const parts: string[] = [];
  for (const t of tables) {
    const rows = await store.query(`SELECT * FROM "${t}" ORDER BY rowid`);
    const shown = rows.map((r) => {
      const copy = { ...r };
      if (t === 'user_settings' && skipSettingsTime) delete copy.updated_at;
      return copy;
    });
    parts.push(`${t}:${JSON.stringify(shown)}`);
  }
  return parts.join('\n');
}

describe('data export', () => {
  it('of an empty project holds every key in order, lists empty, settings without credentials', async () => {
    const store = await fresh();
    const out = await store.exportDataOnly();
    expect(Object.keys(out)).toEqual([
      'app_version',
      'schema_version',
      'exported_at',
      'travelers',
      'stays',
      'bookings',
      'movements',
      'registry_units',
      'registry_presentations',
      'websites',
      'communication_accounts',
      'conversations',
      'messages',
      'ai_personas',
      'ai_facts',
      'channel_connections',
      'calendar_events',
      'pricing_rule_sets',
      'pricing_rules',
      'cancellation_policies',
      'rate_plans',
      'pricing_modifiers',
      'fees',
      'user_settings',
      'provisional_bookings',
    ]);
    expect(out.app_version).toBe('2.0.0');
    expect(out.schema_version).toBe(2);
    expect(String(out.exported_at)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    for (const [key, value] of Object.entries(out)) {
      if (Array.isArray(value)) expect(value, key).toEqual([]);
    }
    const settings = out.user_settings as Record<string, unknown>;
    expect(settings.id).toBe('default');
    for (const field of ['smtp_pass', 'webdav_pass', 'cloudflare_admin_api_key', 'unreadable_credentials']) {
      expect(settings).not.toHaveProperty(field);
    }
  });

  it('blanks the secrets inside an account configuration', async () => {
    const store = await fresh();
    await populate(store);
    const out = await store.exportDataOnly();
    const [account] = out.communication_accounts as Array<{ config_json: string }>;
    expect(JSON.parse(account.config_json)).toEqual({ email: 'ana@example.test', password: '' });
    expect(JSON.stringify(out)).not.toMatch(/secreto|clave-cuenta/);
  });
});

describe('data import', () => {
  it('of an export into its own database changes no row and keeps every credential', async () => {
    const store = await fresh();
    await populate(store);
    const before = await dump(store);
    const settingsBefore = await store.getSettings();
    const result = await store.importDataOnly(await store.exportDataOnly());
    expect(result.errors).toEqual({});
    expect(result.success).toBe(true);
    expect(result.wasLegacy).toBe(false);
    expect(result.counts).toMatchObject({ settings: 1, travelers: 1, bookings: 1, accounting_movements: 1 });
    expect(result.realCounts).toEqual({
      travelers: 1,
      bookings: 1,
      movements: await count(store, 'accounting_movements'),
    });
    expect(await dump(store)).toBe(before);
    const after = await store.getSettings();
    expect([after.smtp_pass, after.webdav_pass]).toEqual([
      settingsBefore.smtp_pass,
      settingsBefore.webdav_pass,
    ]);
    expect(after.smtp_pass).toBe('secreto-smtp');
    expect(await foreignKeysOn(store)).toBe(true);
  });

  it('clears a stored credential whose endpoint or user the file changes', async () => {
    const store = await fresh();
    await populate(store);
    const file = await store.exportDataOnly();
    (file.user_settings as Record<string, unknown>).webdav_user = 'otra';
    await store.importDataOnly(file);
    const after = await store.getSettings();
    expect(after.smtp_pass).toBe('secreto-smtp');
    expect(after.webdav_pass).toBeNull();
  });

  it('adapts input without a schema version', async () => {
    const store = await fresh();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const result = await store.importDataOnly({
      bookings: [{ id: 'b1', check_in: '2024-01-01', check_out: '2024-01-03', status: 'confirmed' }],
      calendar_events: [{ id: 'e1', external_uid: 'u1', start_date: '2024-01-01', end_date: '2024-01-03' }],
      accounting_movements: [{ id: 'm1', date: '2024-01-01', type: 'income', amount_gross: 10 }],
    });
    expect(result.wasLegacy).toBe(true);
    expect(warn).toHaveBeenCalledWith('⚠️ Legacy Backup Detected (Schema 0). Running migration adapter...');
    expect((await store.query('SELECT property_id FROM bookings'))[0].property_id).toBe('prop_default');
    expect((await store.query('SELECT property_id FROM calendar_events'))[0].property_id).toBe(
      'prop_default',
    );
    expect(
      await store.query('SELECT payment_method, platform, accounting_bucket FROM accounting_movements'),
    ).toEqual([{ payment_method: 'Unknown', platform: 'Unknown', accounting_bucket: 'A' }]);
    expect(result.counts.accounting_movements).toBe(1);
  });

  it('writes the known keys of a record, skips a record with none, and keeps events only with their references', async () => {
    const store = await fresh();
    const result = await store.importDataOnly({
      schema_version: 2,
      travelers: [
        { id: 't1', nombre: 'Eva', not_a_column: 'x' },
        { nothing: 1, known: 2 },
      ],
      bookings: [{ id: 'b1', check_in: '2024-01-01', check_out: '2024-01-02' }],
      calendar_events: [
        { id: 'orphan', external_uid: 'u1', booking_id: 'no-such-booking' },
        { id: 'no-conn', external_uid: 'u2', connection_id: 'no-such-connection' },
        { id: 'no-apt', external_uid: 'u3', apartment_id: 'no-such-apartment' },
        { id: 'empty-ref', external_uid: 'u4', booking_id: '' },
        { id: 'linked', external_uid: 'u5', booking_id: 'b1', connection_id: 'manual' },
      ],
    });
    expect(result.success).toBe(true);
    expect(result.counts.travelers).toBe(1);
    expect((await store.query('SELECT nombre FROM travelers'))[0].nombre).toBe('Eva');
    expect((await store.query('SELECT id FROM calendar_events ORDER BY id')).map((r) => r.id)).toEqual([
      'empty-ref',
      'linked',
    ]);
    expect(result.counts.calendar_events).toBe(2);
  });

  it('fails one table alone, rolled back, with foreign keys on again', async () => {
    const store = await fresh();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const result = await store.importDataOnly({
      schema_version: 2,
      travelers: [{ id: 't1', nombre: 'Eva' }],
      bookings: [
        { id: 'b1', check_in: '2024-01-01', check_out: '2024-01-02' },
        { id: 'b2', check_in: { not: 'bindable' } },
      ],
      movements: [{ id: 'm1', date: '2024-01-01', type: 'income', amount_gross: 5 }],
    });
    expect(result.success).toBe(false);
    expect(Object.keys(result.errors)).toEqual(['bookings']);
    expect(await count(store, 'bookings')).toBe(0);
    expect(result.counts).toMatchObject({ travelers: 1, accounting_movements: 1 });
    expect(result.counts).not.toHaveProperty('bookings');
    expect(error).toHaveBeenCalledWith('Error importing table bookings:', expect.anything());
    expect(await foreignKeysOn(store)).toBe(true);
  });

  it('sends site records of the newer layout to web_sites and older ones to websites', async () => {
    const store = await fresh();
    const result = await store.importDataOnly({
      schema_version: 2,
      websites: [
        { id: 'w_new', name: 'Nueva', subdomain: 'nueva', slug: 'nueva', is_published: true, updated_at: 1 },
        { id: 'w_old', name: 'Vieja', subdomain: 'vieja' },
      ],
    });
    expect(result.errors).toEqual({});
    expect((await store.query('SELECT id, is_published FROM web_sites')).map((r) => r.id)).toEqual(['w_new']);
    expect((await store.query('SELECT id FROM websites')).map((r) => r.id)).toEqual(['w_old']);
  });

  it('keeps the stored secret of an existing account that the file carries blanked', async () => {
    const store = await fresh();
    await populate(store);
    await store.importDataOnly(await store.exportDataOnly());
    const [row] = await store.query("SELECT config_json FROM communication_accounts WHERE id = 'acc_1'");
    expect(JSON.parse(String(row.config_json)).password).toBe('clave-cuenta');
  });
});

describe('structure export and import', () => {
  it('carries properties, apartments, settings and sites into another database', async () => {
    const source = await fresh();
    await populate(source);
    await source.saveWebsite({
      id: 'w1',
      name: 'Web',
      subdomain: 'casa-x',
      property_id: 'prop_x',
    } as Parameters<SQLiteStore['saveWebsite']>[0]);
    const out = await source.exportStructureOnly();
    expect(Object.keys(out)).toEqual([
      'app_version',
      'schema_version',
      'exported_at',
      'properties',
      'apartments',
      'user_settings',
      'websites',
      'media_assets',
    ]);
    expect(
      (out.properties as Array<{ is_active: unknown }>).every((p) => typeof p.is_active === 'boolean'),
    ).toBe(true);
    expect(JSON.stringify(out)).not.toMatch(/secreto/);

    const target = await fresh('p2');
    const result = await target.importStructureOnly(out);
    const properties = (out.properties as unknown[]).length;
    expect(result).toEqual({
      success: true,
      log: [`Properties: ${properties}`, 'Apartments: 1', 'Settings: 1', 'Websites: 1'],
    });
    expect((await target.getSettings()).business_name).toBe('Casa X');
    expect((await target.query("SELECT subdomain FROM web_sites WHERE id = 'w1'"))[0].subdomain).toBe(
      'casa-x',
    );
  });

  it('refuses input whose properties or apartments are not lists', async () => {
    const store = await fresh();
    await expect(store.importStructureOnly({ properties: {}, apartments: [] })).rejects.toThrow(
      /must be lists/,
    );
  });
});

describe('merge', () => {
  /** The bytes of a populated database, changed by `alter` (plain SQL on the copy). */
  async function sourceBytes(alter = ''): Promise<Uint8Array> {
    const source = await fresh('p1');
    await populate(source);
    const bytes = await source.export();
    if (!alter) return bytes;
    const SQL = await initSqlJs();
    const db = new SQL.Database(bytes);
    db.exec(alter);
    const out = db.export();
    db.close();
    return out;
  }

  it('copies every table of the list, reporting each, and keeps foreign keys on', async () => {
    const bytes = await sourceBytes('DROP TABLE media_assets;');
    const target = await fresh('p1');
    const progress: string[] = [];
    await target.merge(bytes, (t) => progress.push(t));
    expect(progress).toEqual([
      'Restaurando properties...',
      'Restaurando apartments...',
      'Restaurando settings...',
      'Restaurando user_settings...',
      'Restaurando channel_connections...',
      'Restaurando registry_units...',
      'Restaurando travelers...',
      'Restaurando stays...',
      'Restaurando bookings...',
      'Restaurando calendar_events...',
      'Restaurando accounting_movements...',
      'Restaurando cleaning_tasks...',
      'Restaurando maintenance_issues...',
      'Restaurando conversations...',
      'Restaurando messages...',
      'Restaurando media_assets...',
    ]);
    expect(await count(target, 'bookings')).toBe(1);
    expect(await count(target, 'travelers')).toBe(1);
    expect(await count(target, 'calendar_events')).toBe(1);
    expect((await target.getSettings()).business_name).toBe('Casa X');
    expect(await foreignKeysOn(target)).toBe(true);
  });

  it.each([
    ['an extra column in the tenth table', 'ALTER TABLE calendar_events ADD COLUMN extra TEXT;'],
    ['a hostile column name', `ALTER TABLE bookings ADD COLUMN "name"") SELECT 1,2 --" TEXT;`],
  ])('is all or nothing: %s fails it and writes no row', async (_label, alter) => {
    const bytes = await sourceBytes(alter);
    const target = await fresh('p1');
    const before = await dump(target, false);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(target.merge(bytes)).rejects.toThrow(/is not in the open database/);
    expect(await dump(target, false)).toBe(before);
    expect(await foreignKeysOn(target)).toBe(true);
  });

  it('refuses bytes that are not a database, and a store with none open', async () => {
    const target = await fresh();
    await expect(target.merge(new TextEncoder().encode('not a database at all'))).rejects.toThrow(
      /not SQLite/,
    );
    const { SQLiteStore } = await import('./store');
    await expect(new SQLiteStore().merge(await sourceBytes())).rejects.toThrow(
      'Database not initialized for merge',
    );
  });

  it("keeps the open database's own owner and layout version", async () => {
    const source = await fresh('other_project');
    await populate(source);
    const bytes = await source.export();
    const target = await fresh('p1');
    await target.merge(bytes);
    const own = await target.query(
      "SELECT key, value FROM settings WHERE key IN ('project_id', 'schema_version') ORDER BY key",
    );
    expect(own).toEqual([
      { key: 'project_id', value: 'p1' },
      { key: 'schema_version', value: '2' },
    ]);
    expect(await count(target, 'bookings')).toBe(1);
  });

  it('keeps the open database credentials for an unchanged endpoint', async () => {
    const bytes = await sourceBytes();
    const target = await fresh('p1');
    await target.saveSettings({
      ...(await target.getSettings()),
      smtp_host: 'mail.example.test',
      smtp_user: 'ana',
      smtp_pass: 'propia',
    });
    await target.merge(bytes);
    const settings = await target.getSettings();
    expect(settings.smtp_pass).toBe('propia');
    expect(settings.webdav_pass).toBeNull();
  });
});

describe('bootstrap read', () => {
  it('reads the current month by default and counts what the public site needs', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-12-15T10:00:00Z'));
    const store = await fresh();
    await populate(store);
    await store.saveBooking({
      id: 'bk_dec',
      property_id: 'prop_x',
      apartment_id: 'apt_x',
      check_in: '2024-12-30',
      check_out: '2025-01-02',
      status: 'confirmed',
    });
    const snap = await store.getBootstrap({ propertyId: 'prop_x' });
    expect(snap.range).toEqual({ from: '2024-12-01', to: '2025-01-01' });
    expect(snap.propertyId).toBe('prop_x');
    expect((snap.property as { name: string }).name).toBe('Casa X');
    expect((snap.apartments as Array<{ id: string }>).map((a) => a.id)).toEqual(['apt_x']);
    expect((snap.reservations as Array<{ id: string }>).map((r) => r.id)).toEqual(['bk_dec']);
    expect(snap.web_config).toBeNull();
    expect(snap).toMatchObject({
      pricing: { defaultsCount: 0, nightlyOverridesCount: 0 },
      assets: { count: 0 },
      inbox: { count: 0 },
    });
    expect((await store.getBootstrap()).propertyId).toBe('prop_default');
  });
});
