import { describe, expect, test } from 'vitest';
import { Connection, loadSqlEngine } from './engine';
import { ensureEmailIngestTables } from './migrations';
import { tableDef } from './schema';
import { SQLiteStore } from './store';
import { bytesFromSql } from './test-helpers';

async function openBytes(sql: string): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.load(await bytesFromSql(sql));
  return store;
}

const columns = async (store: SQLiteStore, table: string) =>
  (await store.query('SELECT name, type FROM pragma_table_info(?)', [table])).map(
    (r) => `${r.name} ${r.type}`,
  );

describe('upgrade of older layouts', () => {
  test('older tables keep their rows and gain missing columns after their own', async () => {
    const store = await openBytes(`
      CREATE TABLE properties (id TEXT PRIMARY KEY, name TEXT);
      INSERT INTO properties VALUES ('p', 'Casa');
      CREATE TABLE travelers (id TEXT PRIMARY KEY, nombre TEXT);`);
    const props = await columns(store, 'properties');
    expect(props.slice(0, 3)).toEqual(['id TEXT', 'name TEXT', 'project_id TEXT']);
    expect(await store.query('SELECT name, is_active, timezone, max_range_days FROM properties')).toEqual([
      { name: 'Casa', is_active: 1, timezone: 'Europe/Madrid', max_range_days: 365 },
    ]);
    expect(await columns(store, 'travelers')).toEqual(
      expect.arrayContaining(['provincia TEXT', 'cp TEXT', 'localidad TEXT', 'direccion TEXT']),
    );
  });

  test('an older settings table gains every column it lacks, so its row can be written', async () => {
    const store = await openBytes(`
      CREATE TABLE user_settings (id TEXT PRIMARY KEY, business_name TEXT);
      INSERT INTO user_settings VALUES ('default', 'Casa');`);
    const names = (await columns(store, 'user_settings')).map((c) => c.split(' ')[0]);
    expect(names.sort()).toEqual(
      tableDef('user_settings')
        .columns.map((c) => c.name)
        .sort(),
    );
    await store.saveSettings({ ...(await store.getSettings()), contact_phone: '600' });
    expect(
      await store.query('SELECT business_name, contact_phone, fiscal_country FROM user_settings'),
    ).toEqual([{ business_name: 'Casa', contact_phone: '600', fiscal_country: 'España' }]);
  });

  test('a silent group stops at its first failure', async () => {
    const store = await openBytes(
      'CREATE TABLE travelers (id TEXT PRIMARY KEY, nombre TEXT, provincia TEXT);',
    );
    const names = (await columns(store, 'travelers')).map((c) => c.split(' ')[0]);
    expect(names).not.toContain('cp');
    expect(names).toContain('project_id');
  });

  test('an older web_sites table gains slug and the checked columns as TEXT', async () => {
    const store = await openBytes(
      'CREATE TABLE web_sites (id TEXT PRIMARY KEY, property_id TEXT, subdomain TEXT);',
    );
    const cols = await columns(store, 'web_sites');
    expect(cols).toEqual(
      expect.arrayContaining(['slug TEXT', 'is_published TEXT', 'updated_at TEXT', 'deleted_at INTEGER']),
    );
  });

  test('a unique stay index is replaced by a plain one, so the same stay twice is kept', async () => {
    const store = await openBytes(`
      CREATE TABLE bookings (id TEXT PRIMARY KEY, project_id TEXT, apartment_id TEXT, check_in TEXT, check_out TEXT);
      CREATE UNIQUE INDEX idx_booking_stay_unique ON bookings (project_id, apartment_id, check_in, check_out);
      INSERT INTO bookings VALUES ('a', NULL, 'x', '2024-05-01', '2024-05-04'), ('b', NULL, 'x', '2024-05-01', '2024-05-04'),
                                  ('c', 'p', 'x', '2024-06-01', '2024-06-04');`);
    const sql = await store.query("SELECT sql FROM sqlite_master WHERE name = 'idx_booking_stay_unique'");
    expect(String(sql[0]?.sql)).toMatch(/^CREATE INDEX/);
    await store.execute(
      "INSERT INTO bookings (id, project_id, apartment_id, check_in, check_out) VALUES ('d', 'p', 'x', '2024-06-01', '2024-06-04')",
    );
    expect(await store.query('SELECT COUNT(*) AS n FROM bookings')).toEqual([{ n: 4 }]);
    // The indexes after it in the unique-key step were created too.
    const names = (await store.query("SELECT name FROM sqlite_master WHERE type = 'index'")).map(
      (r) => r.name,
    );
    expect(names).toEqual(expect.arrayContaining(['idx_ical_events_unique', 'idx_traveler_key_unique']));
  });

  test('duplicate keys stop the unique-key step without failing the open; the next open tries again', async () => {
    const legacy = `
      CREATE TABLE travelers (id TEXT PRIMARY KEY, project_id TEXT, traveler_key TEXT);
      INSERT INTO travelers (id, project_id, traveler_key) VALUES ('a', 'p', 'k'), ('b', 'p', 'k');`;
    const store = await openBytes(legacy);
    const indexNames = async () =>
      (await store.query("SELECT name FROM sqlite_master WHERE type = 'index'")).map((r) => r.name);
    expect(await indexNames()).not.toContain('idx_traveler_key_unique');
    expect(await indexNames()).toContain('idx_ical_events_unique');
    await store.execute("UPDATE travelers SET traveler_key = 'k2' WHERE id = 'b'");
    await store.load(await store.export());
    expect(await indexNames()).toContain('idx_traveler_key_unique');
  });

  test('an older calendar table without connection_id opens; the backfill runs once', async () => {
    const legacy = `
      CREATE TABLE calendar_events (id TEXT PRIMARY KEY, apartment_id TEXT, start_date TEXT, end_date TEXT,
        summary TEXT, description TEXT, event_kind TEXT, event_state TEXT);
      INSERT INTO calendar_events (id, summary, event_kind, event_state) VALUES ('a', 'RESERVADO por dueño', NULL, NULL),
        ('b', 'Ana', 'BOOKING', 'provisional'), ('c', 'Luis', NULL, NULL), ('d', 'Bloqueo', 'BLOCK', 'x');`;
    const store = await openBytes(legacy);
    expect(await store.query('SELECT id, event_kind, event_state FROM calendar_events ORDER BY id')).toEqual([
      { id: 'a', event_kind: 'BLOCK', event_state: 'confirmed' },
      { id: 'b', event_kind: 'BOOKING', event_state: 'provisional' },
      { id: 'c', event_kind: 'BOOKING', event_state: 'confirmed' },
      { id: 'd', event_kind: 'BLOCK', event_state: 'x' },
    ]);
    await store.execute("UPDATE calendar_events SET event_kind = NULL WHERE id = 'c'");
    await store.load(await store.export());
    expect(await store.query("SELECT event_kind FROM calendar_events WHERE id = 'c'")).toEqual([
      { event_kind: null },
    ]);
  });

  test('the e-mail intake tables exist only after the intake step, which is idempotent', async () => {
    const store = new SQLiteStore();
    await store.init();
    expect(await store.tableExists('email_ingest')).toBe(false);
    expect((await columns(store, 'websites')).join()).not.toContain('last_exported_at');
    const conn = Connection.open(await loadSqlEngine(), await store.export());
    ensureEmailIngestTables(conn);
    ensureEmailIngestTables(conn);
    expect(
      conn.queryAll("SELECT name FROM sqlite_master WHERE name LIKE 'idx_email_ingest%' ORDER BY name"),
    ).toEqual([{ name: 'idx_email_ingest_gmail' }, { name: 'idx_email_ingest_provider' }]);
    expect(
      conn.queryAll("SELECT name FROM pragma_table_info('websites') WHERE name = 'last_exported_at'"),
    ).toHaveLength(1);
    conn.close();
  });
});
