// @vitest-environment jsdom
// The connected-accounts screen over a real store, driven as a user does.
import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { connectedStore, renderCommsPage } from './page.test-support';
import { channelSyncManager } from './sync-manager';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('sonner', () => ({ toast: { error: toastError, success: vi.fn() } }));
const confirm = vi.fn(() => true);
vi.stubGlobal('confirm', confirm);
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
/** Sealing runs off the page's thread: lets renders run until the list shows `n` accounts. */
async function listed(n: number) {
  for (let i = 0; i < 200 && cards().length !== n; i++)
    await act(async () => new Promise((r) => setTimeout(r, 10)));
  expect(cards()).toHaveLength(n);
}
const button = (name: string) => {
  const found = [...document.querySelectorAll('button')].find(
    (b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name,
  );
  if (!found) throw new Error(`no button "${name}"`);
  return found;
};
const press = async (name: string) => {
  await act(async () => button(name).dispatchEvent(new MouseEvent('click', { bubbles: true })));
  await settle();
};
const field = (label: string) => {
  const l = [...document.querySelectorAll('label')].find(
    (x) => x.querySelector('span')?.textContent === label,
  );
  const control = l?.querySelector('input, select');
  if (!control) throw new Error(`no field "${label}"`);
  return control as HTMLInputElement;
};
async function fill(label: string, value: string) {
  const el = field(label);
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el) as object, 'value')?.set;
  await act(async () => {
    setter?.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}
const cards = () => [...document.querySelectorAll('[data-testid="account-card"]')].map((c) => c.textContent);

let store: SQLiteStore;
let root: Root;
beforeEach(async () => {
  store = await connectedStore(true);
  root = renderCommsPage();
  await settle();
  await press('Configurar Cuentas');
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
  toastError.mockClear();
});

test('a failed save keeps the form and what was typed, and says so', async () => {
  vi.spyOn(channelSyncManager, 'saveAccount').mockRejectedValueOnce(new Error('disk full'));
  await press('Añadir Canal');
  await fill('Email', 'ana@casa.es');
  await fill('Contraseña (App Password)', 'pw-secreta-1');
  await press('Guardar Cuenta');
  expect(toastError).toHaveBeenCalledWith('No se pudo guardar la cuenta.');
  expect([field('Email').value, field('Contraseña (App Password)').value]).toEqual([
    'ana@casa.es',
    'pw-secreta-1',
  ]);
  expect(await store.getAccounts()).toEqual([]);

  await press('Guardar Cuenta');
  await listed(1);
  expect(cards()[0]).toContain('EMAIL • GMAIL');
  expect(document.body.innerHTML).not.toContain('pw-secreta-1');
  expect((await store.getAccounts())[0]!.config_json).not.toContain('pw-secreta-1');
});

test('required fields, the WhatsApp name, empty hosts after a save, confirm-then-delete', async () => {
  await press('Añadir Canal');
  expect([field('IMAP Host').value, field('SMTP Host').value]).toEqual(['imap.gmail.com', 'smtp.gmail.com']);
  await fill('Proveedor', 'OUTLOOK');
  expect(field('IMAP Host').value).toBe('imap.gmail.com');
  await press('Guardar Cuenta'); // no address: nothing happens
  expect(await store.getAccounts()).toEqual([]);
  await fill('Email', 'b@casa.es');
  await press('Guardar Cuenta'); // no password, no outgoing host needed
  await listed(1);
  expect(cards()[0]).toContain('EMAIL • OUTLOOK');

  await press('Añadir Canal');
  expect([field('IMAP Host').value, field('SMTP Host').value]).toEqual(['', '']);
  await press('WhatsApp API');
  await press('Guardar Cuenta'); // no phone number id
  expect(cards()).toHaveLength(1);
  await fill('Phone Number ID', '100000000000001');
  await fill('System User Access Token', 'EAAG-token-secreto');
  await press('Guardar Cuenta');
  await listed(2);
  expect(cards()[1]).toContain('WhatsApp Business (0001)');
  expect(cards()[1]).toContain('WHATSAPP • Meta Graph API');
  expect(document.body.innerHTML).not.toContain('EAAG-token-secreto');

  confirm.mockReturnValueOnce(false);
  await press('Eliminar b@casa.es');
  expect(cards()).toHaveLength(2);
  await press('Eliminar b@casa.es');
  expect(confirm).toHaveBeenLastCalledWith('¿Eliminar cuenta?');
  await listed(1);
  expect(cards()).toEqual([expect.stringContaining('WhatsApp Business (0001)')]);
});
