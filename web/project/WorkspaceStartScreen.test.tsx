// @vitest-environment jsdom
// The desktop start screen over the real host commands (varnelo-cmd), the folder chooser
// answered by the test.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import type { InvokeOptions } from '../host';
import { pagePerTest } from './dom-page.test-support';
import { cliHost } from './host-cli.test-support';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }));
vi.mock('sonner', () => ({ toast }));
vi.stubGlobal('indexedDB', new IDBFactory());

const real = cliHost();
let chosen: string | null = null;
Object.defineProperty(globalThis, '__VARNELO_IPC__', {
  value: {
    invoke: (cmd: string, args: Record<string, unknown>, options?: InvokeOptions) =>
      cmd === 'plugin:dialog|open' ? Promise.resolve(chosen) : real.invoke(cmd, args, options),
  },
});
const { describeFailure, WorkspaceStartScreen } = await import('./WorkspaceStartScreen');
const { OPENING_STEPS } = await import('./OpeningLayout');
const { projectManager } = await import('./index');

const page = pagePerTest(() => projectManager.closeProject());

/** Shows the screen, chooses `folder` on the welcome card; gives what the error card says. */
async function chooseOnWelcome(folder: string) {
  const onOpen = vi.fn();
  page.root.render(<WorkspaceStartScreen onOpen={onOpen} />);
  chosen = folder;
  (await vi.waitFor(() => page.button('Elegir carpeta de trabajo'))).click();
  await vi.waitFor(
    () =>
      expect(
        onOpen.mock.calls.length || page.host.querySelector('[data-testid="workspace-error"]'),
      ).toBeTruthy(),
    // a hang guard: the open runs the real host commands, slow on a loaded machine
    { timeout: 200_000 },
  );
  return {
    onOpen,
    error: page.host.querySelector('[data-testid="workspace-error"]')?.textContent ?? null,
    choice: page.host.querySelector('[data-testid="workspace-choice"]')?.textContent ?? null,
    buttons: [...page.host.querySelectorAll('button')].map((b) => b.textContent?.trim()),
  };
}

/** A folder on a read-only file system, where the machine lets us mount one. */
function readOnlyFolder(): string | null {
  const dir = mkdtempSync(join(tmpdir(), 'vn-ro-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'ro,size=1m', 'tmpfs', dir], { stdio: 'ignore' });
    return dir;
  } catch {
    return null;
  }
}

describe('workspace start screen', () => {
  it.each([
    ['a read-only folder', 'la carpeta es de solo lectura', () => readOnlyFolder()],
    [
      'a file where backups/ belongs',
      'No se pudo preparar la carpeta de trabajo.',
      () => {
        const dir = mkdtempSync(join(tmpdir(), 'vn-ws-'));
        writeFileSync(join(dir, 'backups'), 'not a folder');
        return dir;
      },
    ],
  ])('%s: says so in Spanish with the cause, and keeps the choice', async (_what, summary, make) => {
    const folder = make();
    if (!folder) return; // no mount here
    try {
      const seen = await chooseOnWelcome(folder);
      expect(seen.onOpen).not.toHaveBeenCalled();
      expect(seen.error).toContain(summary);
      // the cause in Spanish, naming the folder, with no English tail
      expect(seen.error).toMatch(/no se pudo crear la carpeta backups: [a-z ]+\.$/);
      expect(seen.error).not.toMatch(/Failed|os error/);
      expect(seen.choice).toBe(`Carpeta elegida: ${folder}`);
      expect(seen.buttons).toEqual(['Elegir carpeta de trabajo', 'Restaurar backup externo']);
      expect(localStorage.getItem('vn_workspace_path')).toBeNull();
    } finally {
      if (summary.includes('solo lectura')) execFileSync('umount', [folder]);
    }
  });

  it('storage that drops what it keeps (a read-only data folder) is reported, not opened', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {});
    const folder = mkdtempSync(join(tmpdir(), 'vn-ws-'));
    const seen = await chooseOnWelcome(folder);
    expect(seen.onOpen).not.toHaveBeenCalled();
    expect(seen.error).toContain('No se puede recordar la carpeta elegida.');
    expect(seen.error).toContain('carpeta de datos de solo lectura');
    expect(seen.choice).toBe(`Carpeta elegida: ${folder}`);
  });

  it('a folder that works opens', async () => {
    const folder = join(mkdtempSync(join(tmpdir(), 'vn-ws-')), 'Trabajo');
    mkdirSync(folder);
    const seen = await chooseOnWelcome(folder);
    expect(seen.onOpen).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('vn_workspace_path')).toBe(folder);
  });

  it('from the folder choice to the pages the frame is up, showing each step of the opening', async () => {
    const folder = join(mkdtempSync(join(tmpdir(), 'vn-ws-')), 'Trabajo');
    mkdirSync(folder);
    const steps: string[] = [];
    let frame = false;
    const observer = new MutationObserver(() => {
      const layout = page.host.querySelector('[data-testid="opening-layout"]');
      if (!layout) return;
      frame ||=
        !!layout.querySelector('[data-testid="opening-sidebar"]') && layout.textContent!.includes('Varnelo');
      const step = layout.querySelector('[data-testid="opening-step"]')?.textContent ?? '';
      if (step && steps.at(-1) !== step) steps.push(step);
    });
    observer.observe(page.host, { subtree: true, childList: true, characterData: true });
    const seen = await chooseOnWelcome(folder);
    observer.disconnect();
    expect(seen.onOpen).toHaveBeenCalledTimes(1);
    expect(frame).toBe(true);
    expect(steps).toEqual(OPENING_STEPS);
  });

  it.each([
    [
      'Failed creating dir /w/backups: Read-only file system (os error 30)',
      'Abrir: la carpeta es de solo lectura.',
    ],
    [
      'Failed writing /w/x: Permission denied (os error 13)',
      'Abrir: no hay permiso para escribir en la carpeta.',
    ],
    ['Failed writing /w/x: No space left on device (os error 28)', 'Abrir: no queda espacio en el disco.'],
    ['Formato no soportado. Usa .varnelo, .zip o .sqlite', 'Abrir.'],
  ])('the cause %s reads %s', (cause, summary) => {
    expect(describeFailure('Abrir', cause)).toEqual({ summary, cause });
  });
});
