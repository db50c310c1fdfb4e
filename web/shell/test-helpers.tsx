// The shell's test kit (jsdom): the browser's IndexedDB faked before the project room loads,
// and a React root mounted in an empty page for each test.
import { IDBFactory } from 'fake-indexeddb';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';

vi.stubGlobal('indexedDB', new IDBFactory());
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface MountedPage {
  readonly root: Root;
  readonly host: HTMLElement;
}

/** Before each test a new root in an empty page; after it the root unmounts and mocks are restored. */
export function mountEachTest(): MountedPage {
  let root: Root | null = null;
  let host: HTMLElement | null = null;
  beforeEach(() => {
    host = document.createElement('div');
    document.body.replaceChildren(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root?.unmount());
    vi.restoreAllMocks();
  });
  return {
    get root() {
      return root!;
    },
    get host() {
      return host!;
    },
  };
}
