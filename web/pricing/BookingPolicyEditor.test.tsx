// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openStore } from '../store/test-helpers';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }));
vi.mock('sonner', () => ({ toast }));
const { BookingPolicyEditor } = await import('./BookingPolicyEditor');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let root: Root;
let host: HTMLElement;
beforeEach(() => {
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  toast.error.mockReset();
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

const button = (text: string) => {
  const found = [...host.querySelectorAll('button')].find((b) => b.textContent === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
};
const preview = () => [...host.querySelectorAll('[data-preview] p')].map((p) => p.textContent);

function setValue(input: HTMLInputElement, value: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

describe('booking policy editor', () => {
  it('a failed read ends loading with a toast and offers nothing to save', async () => {
    const store = await openStore();
    await store.executeWithParams(
      "INSERT INTO booking_policies (id, scope_type, scope_id, accepted_methods) VALUES ('x', 'PROPERTY', 'default', '[bad')",
    );
    await act(async () =>
      root.render(<BookingPolicyEditor store={store} scopeType="PROPERTY" scopeId="default" />),
    );
    await vi.waitFor(() => expect(host.textContent).toContain('No se pudo cargar la política.'));
    expect(toast.error).toHaveBeenCalledWith(expect.stringMatching(/^Error al cargar la política: /));
    expect(host.textContent).not.toContain('Guardar Política');
  });

  it('a failed save ends saving with a toast and keeps the editor open', async () => {
    const store = await openStore();
    const onClose = vi.fn();
    await act(async () =>
      root.render(<BookingPolicyEditor store={store} scopeType="APARTMENT" scopeId="a1" onClose={onClose} />),
    );
    await vi.waitFor(() => button('Guardar Política'));
    expect(host.textContent).toContain('Configurar Políticas (Apartamento)');
    await store.execute(
      "CREATE TRIGGER full BEFORE INSERT ON booking_policies BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    await act(async () => button('Guardar Política').click());
    await vi.waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith('Error al guardar la política: disk full'),
    );
    expect(button('Guardar Política').disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();

    await store.execute('DROP TRIGGER full');
    await act(async () => button('Guardar Política').click());
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(await store.getBookingPolicy('APARTMENT', 'a1')).toMatchObject({ payment_mode: 'DEPOSIT_ONLY' });
  });

  it('an emptied value shows no payment lines and is stored as none', async () => {
    const store = await openStore();
    await act(async () =>
      root.render(<BookingPolicyEditor store={store} scopeType="PROPERTY" scopeId="p" />),
    );
    await vi.waitFor(() => button('Guardar Política'));
    const value = [...host.querySelectorAll('label')]
      .find((l) => l.textContent?.startsWith('Valor'))!
      .querySelector('input')!;
    await act(async () => setValue(value, ''));
    expect(preview()).toEqual(['Cancelación gratuita hasta 24h antes de la llegada.']);
    await act(async () => button('Guardar Política').click());
    await vi.waitFor(async () => expect(await store.getBookingPolicy('PROPERTY', 'p')).not.toBeNull());
    expect((await store.getBookingPolicy('PROPERTY', 'p'))!.deposit_value).toBeNull();
  });

  it('without a store it shows the template and saves nothing', async () => {
    await act(async () => root.render(<BookingPolicyEditor store={null} scopeType="PROPERTY" scopeId="p" />));
    await vi.waitFor(() => button('Guardar Política'));
    expect(preview()).toEqual([
      'Se requiere un pago de 30 EUR (ahora) para confirmar.',
      'El resto (70 EUR) se pagará: a la llegada.',
      'Cancelación gratuita hasta 24h antes de la llegada.',
    ]);
    await act(async () => button('Guardar Política').click());
    expect(toast.error).not.toHaveBeenCalled();
  });
});
