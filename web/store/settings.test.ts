import { beforeEach, describe, expect, test } from 'vitest';
import { CredentialVault, legacyScramble, memoryKeyStore, setCredentialVault } from './credentials';
import { tableDef } from './schema';
import { settingsColumns } from './settings-row';
import { openStore } from './test-helpers';

beforeEach(() => setCredentialVault(new CredentialVault(memoryKeyStore())));

const stored = async (store: Awaited<ReturnType<typeof openStore>>, cols: string) =>
  (await store.query(`SELECT ${cols} FROM user_settings WHERE id = 'default'`))[0];

describe('settings row', () => {
  test('a new database holds the defaults', async () => {
    const store = await openStore();
    expect(
      await stored(
        store,
        'fiscal_country, default_currency, default_timezone, date_format, ui_scale, hold_minutes, allow_manual_completion, marketing_send_mode, smtp_secure, webdav_sync_enabled, enable_minimal_bookings_from_ical, require_details_to_close',
      ),
    ).toEqual({
      fiscal_country: 'España',
      default_currency: 'EUR',
      default_timezone: 'Europe/Madrid',
      date_format: 'DD/MM/YYYY',
      ui_scale: 1,
      hold_minutes: 15,
      allow_manual_completion: 1,
      marketing_send_mode: 'manual',
      smtp_secure: 0,
      webdav_sync_enabled: 0,
      enable_minimal_bookings_from_ical: 0,
      require_details_to_close: 0,
    });
  });

  test('the write rule and round trips keep every field', async () => {
    const store = await openStore();
    const first = await store.getSettings();
    const owners = [
      { id: 'o1', name: 'Ana', nif: '1X', share: 60 },
      { id: 'o2', name: 'Luis', nif: '2Y', share: 40 },
    ];
    await store.saveSettings({
      ...first,
      hold_minutes: 0,
      ui_scale: 0,
      business_name: '',
      allow_manual_completion: false,
      owners,
      created_at: undefined,
    });
    expect(await stored(store, 'hold_minutes, ui_scale, business_name, allow_manual_completion')).toEqual({
      hold_minutes: 15,
      ui_scale: 1,
      business_name: null,
      allow_manual_completion: 0,
    });
    const again = await store.getSettings();
    expect(again.owners).toEqual(owners);
    expect(again.created_at).toBeGreaterThan(0);
    await store.saveSettings(again);
    const third = await store.getSettings();
    expect(third.owners).toEqual(owners);
    expect(third.allow_manual_completion).toBe(0);
  });

  test.each([
    ['zeros and blanks', 0, 0],
    ['nothing', undefined, 1],
  ])('every column of the layout is written by its rule, from a record of %s', (_name, value, manual) => {
    const names = tableDef('user_settings').columns.map((c) => c.name);
    const record = {
      ...Object.fromEntries(names.map((n) => [n, value])),
      business_name: value === 0 ? '' : value,
    };
    const row = settingsColumns(record, {}, 5);
    expect(Object.keys(row)).toEqual(names);
    expect(row).toEqual({
      ...Object.fromEntries(names.map((n) => [n, null])),
      id: 'default',
      fiscal_country: 'España',
      default_currency: 'EUR',
      default_timezone: 'Europe/Madrid',
      date_format: 'DD/MM/YYYY',
      allow_manual_completion: manual,
      enable_minimal_bookings_from_ical: 0,
      require_details_to_close: 0,
      hold_minutes: 15,
      smtp_secure: 0,
      marketing_send_mode: 'manual',
      ui_scale: 1,
      webdav_sync_enabled: 0,
      created_at: 5,
      updated_at: 5,
    });
  });

  test('two saves issued in order apply in that order, whole', async () => {
    const store = await openStore();
    const base = await store.getSettings();
    const a = store.saveSettings({ ...base, business_name: 'A', smtp_pass: 'secret-a' });
    const b = store.saveSettings({ ...base, business_name: 'B' });
    await Promise.all([a, b]);
    expect(await stored(store, 'business_name, smtp_pass')).toEqual({ business_name: 'B', smtp_pass: null });
  });
});

describe('credentials', () => {
  test('are encrypted at rest and come back in the clear', async () => {
    const store = await openStore();
    await store.saveSettings({
      ...(await store.getSettings()),
      smtp_pass: 'hunter2',
      webdav_pass: 'dav',
      cloudflare_admin_api_key: 'key',
    });
    const raw = await stored(store, 'smtp_pass, webdav_pass, cloudflare_admin_api_key');
    for (const value of Object.values(raw!)) expect(String(value)).toMatch(/^vnc1:/);
    expect(JSON.stringify(raw)).not.toMatch(/hunter2|"dav"|"key"/);
    const bytes = new TextDecoder('latin1').decode(await store.export());
    expect(bytes).not.toContain('hunter2');
    const back = await store.getSettings();
    expect([back.smtp_pass, back.webdav_pass, back.cloudflare_admin_api_key]).toEqual([
      'hunter2',
      'dav',
      'key',
    ]);
    expect(back.unreadable_credentials).toEqual([]);
  });

  test('older clear and scrambled values are read and re-encrypted on the next save', async () => {
    const store = await openStore();
    await store.executeWithParams(
      "UPDATE user_settings SET smtp_pass = ?, webdav_pass = ? WHERE id = 'default'",
      ['plain-old', legacyScramble('scrambled-old')],
    );
    const read = await store.getSettings();
    expect([read.smtp_pass, read.webdav_pass]).toEqual(['plain-old', 'scrambled-old']);
    await store.saveSettings(read);
    const raw = await stored(store, 'smtp_pass, webdav_pass');
    expect(String(raw!.smtp_pass)).toMatch(/^vnc1:/);
    expect(String(raw!.webdav_pass)).toMatch(/^vnc1:/);
  });

  test('a value from another installation reads empty and flagged, and is not lost by a save', async () => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), smtp_pass: 'elsewhere' });
    const foreign = await stored(store, 'smtp_pass');
    setCredentialVault(new CredentialVault(memoryKeyStore()));
    const read = await store.getSettings();
    expect(read.smtp_pass).toBe('');
    expect(read.unreadable_credentials).toEqual(['smtp_pass']);
    await store.saveSettings({ ...read, business_name: 'X' });
    expect(await stored(store, 'smtp_pass, business_name')).toEqual({
      smtp_pass: foreign!.smtp_pass,
      business_name: 'X',
    });
    await store.saveSettings({ ...read, smtp_pass: 'new' });
    expect((await store.getSettings()).smtp_pass).toBe('new');
  });
});
