// One page per test in a jsdom root: a fresh root before each test, taken down after it with
// the open project closed, so no test sees another's project.
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';

export interface TestPage {
  host: HTMLElement;
  root: Root;
  /** The first button whose text holds `text`; throws when there is none yet. */
  button(text: string): HTMLButtonElement;
}

export function pagePerTest(closeProject: () => Promise<unknown>): TestPage {
  const page: TestPage = {
    host: document.body,
    root: undefined as unknown as Root,
    button(text) {
      const found = [...page.host.querySelectorAll('button')].find((b) => b.textContent?.includes(text));
      if (!found) throw new Error(`no button ${text}`);
      return found;
    },
  };
  beforeEach(() => {
    localStorage.clear();
    page.host = document.createElement('div');
    document.body.replaceChildren(page.host);
    page.root = createRoot(page.host);
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(async () => {
    page.root.unmount();
    vi.restoreAllMocks();
    await closeProject();
  });
  return page;
}
