// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { mountEachTest } from './test-helpers';

const { projectPersistence } = await import('../project');
const { ProjectSwitcherModal } = await import('./ProjectSwitcherModal');

const page = mountEachTest();
beforeEach(() => {
  vi.spyOn(projectPersistence, 'listProjects').mockResolvedValue([]);
});

const press = (target: Element, down: Element = target) => {
  down.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
  target.dispatchEvent(new MouseEvent('click', { bubbles: true }));
};

const key = (name: string) => document.dispatchEvent(new KeyboardEvent('keydown', { key: name }));

describe('project switcher', () => {
  const backdrop = () => page.host.querySelector('[data-testid="switcher-backdrop"]')!;
  const heading = () => page.host.querySelector('h2')!;

  it.each([
    ['Escape', 1, () => key('Escape')],
    ['another key', 0, () => key('Enter')],
    ['a click on the backdrop', 1, () => press(backdrop())],
    ['a click inside the panel', 0, () => press(heading())],
    ['a press begun inside and released outside', 0, () => press(backdrop(), heading())],
  ])('%s closes it %i time(s)', async (_what, closes, action) => {
    const onClose = vi.fn();
    await act(async () => page.root.render(<ProjectSwitcherModal isOpen onClose={onClose} />));
    await act(async () => action());
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('listens for Escape only while open', async () => {
    const onClose = vi.fn();
    await act(async () => page.root.render(<ProjectSwitcherModal isOpen onClose={onClose} />));
    await act(async () => page.root.render(<ProjectSwitcherModal isOpen={false} onClose={onClose} />));
    key('Escape');
    expect(onClose).not.toHaveBeenCalled();
  });
});
