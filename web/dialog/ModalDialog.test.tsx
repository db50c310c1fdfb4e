// @vitest-environment jsdom
// What the dialog does with Escape and with the focus when it closes; Tab's round is the
// browser's to show (tests/e2e/dialog-keyboard.test.mjs), as this document lays nothing out.
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ModalDialog } from './ModalDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.body.appendChild(document.createElement('div'));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const escape = (target: Element = document.activeElement ?? document.body) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  });

/** A page with an opener button; the dialog, and one over it, open and close by state. */
function Page({ onClose, onCloseOver }: { onClose?: () => void; onCloseOver?: () => void }) {
  const [open, setOpen] = useState(false);
  const [over, setOver] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Abrir
      </button>
      {open && (
        <ModalDialog
          label="Primero"
          onClose={() => {
            onClose?.();
            setOpen(false);
          }}
        >
          <input aria-label="Campo" />
          <button type="button" onClick={() => setOver(true)}>
            Encima
          </button>
          {over && (
            <ModalDialog
              label="Segundo"
              onClose={() => {
                onCloseOver?.();
                setOver(false);
              }}
            >
              <button type="button">Aceptar</button>
            </ModalDialog>
          )}
        </ModalDialog>
      )}
    </>
  );
}

const button = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement;
const dialog = (name: string) => document.querySelector(`[role="dialog"][aria-label="${name}"]`);

async function openFrom(name: string) {
  const opener = button(name);
  opener.focus();
  await act(async () => opener.click());
  return opener;
}

describe('modal dialog', () => {
  it('is a named modal dialog that takes the focus, and Escape gives it back to the opener', async () => {
    const onClose = vi.fn();
    act(() => root.render(<Page onClose={onClose} />));
    const opener = await openFrom('Abrir');
    expect(dialog('Primero')?.getAttribute('aria-modal')).toBe('true');
    expect(dialog('Primero')?.contains(document.activeElement)).toBe(true);

    await escape();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(dialog('Primero')).toBeNull();
    await vi.waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it('closes only the dialog on top; the one below has the focus again', async () => {
    const onClose = vi.fn();
    const onCloseOver = vi.fn();
    act(() => root.render(<Page onClose={onClose} onCloseOver={onCloseOver} />));
    await openFrom('Abrir');
    const inner = await openFrom('Encima');
    expect(dialog('Segundo')?.contains(document.activeElement)).toBe(true);

    await escape();
    expect([onCloseOver.mock.calls.length, onClose.mock.calls.length]).toEqual([1, 0]);
    expect(dialog('Segundo')).toBeNull();
    await vi.waitFor(() => expect(document.activeElement).toBe(inner));

    await escape();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open when a control inside already handled Escape, or when it has no close action', async () => {
    const onClose = vi.fn();
    act(() =>
      root.render(
        <ModalDialog label="Lista" onClose={onClose}>
          <input aria-label="Buscar" onKeyDown={(e) => e.key === 'Escape' && e.preventDefault()} />
        </ModalDialog>,
      ),
    );
    await escape(document.querySelector('input')!);
    expect(onClose).not.toHaveBeenCalled();

    act(() => root.render(<ModalDialog label="Aviso">Procesando…</ModalDialog>));
    await escape();
    expect(dialog('Aviso')).not.toBeNull();
  });
});
