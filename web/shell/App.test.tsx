// @vitest-environment jsdom
import { act, StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mountEachTest } from './test-helpers';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

const { projectManager, startupRequest } = await import('../project');
const { App } = await import('./App');
const { integrations } = await import('./integrations');
const { ErrorBoundary } = await import('./ErrorBoundary');

const page = mountEachTest();
beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(globalThis, 'fetch').mockRejectedValue(new Error('no network in tests'));
});
afterEach(() => {
  sessionStorage.clear();
});

describe('App start-up', () => {
  it.each([
    [{ search: '?reset=true', hash: '#/rescue' }, 'reset'],
    [{ search: '', hash: '#/rescue' }, 'rescue'],
    [{ search: '', hash: '#/rescue/' }, 'open'],
    [{ search: '', hash: '#/rescue?x=1' }, 'open'],
    [{ search: '?reset=1', hash: '' }, 'open'],
  ])('%o asks for %s', (loc, request) => {
    expect(startupRequest(loc)).toBe(request);
  });

  it.each(['/?reset=true#/rescue', '/?diag=1&reset=true#/settings?tab=2', '/?reset=true'])(
    'a reset from %s closes the project and ends on / with the start screen',
    async (address) => {
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      await projectManager.createBlankProject();
      const init = vi.spyOn(projectManager, 'initialize');
      window.history.replaceState(null, '', address);
      await act(async () => page.root.render(<App />));
      await vi.waitFor(() => expect(page.host.textContent).toContain('Bienvenido'));
      expect(`${window.location.pathname}${window.location.search}${window.location.hash}`).toBe('/');
      expect(init).not.toHaveBeenCalled();
      expect(projectManager.isProjectLoaded()).toBe(false);
    },
  );

  it('runs initialize() once under StrictMode and shows the start screen on a first run', async () => {
    const init = vi.spyOn(projectManager, 'initialize');
    await act(async () =>
      page.root.render(
        <StrictMode>
          <App />
        </StrictMode>,
      ),
    );
    await vi.waitFor(() => expect(page.host.textContent).toContain('Bienvenido'));
    expect(init).toHaveBeenCalledTimes(1);
    expect(page.host.textContent).not.toContain('Initializing...');
  });

  it('starts the channel sync only once the first page is shown', async () => {
    let pageShownAtStart: boolean | null = null;
    const scheduler = {
      start: vi.fn(() => {
        pageShownAtStart = page.host.querySelector('main [data-page]') !== null;
      }),
      stop: vi.fn(),
    };
    const before = integrations.syncScheduler;
    integrations.syncScheduler = scheduler;
    try {
      await projectManager.createBlankProject();
      window.history.replaceState(null, '', '/#/cleaning');
      await act(async () => page.root.render(<App />));
      // The page's module loads first: on a loaded machine that takes seconds (a hang guard).
      await vi.waitFor(() => expect(scheduler.start).toHaveBeenCalledTimes(1), { timeout: 120_000 });
      expect(pageShownAtStart).toBe(true);
    } finally {
      await projectManager.closeProject();
      integrations.syncScheduler = before;
      window.history.replaceState(null, '', '/');
    }
  });

  it('shows the start screen once after "Pantalla de Inicio", though the project opened', async () => {
    await projectManager.createBlankProject();
    sessionStorage.setItem('forceShowStart', '1');
    await act(async () => page.root.render(<App />));
    await vi.waitFor(() => expect(page.host.textContent).toContain('Continuar Proyecto'));
    expect(sessionStorage.getItem('forceShowStart')).toBeNull();
    await projectManager.closeProject();
  });
});

describe('ErrorBoundary', () => {
  function Boom(): never {
    throw new Error('render <b>failed</b>');
  }

  it('a render error shows the card and tells onError', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'groupCollapsed').mockImplementation(() => {});
    const onError = vi.fn();
    await act(async () =>
      page.root.render(
        <ErrorBoundary onError={onError}>
          <Boom />
        </ErrorBoundary>,
      ),
    );
    expect(page.host.textContent).toContain('Algo salió mal');
    expect(page.host.querySelector('pre')!.textContent).toBe('render <b>failed</b>');
    expect(page.host.querySelector('b')).toBeNull();
    expect(onError).toHaveBeenCalledWith(expect.objectContaining({ message: 'render <b>failed</b>' }));
  });

  it('a stray rejection or window error is a toast; the children stay', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const onError = vi.fn();
    await act(async () =>
      page.root.render(
        <ErrorBoundary onError={onError}>
          <p>pages</p>
        </ErrorBoundary>,
      ),
    );
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(rejection, 'reason', { value: 'save failed' });
    await act(async () => void window.dispatchEvent(rejection));
    await act(async () => void window.dispatchEvent(new ErrorEvent('error', { message: 'fetch failed' })));
    expect(page.host.textContent).toBe('pages');
    expect(toast.error).toHaveBeenCalledWith('Ha ocurrido un error. Revisa logs.', {
      description: 'save failed',
    });
    expect(toast.error).toHaveBeenCalledWith('Ha ocurrido un error. Revisa logs.', {
      description: 'fetch failed',
    });
    expect(onError).not.toHaveBeenCalled();
  });

  it('a refused dialog message only alerts', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    toast.error.mockClear();
    await act(async () => page.root.render(<ErrorBoundary>kids</ErrorBoundary>));
    const event = new ErrorEvent('error', {
      error: new Error('Dialog.Message NOT ALLOWED by ACL'),
      cancelable: true,
    });
    await act(async () => void window.dispatchEvent(event));
    expect(alert).toHaveBeenCalledWith('Ha ocurrido un error. Revisa logs.');
    expect(event.defaultPrevented).toBe(true);
    expect(toast.error).not.toHaveBeenCalled();
    expect(page.host.textContent).toBe('kids');
  });
});
