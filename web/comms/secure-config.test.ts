import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { CredentialVault, memoryKeyStore } from '../store';
import { openStore } from '../store/test-helpers';
import { SecureConfig } from './secure-config';
import { ChannelSyncManager } from './sync-manager';

// The older scrambled form, as older data holds it (the default legacy key).
const LEGACY_KEY = 'VARNELO_CREDENTIAL_KEY_V01';
const legacy = (value: string) =>
  'ENC::' +
  btoa(
    Array.from(value, (c, i) => String.fromCharCode(c.charCodeAt(0) ^ LEGACY_KEY.charCodeAt(i % 26))).join(
      '',
    ),
  );

const SECRETS = ['ç', 'a'.repeat(27), 'Z9'.repeat(50), 'contraseña€🙂', 'hunter2-secret', 'old-clear-token'];

let logs: MockInstance[];
beforeEach(() => {
  logs = (['error', 'warn', 'log', 'info', 'debug'] as const).map((k) =>
    vi.spyOn(console, k).mockImplementation(() => {}),
  );
});
afterEach(() => {
  // Whatever a case did, no credential reached a log line.
  const text = logs
    .flatMap((s) => s.mock.calls.flat().map((a) => (a instanceof Error ? a.stack : String(a))))
    .join('\n');
  for (const secret of SECRETS) expect(text).not.toContain(secret);
  vi.restoreAllMocks();
});

const vault = new CredentialVault(memoryKeyStore());
const fresh = () => new SecureConfig(() => vault);

describe('sealing account credentials', () => {
  test.each(SECRETS.slice(0, 4))('%j is sealed, not stored in the clear, and read back', async (secret) => {
    const secure = fresh();
    const config = { email: 'a@x.es', encrypted_password: secret, access_token: secret };
    const json = await secure.encryptConfig(config);
    expect(json).not.toContain(secret);
    expect(JSON.parse(json)).toMatchObject({
      email: 'a@x.es',
      encrypted_password: expect.stringMatching(/^vnc1:/),
    });
    expect(config.encrypted_password).toBe(secret); // the caller's object is untouched
    expect(await secure.decryptConfig(json)).toEqual(config);
    // not deterministic: the same value seals differently each time
    expect(await secure.encryptConfig(config)).not.toBe(json);
  });

  test('empty credentials are stored as they are; a sealed value is not sealed twice', async () => {
    const secure = fresh();
    const json = await secure.encryptConfig({ password: '', access_token: null, provider: 'GMAIL' });
    expect(JSON.parse(json)).toEqual({ password: '', access_token: null, provider: 'GMAIL' });
    const sealed = JSON.parse(await secure.encryptConfig({ api_key: 'k' })).api_key;
    expect(JSON.parse(await secure.encryptConfig({ api_key: sealed })).api_key).toBe(sealed);
    // a text that only looks like the prefix is a clear value
    const lookalike = JSON.parse(await secure.encryptConfig({ api_key: 'vnc1:hola' })).api_key;
    expect(lookalike).not.toBe('vnc1:hola');
    expect((await secure.decryptConfig(JSON.stringify({ api_key: lookalike }))).api_key).toBe('vnc1:hola');
  });

  test('older data: "ENC::" and clear values are read, and sealed at the next save', async () => {
    const secure = fresh();
    const stored = JSON.stringify({
      encrypted_password: legacy('hunter2-secret'),
      access_token: 'old-clear-token',
    });
    const config = await secure.decryptConfig(stored);
    expect(config).toEqual({ encrypted_password: 'hunter2-secret', access_token: 'old-clear-token' });
    const resaved = await secure.encryptConfig(config);
    expect(resaved).not.toMatch(/hunter2|old-clear|ENC::/);
    expect(await secure.decryptConfig(resaved)).toEqual(config);
    // a legacy value handed in as it is stored is converted, not kept in the weak form
    const direct = await secure.encryptConfig({ client_secret: legacy('hunter2-secret') });
    expect(direct).not.toContain('ENC::');
    expect((await secure.decryptConfig(direct)).client_secret).toBe('hunter2-secret');
  });

  test.each([
    ['empty text', '', {}],
    ['not JSON', '{"encrypted_password":"hunter2-secret"', {}],
    ['a list', '[1]', {}],
    [
      'damaged "ENC::"',
      '{"password":"ENC::%%%","email":"a@x.es"}',
      { password: '', email: 'a@x.es', unreadable_credentials: ['password'] },
    ],
    ['damaged seal', '{"api_key":"vnc1:AAAA.BBBB"}', { api_key: '', unreadable_credentials: ['api_key'] }],
  ])('damaged input (%s) reads without rejecting', async (_case, json, expected) => {
    expect(await fresh().decryptConfig(json)).toEqual(expected);
    const lines = logs[0]!.mock.calls.map((c) => String(c[0]));
    expect(lines.some((l) => l === 'Error parsing secure config' || l === 'Decryption failed')).toBe(true);
  });

  test('a value sealed on another installation reads "" flagged; saving without a new value keeps it', async () => {
    const store = await openStore();
    const ours = new CredentialVault(memoryKeyStore());
    const theirs = new CredentialVault(memoryKeyStore());
    const sealedThere = await new SecureConfig(() => theirs).encryptConfig({
      email: 'a@x.es',
      encrypted_password: 'hunter2-secret',
    });
    await store.saveAccount({
      id: 'a1',
      name: 'a@x.es',
      type: 'EMAIL',
      config_json: sealedThere,
      is_active: true,
      created_at: 1,
    });

    const manager = new ChannelSyncManager({ store: () => store, secure: new SecureConfig(() => ours) });
    const [{ account, config }] = (await manager.getDecryptedAccounts()) as [
      Awaited<ReturnType<ChannelSyncManager['getDecryptedAccounts']>>[number],
    ];
    expect(config).toEqual({
      email: 'a@x.es',
      encrypted_password: '',
      unreadable_credentials: ['encrypted_password'],
    });

    await manager.saveAccount(account, { ...config, last_sync_at: 5 });
    const kept = (await store.getAccounts())[0]!.config_json;
    expect(JSON.parse(kept)).toEqual({
      email: 'a@x.es',
      encrypted_password: JSON.parse(sealedThere).encrypted_password,
      last_sync_at: 5,
    });
    expect((await new SecureConfig(() => theirs).decryptConfig(kept)).encrypted_password).toBe(
      'hunter2-secret',
    );

    await manager.saveAccount(account, { ...config, encrypted_password: 'x' });
    expect((await manager.getDecryptedAccounts())[0]!.config).toEqual({
      email: 'a@x.es',
      encrypted_password: 'x',
    });
  });

  test('sha256 gives 64 lower-case hexadecimal digits', async () => {
    const secure = fresh();
    expect(await secure.sha256(new Uint8Array())).toBe(
      'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855',
    );
    expect(await secure.sha256(new TextEncoder().encode('abc'))).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
  });
});
