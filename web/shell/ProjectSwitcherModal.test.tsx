// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.stubGlobal('indexedDB', new IDBFactory());
const { projectPersistence } = await import('../project');
const { ProjectSwitcherModal } = await import('./ProjectSwitcherModal');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  vi.spyOn(projectPersistence, 'listProjects').mockResolvedValue([]);
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

const press = (target: Element, down: Element = target) => {
  down.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
  target.dispatchEvent(new MouseEvent('click', { bubbles: true }));
};

const key = (name: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: name }));

describe('project switcher', () => {
  const backdrop = () => host.querySelector('[data-testid="switcher-backdrop"]')!;
  const heading = () => host.querySelector('h2')!;

  it.each([
    ['Escape', 1, () => key('Escape')],
    ['another key', 0, () => key('Enter')],
    ['a click on the backdrop', 1, () => press(backdrop())],
    ['a click inside the panel', 0, () => press(heading())],
    ['a press begun inside and released outside', 0, () => press(backdrop(), heading())],
  ])('%s closes it %i time(s)', async (_what, closes, action) => {
    const onClose = vi.fn();
    await act(async () => root.render(<ProjectSwitcherModal isOpen onClose={onClose} />));
    await act(async () => action());
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('listens for Escape only while open', async () => {
    const onClose = vi.fn();
    await act(async () => root.render(<ProjectSwitcherModal isOpen onClose={onClose} />));
    await act(async () => root.render(<ProjectSwitcherModal isOpen={false} onClose={onClose} />));
    key('Escape');
    expect(onClose).not.toHaveBeenCalled();
  });
});
