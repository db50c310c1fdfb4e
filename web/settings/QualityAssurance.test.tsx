// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QualityAssurance } from './QualityAssurance';
import type { QualityAssurancePorts, SyncRunResult } from './ports';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 30)));
const buttons = () => [...host.querySelectorAll('button')] as HTMLButtonElement[];
const runButton = (title: string) => host.querySelector(`[data-test="${title}"] button`) as HTMLButtonElement;

/** An engine whose runs wait until released; counts how many were started. */
function heldEngine() {
  const started: string[] = [];
  let release: () => void = () => {};
  const ports: QualityAssurancePorts = {
    createSyncEngine: () => ({
      syncApartment: (id: string) => {
        started.push(id);
        return new Promise<SyncRunResult>((resolve) => {
          release = () => resolve({ processed: 0, conflicts: 1, errors: [] });
        });
      },
    }),
    network: { isOnline: () => true, subscribe: () => () => {} },
  };
  return { ports, started, release: () => release() };
}

describe('test bench page', () => {
  it('disables every button while a run goes on, so a second run cannot start', async () => {
    const engine = heldEngine();
    await act(async () => root.render(<QualityAssurance ports={engine.ports} />));
    await settle();
    expect(host.textContent).toContain('Listo para pruebas...');
    expect(host.textContent).toContain('Red Online');

    await act(async () =>
      buttons()
        .find((b) => b.textContent === 'Reset Entorno QA')!
        .click(),
    );
    // the set-up has ended once its lock on the buttons is lifted
    await vi.waitFor(() => expect(buttons().every((b) => !b.disabled)).toBe(true), { timeout: 60_000 });
    await act(async () => runButton('1. Prioridad Canales').click());
    await vi.waitFor(() => expect(engine.started).toEqual(['test-apt-qa']), { timeout: 60_000 });
    await settle();
    expect(buttons().every((b) => b.disabled)).toBe(true);
    await act(async () => runButton('2. Actualización').click());
    await settle();
    expect(engine.started).toHaveLength(1);

    await act(async () => engine.release());
    await vi.waitFor(() => expect(buttons().every((b) => !b.disabled)).toBe(true), { timeout: 60_000 });
    const lines = [...host.querySelectorAll('[data-line]')].map((l) => l.textContent ?? '');
    expect(lines[0]).toMatch(/FALLO: La prioridad no se respetó correctamente\.$/);
    expect(lines.at(-1)).toMatch(/Configurando entorno de pruebas\.\.\.$/);
  });

  it('asks for the set-up before test 1', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const engine = heldEngine();
    await act(async () => root.render(<QualityAssurance ports={engine.ports} />));
    await settle();
    await act(async () => runButton('1. Prioridad Canales').click());
    await settle();
    expect(alert).toHaveBeenCalledWith("Ejecuta 'Setup Environment' primero.");
    expect(engine.started).toEqual([]);
    expect(host.textContent).toContain('Listo para pruebas...');
  });
});
