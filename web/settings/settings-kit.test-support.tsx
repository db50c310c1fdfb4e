// The settings page's test kit: the page mounted over a real store in a memory router, its
// toasts recorded, and fields found by their labels.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, vi } from 'vitest';
import { CredentialVault, memoryKeyStore, setCredentialVault, type SQLiteStore } from '../store';
import type { SettingsEnv, SettingsPorts } from './ports';
import { Settings, type SettingsTab } from './Settings';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  host: HTMLElement;
  root: Root;
  ports: SettingsPorts;
  env: SettingsEnv;
  unmount: () => void;
}

/** Installation settings kept in memory. */
export function memoryWorkerConfig(url = '') {
  let address = url;
  let key = '';
  return {
    url: () => address.replace(/\/$/, ''),
    setUrl: (u: string) => void (address = u),
    adminKey: async () => key,
    setAdminKey: async (k: string) => void (key = k),
  };
}

export function testPorts(store: SQLiteStore | null, over: Partial<SettingsPorts> = {}): SettingsPorts {
  return {
    getStore: () => store,
    closeProject: vi.fn(async () => true),
    exportFullBackupZip: vi.fn(async () => ({
      blob: new Blob(['PK'], { type: 'application/zip' }),
      filename: 'backup_20260225_073039.varnelo',
    })),
    triggerDownload: vi.fn(),
    exportProjectDataOnly: vi.fn(async () => {}),
    exportProjectStructureOnly: vi.fn(async () => {}),
    importProjectDataOnly: vi.fn(async () => ({ success: true, errors: {} })),
    importProjectStructureOnly: vi.fn(async () => ({ success: true })),
    saveBeforeReload: vi.fn(async () => {}),
    sync: {
      syncUp: async () => ({ success: false, error: 'WebDAV not configured' }),
      syncDown: async () => ({ success: false, error: 'WebDAV not configured' }),
    },
    ...over,
  };
}

export function testEnv(over: Partial<SettingsEnv> = {}): SettingsEnv {
  const kept = new Map<string, string>();
  const storage = {
    getItem: (k: string) => kept.get(k) ?? null,
    setItem: (k: string, v: string) => void kept.set(k, v),
    removeItem: (k: string) => void kept.delete(k),
  } as unknown as Storage;
  return {
    reload: vi.fn(),
    confirm: vi.fn(async () => true),
    alert: vi.fn(),
    openWindow: () => null,
    storage: () => storage,
    copy: vi.fn(async () => true),
    sendEmail: vi.fn(async () => ({ success: true as const })),
    publish: vi.fn(async () => ({ ok: false as const, error: 'no publish in this test' })),
    generateToken: () => 'a'.repeat(48),
    workerConfig: memoryWorkerConfig(),
    ...over,
  };
}

export async function settle(ms = 30) {
  await act(async () => new Promise((r) => setTimeout(r, ms)));
}

export async function mountSettings(
  store: SQLiteStore | null,
  options: { ports?: Partial<SettingsPorts>; env?: Partial<SettingsEnv>; tab?: SettingsTab } = {},
): Promise<Mounted> {
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  const root = createRoot(host);
  const ports = testPorts(store, options.ports);
  const env = testEnv(options.env);
  await act(async () =>
    root.render(
      <MemoryRouter>
        <Settings ports={ports} env={env} initialTab={options.tab} />
      </MemoryRouter>,
    ),
  );
  // The record is read after the first render: wait for the form, not for a time.
  await until(() => !host.textContent?.includes('Cargando configuración...'), 'the settings record');
  await settle();
  return { host, root, ports, env, unmount: () => act(() => root.unmount()) };
}

/**
 * One page per test: before each test the toast list is emptied and a fresh vault in memory keeps
 * the credentials; after it the page still mounted (`current`) is taken down and mocks restored.
 */
export function pagePerTest(toasts: string[]) {
  const page = {
    current: null as Mounted | null,
    mount: async (...args: Parameters<typeof mountSettings>) => (page.current = await mountSettings(...args)),
  };
  beforeEach(() => {
    toasts.length = 0;
    setCredentialVault(new CredentialVault(memoryKeyStore()));
  });
  afterEach(() => {
    page.current?.unmount();
    page.current = null;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return page;
}

/** The control of the label that reads `text` (its first line). */
export function control(host: HTMLElement, text: string) {
  const label = [...host.querySelectorAll('label')].find(
    (l) => (l.querySelector('span')?.textContent ?? '').trim() === text,
  );
  const el = label?.querySelector('input, select, textarea');
  if (!el) throw new Error(`no field "${text}"`);
  return el as HTMLInputElement;
}

export const switchOf = (host: HTMLElement, name: string) => {
  const el = host.querySelector(`input[role="switch"][aria-label="${name}"]`);
  if (!el) throw new Error(`no switch "${name}"`);
  return el as HTMLInputElement;
};

export function button(host: HTMLElement, text: string) {
  const found = [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found as HTMLButtonElement;
}

/** Types into a field or picks an option, as React sees a user do it. */
export async function fill(el: HTMLInputElement, value: string) {
  await act(async () => {
    const proto = Object.getPrototypeOf(el) as object;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  });
}

export async function click(el: HTMLElement) {
  await act(async () => el.click());
  await settle();
}

export async function openTab(host: HTMLElement, name: string) {
  const tab = [...host.querySelectorAll('[role="tab"]')].find((t) => t.textContent?.trim() === name);
  if (!tab) throw new Error(`no tab "${name}"`);
  await click(tab as HTMLElement);
}

/** The stored settings row as the database holds it. */
export async function storedRow(store: SQLiteStore) {
  return (await store.query("SELECT * FROM user_settings WHERE id = 'default'"))[0]!;
}

/** Polls `check` (rendering in between) until it holds; a busy machine may need a while. */
export async function until(check: () => boolean | Promise<boolean>, what: string, ms = 60_000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await settle(10);
  }
}

/** Presses the page's own "Guardar Cambios" and waits until the write it started has ended. */
export async function saveAll(host: HTMLElement, store: SQLiteStore) {
  const spy = vi.spyOn(store, 'saveSettings');
  const before = spy.mock.results.length;
  const floating = [...host.querySelectorAll('button')].filter(
    (b) => b.textContent?.trim() === 'Guardar Cambios',
  );
  await click(floating.at(-1)!);
  await until(() => spy.mock.results.length > before, 'the save');
  await Promise.resolve(spy.mock.results.at(-1)!.value).catch(() => undefined);
  await settle();
}
