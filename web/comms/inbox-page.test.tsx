// @vitest-environment jsdom
// The inbox page over a real store: a reply whose save fails is not lost.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { notifyDataChanged, type SQLiteStore } from '../store';
import { connectedStore, renderCommsPage } from './page.test-support';
import { channelSyncManager } from './sync-manager';
import { addTraveler, conversation, message } from './test-kit';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let store: SQLiteStore;
let root: Root;
const settle = () => act(async () => new Promise((r) => setTimeout(r, 10)));
async function until(check: () => boolean) {
  for (let i = 0; i < 200 && !check(); i++) await settle();
  expect(check()).toBe(true);
}
const box = () => document.querySelector('textarea[aria-label="Mensaje"]') as HTMLTextAreaElement;
const bubbles = () => [...document.querySelectorAll('[data-testid="bubble"]')].map((b) => b.textContent);

beforeEach(async () => {
  store = await connectedStore(false);
  await addTraveler(store, 't1');
  await store.saveConversation(conversation('c1', 't1', { last_message_at: Date.now() }));
  await store.saveMessage(
    message('m1', 'c1', { direction: 'INBOUND', status: 'DELIVERED', body: 'Hola', created_at: 1 }),
  );
  root = renderCommsPage();
  await until(() => document.querySelector('[data-testid="conversation-row"]') !== null);
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

test('a reply whose save fails leaves no bubble and gives the typed text back; the next try is queued', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await act(async () =>
    document.querySelector<HTMLButtonElement>('[data-testid="conversation-row"]')!.click(),
  );
  await until(() => bubbles().length === 1);
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(box(), 'Llegamos a las 18:00');
    box().dispatchEvent(new Event('input', { bubbles: true }));
  });
  const save = vi.spyOn(store, 'saveMessage').mockRejectedValueOnce(new Error('disk full'));
  const send = () =>
    act(async () => box().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
  await send();
  await settle();
  expect(save).toHaveBeenCalledTimes(1);
  expect(bubbles()).toEqual([expect.stringContaining('Hola')]);
  expect(box().value).toBe('Llegamos a las 18:00');

  await send();
  await until(() => bubbles().length === 2);
  expect(box().value).toBe('');
  const saved = await store.getMessages('c1');
  expect(saved.map((m) => [m.body, m.status, m.direction])).toEqual([
    ['Hola', 'DELIVERED', 'INBOUND'],
    ['Llegamos a las 18:00', 'PENDING', 'OUTBOUND'],
  ]);
});

test('the channel tick runs while the page is shown and stops when it is left', async () => {
  expect(channelSyncManager.isRunning).toBe(true);
  act(() => root.unmount());
  expect([channelSyncManager.isRunning, channelSyncManager.intervalId]).toEqual([false, null]);
  root = createRoot(document.createElement('div'));
});

test('a message the queue gives up on shows failed with its reason in the open thread, not a clock', async () => {
  await store.saveMessage(message('m2', 'c1', { body: 'Te esperamos', created_at: 2 }));
  await act(async () =>
    document.querySelector<HTMLButtonElement>('[data-testid="conversation-row"]')!.click(),
  );
  const mine = () => document.querySelector<HTMLElement>('[data-testid="bubble"][data-direction="OUTBOUND"]');
  await until(() => mine()?.dataset.status === 'PENDING');
  // what a pass does when the transport's error is terminal
  const pending = (await store.getMessages('c1')).find((m) => m.id === 'm2')!;
  await store.saveMessage({ ...pending, status: 'FAILED', error_message: 'SMTP Auth rejected' });
  notifyDataChanged('all');
  await until(() => mine()?.dataset.status === 'FAILED');
  expect(document.querySelector('[data-testid="thread"]')!.textContent).toContain('SMTP Auth rejected');
  expect(mine()!.querySelector('[data-testid="status-mark"]')!.getAttribute('title')).toBe('FAILED');
});
