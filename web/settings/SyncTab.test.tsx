// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toasts: string[] = [];
vi.mock('sonner', async () => (await import('./toasts.test-support')).recordedToasts(toasts));
const { openStore } = await import('../store/test-helpers');
const { SyncTab } = await import('./SyncTab');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  toasts.length = 0;
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
});
afterEach(() => act(() => root.unmount()));

const button = (label: string) =>
  [...host.querySelectorAll('button')].find((b) => b.textContent?.includes(label)) as HTMLButtonElement;
const settle = () => act(async () => new Promise((r) => setTimeout(r, 20)));

describe('sync tab', () => {
  it('asks on a conflict, retries forced, and shows a failed retry with its cause', async () => {
    const store = await openStore();
    await store.saveSettings({
      ...(await store.getSettings()),
      webdav_sync_enabled: 1,
      webdav_url: 'https://dav.test/',
    });
    const calls: string[] = [];
    const sync = {
      syncUp: async (force = false) => {
        calls.push(`up${force ? '!' : ''}`);
        return force
          ? { success: false, error: 'PUT x -> 507 Insufficient Storage' }
          : {
              success: false,
              error: 'Conflicto: la nube tiene cambios de otro dispositivo',
              conflict: { remoteState: null, localState: null },
            };
      },
      syncDown: async (force = false) => {
        calls.push(`down${force ? '!' : ''}`);
        return force
          ? { success: true }
          : { success: false, error: 'c', conflict: { remoteState: null, localState: null } };
      },
    };
    const reload = vi.fn();
    const asked: string[] = [];
    await act(async () =>
      root.render(
        <SyncTab store={store} sync={sync} reload={reload} confirm={async (m) => (asked.push(m), true)} />,
      ),
    );
    await settle();
    await act(async () => button('Subir a la Nube').click());
    await settle();
    expect(calls).toEqual(['up', 'up!']);
    expect(asked[0]).toMatch(/^Conflicto detectado: La nube tiene una versión más reciente/);
    expect(toasts.at(-1)).toBe('error: Error de subida: PUT x -> 507 Insufficient Storage');
    await act(async () => button('Descargar de Nube').click());
    await settle();
    expect(calls.slice(2)).toEqual(['down', 'down!']);
    expect(toasts.at(-1)).toBe('ok: Proyecto restaurado desde la nube.');
    expect(reload).toHaveBeenCalledOnce();
  });

  it('hides the fields while sync is off and warns of an address that is not https', async () => {
    const store = await openStore();
    await act(async () =>
      root.render(<SyncTab store={store} sync={{ syncUp: vi.fn(), syncDown: vi.fn() }} />),
    );
    await settle();
    expect(button('Subir a la Nube')).toBeUndefined();
    await act(async () => (host.querySelector('input[role="switch"]') as HTMLInputElement).click());
    const url = host.querySelector('input[type="url"]') as HTMLInputElement;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(url, 'http://dav.example/');
      url.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(host.querySelector('[role="alert"]')?.textContent).toMatch(/https:\/\//);
  });

  it('moves a user and password typed into the address into their fields before anything is stored', async () => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), webdav_sync_enabled: 1 });
    const allowed: string[] = [];
    const sync = {
      syncUp: vi.fn(),
      syncDown: vi.fn(),
      allowServer: async (u: string) => void allowed.push(u),
    };
    await act(async () => root.render(<SyncTab store={store} sync={sync} />));
    await settle();
    const url = host.querySelector('input[type="url"]') as HTMLInputElement;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(url, 'https://ana:secreto%C3%B1@dav.example/remote/dav/');
      url.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(url.value).toBe('https://dav.example/remote/dav/');
    expect((host.querySelector('input[autocomplete="username"]') as HTMLInputElement).value).toBe('ana');
    expect((host.querySelector('input[type="password"]') as HTMLInputElement).value).toBe('secretoñ');
    expect(host.querySelector('[role="status"]')?.textContent).toMatch(/se pasaron a sus campos/);
    await act(async () => button('Guardar Cambios').click());
    await vi.waitFor(async () =>
      expect((await store.getSettings()).webdav_url).toBe('https://dav.example/remote/dav/'),
    );
    expect((await store.getSettings()).webdav_pass).toBe('secretoñ');
    // the window is told the saved address, on load and after the save
    await vi.waitFor(() => expect(allowed).toEqual(['', 'https://dav.example/remote/dav/']));
  });

  it('shows, in the tab, what the server cannot guard', async () => {
    const store = await openStore();
    await store.saveSettings({
      ...(await store.getSettings()),
      webdav_sync_enabled: 1,
      webdav_url: 'https://dav.test/',
    });
    const notice = 'Este servidor WebDAV no ofrece bloqueos (LOCK)';
    const pending: (string | null)[] = [];
    const sync = {
      syncUp: async () => ({ success: true, notice }),
      syncDown: vi.fn(),
      takeNotice: async () => pending.shift() ?? null,
    };
    await act(async () => root.render(<SyncTab store={store} sync={sync} />));
    await settle();
    expect(host.querySelector('[role="alert"]')).toBeNull();
    await act(async () => button('Subir a la Nube').click());
    await settle();
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(notice);
    expect(toasts.at(-1)).toBe('ok: Subida completada con éxito.');
    // met by an automatic run: shown when the tab is next opened
    await act(async () => root.unmount());
    root = createRoot(host);
    pending.push(notice);
    await act(async () => root.render(<SyncTab store={store} sync={sync} />));
    await settle();
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(notice);
  });
});
