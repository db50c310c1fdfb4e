// @vitest-environment jsdom
// Progress toasts on the real toaster: whatever turn the action ends in, and whether the
// engine draws a frame before or after the page's timers, the spinner ends with the action.
import { createRoot, type Root } from 'react-dom/client';
import { toast as library, Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { progressToast, type ProgressToast } from './toasts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

const shown = () =>
  [...document.querySelectorAll('[data-sonner-toast]')]
    .filter((t) => t.getAttribute('data-removed') !== 'true')
    .map((t) => `${t.getAttribute('data-type')}: ${t.querySelector('[data-title]')?.textContent ?? ''}`);

const titleOf = (line: string) => line.slice(line.indexOf(': ') + 2);

const mounted = (text: string) => vi.waitFor(() => expect(shown().map(titleOf)).toContain(text));

/** The engine's frames: as jsdom draws them, or one drawn before any timer of the page runs. */
const FRAMES: [string, (() => void) | null][] = [
  ['frames drawn after the timers', null],
  [
    'a frame drawn before the timers',
    () =>
      vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => (queueMicrotask(() => cb(0)), 0)),
  ],
];

const pause = () => new Promise<void>((r) => setTimeout(r, 0));

/** [how the action ends, its end, what is left on screen once it settled] */
const ENDINGS: [string, (p: ProgressToast) => Promise<void>, string[]][] = [
  [
    'fails in the turn it started',
    async (p) => p.error('Error campaña: Plantilla no encontrada'),
    ['error: Error campaña: Plantilla no encontrada'],
  ],
  [
    'succeeds in the turn it started',
    async (p) => p.success('Backup completado con éxito'),
    ['success: Backup completado con éxito'],
  ],
  [
    'fails after a wait',
    async (p) => {
      await pause();
      p.error('Fallo en el envío: sin red');
    },
    ['error: Fallo en el envío: sin red'],
  ],
  [
    'succeeds once the spinner was shown',
    async (p) => {
      await mounted('Enviando...');
      p.success('Enviado');
    },
    ['success: Enviado'],
  ],
  [
    'reports its progress, then fails at once',
    async (p) => {
      p.update('Importando 1/3...');
      p.update('Importando 2/3...');
      p.error('No se ha importado nada: roto');
    },
    ['error: No se ha importado nada: roto'],
  ],
  ['ends with no result in the turn it started', async (p) => p.dismiss(), []],
  [
    'ends with no result once the spinner was shown',
    async (p) => {
      await mounted('Enviando...');
      p.dismiss();
    },
    [],
  ],
];

let root: Root;

beforeEach(async () => {
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  root.render(<Toaster theme="light" duration={60_000} />);
  await vi.waitFor(() =>
    expect(document.querySelector('section[aria-label^="Notifications"]')).not.toBeNull(),
  );
});

afterEach(async () => {
  library.dismiss();
  root.unmount();
  vi.unstubAllGlobals();
});

describe.each(FRAMES)('with %s', (_, frames) => {
  it.each(ENDINGS)('an action that %s leaves no spinner', async (_, end, left) => {
    frames?.();
    const progress = progressToast('Enviando...');
    await end(progress);
    if (left.length) await mounted(titleOf(left[0]));
    // a later toast is drawn only after every earlier change reached the toaster
    library('marca');
    await mounted('marca');
    const others = () => shown().filter((line) => titleOf(line) !== 'marca');
    await vi.waitFor(() => expect(others()).toEqual(left));
    // the result stays, and nothing comes back: a dismissal lost on the way would leave the spinner
    await pause();
    expect(others()).toEqual(left);
  });
});

it('the bare library loses a dismissal made in the turn of the toast when a frame comes first', async () => {
  FRAMES[1][1]!();
  const id = library.loading('Enviando campaña...');
  library.dismiss(id);
  library.error('Error campaña: Plantilla no encontrada');
  await mounted('Error campaña: Plantilla no encontrada');
  expect(shown()).toContain('loading: Enviando campaña...');
});
