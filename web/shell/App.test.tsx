// @vitest-environment jsdom
import { act, StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mountEachTest } from './test-helpers';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

const { projectManager, projectPersistence, startupRequest } = await import('../project');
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
      running: false,
      onPassEnd: () => () => undefined,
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

describe('the channel pass at the open', () => {
  /** A scheduler like the app's: `start` runs a pass (here: one write) unless set to manual. */
  function scheduler(manual: boolean) {
    let running = false;
    let passes = 0;
    let pass: Promise<void> | null = null;
    const ended = new Set<() => void>();
    const runPass = () =>
      (pass = projectManager
        .getStore()
        .saveProperty({ id: `prop_synced_${String(++passes)}`, name: 'Sincronizada' })
        .then(() => ended.forEach((listener) => listener())));
    return {
      get running() {
        return running;
      },
      start: vi.fn(() => {
        if (running || manual) return;
        running = true;
        void runPass();
      }),
      stop: vi.fn(() => {
        running = false;
      }),
      onPassEnd: (listener: () => void) => {
        ended.add(listener);
        return () => ended.delete(listener);
      },
      /** What the interval's timer does. */
      tick: runPass,
      passed: () => pass,
    };
  }
  beforeEach(() => {
    // a page that reads only the store it is given
    window.history.replaceState(null, '', '/#/maintenance');
  });
  afterEach(async () => {
    integrations.syncScheduler = null;
    await projectManager.closeProject();
  });

  it('what the pass writes is saved when it ends: no unsaved changes nobody made', async () => {
    await projectManager.createBlankProject();
    const id = projectManager.getCurrentProjectId()!;
    const fake = scheduler(false);
    integrations.syncScheduler = fake;
    await act(async () => page.root.render(<App />));
    await vi.waitFor(() => expect(fake.passed()).not.toBeNull());
    await act(async () => void (await fake.passed()));
    await vi.waitFor(() => expect(projectManager.getSaveStatus()).toBe('saved'));
    expect(projectManager.hasUnsavedWork()).toBe(false);
    const stored = await projectPersistence.loadProject(id);
    const { SQLiteStore } = await import('../store');
    const copy = new SQLiteStore();
    await copy.load(stored!.data);
    expect((await copy.getProperties()).map((p) => p.id)).toContain('prop_synced_1');

    // a later pass of the interval is saved as it ends too, not by the periodic save later
    const save = vi.spyOn(projectManager, 'saveProject');
    await act(async () => void (await fake.tick()));
    expect(save).toHaveBeenCalledTimes(1);
    save.mockRestore();
    await vi.waitFor(() => expect(projectManager.getSaveStatus()).toBe('saved'));
    const later = new SQLiteStore();
    await later.load((await projectPersistence.loadProject(id))!.data);
    expect((await later.getProperties()).map((p) => p.id)).toContain('prop_synced_2');
  });

  it('set to manual, the open runs no pass and none is forced', async () => {
    await projectManager.createBlankProject();
    const fake = scheduler(true);
    integrations.syncScheduler = fake;
    await act(async () => page.root.render(<App />));
    await vi.waitFor(() => expect(fake.start).toHaveBeenCalled());
    expect(fake.passed()).toBeNull();
    expect(projectManager.getSaveStatus()).toBe('saved');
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
