// The pages' tests: a real store with a property and apartments, the DOM driven as a user does.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A store with "Casa Azul" (p1: a1 "Ático", a2 "Bajo") and "Casa Roja" (p2: a3 "Estudio"). */
export async function storeWithHomes(): Promise<SQLiteStore> {
  const store = await openStore();
  await store.saveProperty({ id: 'p1', name: 'Casa Azul' });
  await store.saveProperty({ id: 'p2', name: 'Casa Roja' });
  await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Ático' });
  await store.saveApartment({ id: 'a2', property_id: 'p1', name: 'Bajo' });
  await store.saveApartment({ id: 'a3', property_id: 'p2', name: 'Estudio' });
  return store;
}

/** A fresh host element and React root for each test, unmounted after it with timers and mocks reset. */
export function pagePerTest(afterReset?: () => void): { readonly host: HTMLElement; readonly root: Root } {
  let host: HTMLElement;
  let root: Root;
  beforeEach(() => {
    host = document.createElement('div');
    document.body.replaceChildren(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.clearAllMocks();
    afterReset?.();
  });
  return {
    get host() {
      return host;
    },
    get root() {
      return root;
    },
  };
}

/** Lets pending promises and the renders they cause run. */
export const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

export function buttonOf(root: ParentNode, text: string): HTMLButtonElement {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

export const hasButton = (root: ParentNode, text: string) =>
  [...root.querySelectorAll('button')].some((b) => b.textContent?.trim() === text);

export async function click(el: Element): Promise<void> {
  await act(async () => {
    el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
  await settle();
}

export const press = async (root: ParentNode, text: string) => click(buttonOf(root, text));

/** The form control whose label reads `text` (the label wraps its control). */
export function field<T extends HTMLElement = HTMLInputElement>(root: ParentNode, text: string): T {
  const label = [...root.querySelectorAll('label')].find(
    (l) => l.querySelector('span')?.textContent?.trim() === text || l.textContent?.trim() === text,
  );
  const control = label?.querySelector('input, textarea, select');
  if (!control) throw new Error(`no field "${text}"`);
  return control as unknown as T;
}

/** Types into an input or text area, or picks an option, as React sees a user do it. */
export async function fill(
  el: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement,
  value: string,
): Promise<void> {
  const proto = Object.getPrototypeOf(el) as object;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value')?.set;
  await act(async () => {
    setter?.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

export const dialogs = (root: ParentNode) =>
  [...root.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute('aria-label'));
