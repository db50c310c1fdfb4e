// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connectWebsiteStore } from '../ports';
import type { SQLiteStore } from '../../store';
import { createThemeSite } from './model';
import { DRAFT_KEY, SITE_DRAFT_KEY } from './storage';

const toast = vi.hoisted(() =>
  Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn(), loading: vi.fn(() => 'id') }),
);
vi.mock('sonner', () => ({ toast }));
const { WebsiteBuilder } = await import('./BuilderPage');
import type { BuilderActions } from './BuilderPage';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
const ports = {
  getProperties: vi.fn(async () => [{ id: 'p1', name: 'Casa' }]),
  loadPropertySnapshot: vi.fn(async (): Promise<never> => {
    throw new Error('Property not found');
  }),
  getActivePropertyId: () => 'p1',
  triggerDownload: vi.fn(),
};

async function mount(ref?: { current: BuilderActions | null }) {
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  await act(async () => root.render(<WebsiteBuilder ports={ports} ref={ref} />));
}
const byText = (text: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!;
const click = (el: Element) => act(async () => void (el as HTMLElement).click());
const canvasTypes = () =>
  [...document.querySelectorAll('[data-canvas] [data-block-id]')].map(
    (e) => (e as HTMLElement).dataset.blockType,
  );

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  connectWebsiteStore(() => ({ getWebsites: async () => [] }) as unknown as SQLiteStore);
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
  toast.error.mockClear();
});

describe('the builder page', () => {
  it('opens a stored draft without its unknown blocks, and replaces a broken one by a Minimal site', async () => {
    const doc = createThemeSite('Rustic');
    const stored = {
      ...doc,
      blocks: [{ id: 'x', type: 'Script', props: {}, style: {} }, ...doc.blocks.slice(0, 2)],
    };
    localStorage.setItem(DRAFT_KEY, JSON.stringify(stored));
    await mount();
    expect(canvasTypes()).toEqual(['Header', 'Hero']);
    expect(document.body.textContent).toContain('No hay sitios guardados.');
    act(() => root.unmount());

    localStorage.setItem(DRAFT_KEY, '{"blocks": [');
    await mount();
    expect(canvasTypes()).toHaveLength(12);
    expect(JSON.parse(localStorage.getItem(DRAFT_KEY)!).meta.template).toBe('Minimal');
  });

  it('a level button without a generated draft does nothing; a failed generation keeps the dialog', async () => {
    await mount();
    await click(byText('PRO'));
    expect(ports.loadPropertySnapshot).not.toHaveBeenCalled();
    expect(localStorage.getItem(SITE_DRAFT_KEY)).toBeNull();

    await click(byText('Sincronizar'));
    const select = document.querySelector('[role="dialog"] select') as HTMLSelectElement;
    await act(async () => {
      select.value = 'p1';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await click(byText('Generar Sitio Ahora'));
    expect(toast.error).toHaveBeenCalledWith('Error al crear el sitio');
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    expect(canvasTypes()).toHaveLength(12);
  });

  it('the list editor adds the default item and deletes only after the confirm', async () => {
    await mount();
    await click(document.querySelectorAll('[data-canvas] [data-block-id]')[2]!); // Features
    const items = () => document.querySelectorAll('[data-array-field="items"] li').length;
    expect(items()).toBe(4);
    await click(byText('Añadir'));
    expect(items()).toBe(5);
    expect((document.querySelector('[data-array-field="items"] input') as HTMLInputElement).value).toBe(
      'Nueva Feature',
    );
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const remove = () => document.querySelectorAll('[data-array-field="items"] button[title="Borrar"]')[0]!;
    await click(remove());
    expect(items()).toBe(5);
    await click(remove());
    expect(items()).toBe(4);
    expect(confirm).toHaveBeenCalledWith('¿Borrar este ítem?');
  });

  it('loads a theme site and resets to the theme, each written at once and undoable; copies the JSON', async () => {
    const actions: { current: BuilderActions | null } = { current: null };
    await mount(actions);
    const stored = () => JSON.parse(localStorage.getItem(DRAFT_KEY)!) as ReturnType<typeof createThemeSite>;
    await act(async () => actions.current!.loadThemeSite('Luxury'));
    expect(stored().meta.template).toBe('Luxury');
    expect(stored().blocks.map((b) => b.type)).toEqual(createThemeSite('Luxury').blocks.map((b) => b.type));
    expect(document.body.textContent).toContain('Guardado');
    // its first block is selected
    expect(document.body.textContent).toContain(`${stored().blocks[0]!.type} · ${stored().blocks[0]!.id}`);

    await click([...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Footer'))!);
    expect(canvasTypes()).toHaveLength(stored().blocks.length + 1);
    await act(async () => actions.current!.resetToTheme());
    expect(canvasTypes()).toEqual(stored().blocks.map((b) => b.type));
    expect(stored().meta.template).toBe('Luxury');
    await act(
      async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true })),
    );
    expect(canvasTypes()).toHaveLength(stored().blocks.length + 1);

    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await act(async () => actions.current!.copyDocumentJson());
    const copied = JSON.parse(writeText.mock.calls[0]![0]) as { meta: { template: string } };
    expect(copied.meta.template).toBe('Luxury');
    expect(writeText.mock.calls[0]![0]).toContain('\n  "meta": {');
    expect(alert).toHaveBeenCalledWith('✔ JSON copiado al portapapeles');
  });
});
