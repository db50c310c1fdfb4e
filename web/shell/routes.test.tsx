// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { createMemoryRouter, matchRoutes, RouterProvider, type RouteObject } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SQLiteStore } from '../store';
import { Suspense } from 'react';
import { AppRoutes, lazyWithReload, loadWithReload, pageAt, ROUTES } from './routes';

const table: RouteObject[] = ROUTES.map((r) => ({ path: r.path, id: r.path }));
const matched = (path: string) => matchRoutes(table, path)?.[0]?.route.path;
const target = (path: string) => {
  const r = ROUTES.find((x) => x.path === matched(path))!;
  return 'page' in r ? r.page : 'core' in r ? r.core : `→ ${r.redirect}${r.replace ? '' : ' (push)'}`;
};

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('route table', () => {
  it.each([
    ['/', 'Dashboard'],
    ['/bookings/abc', 'Bookings'],
    ['/calendar/event/abc', 'Calendar'],
    ['/travelers/42', 'TravelerDetail'],
    ['/cleaning', 'CleaningPage'],
    ['/diagnostics', 'Diagnostics'],
    ['/calendario', '→ /calendar'],
    ['/checkins', '→ /checkin-scan'],
    ['/limpiezas', '→ /cleaning'],
    ['/buzon', '→ /comms'],
    ['/rescue', '→ / (push)'],
    ['/rescue/', '→ / (push)'],
    ['/nope', '→ / (push)'],
    ['/bookings/a/b', '→ / (push)'],
  ])('%s shows %s', (path, shown) => {
    expect(target(path)).toBe(shown);
  });

  it('aliases replace the history entry; an unknown path pushes /', async () => {
    const routes: RouteObject[] = [
      { path: '*', element: <AppRoutes store={new SQLiteStore()} onSave={() => {}} /> },
    ];
    const history = async (start: string) => {
      const router = createMemoryRouter(routes, { initialEntries: ['/settings', start], initialIndex: 1 });
      const root = createRoot(document.createElement('div'));
      await act(async () => root.render(<RouterProvider router={router} />));
      const result = { path: router.state.location.pathname, action: router.state.historyAction };
      act(() => root.unmount());
      return result;
    };
    expect(await history('/calendario')).toEqual({ path: '/calendar', action: 'REPLACE' });
    expect(await history('/nope')).toEqual({ path: '/', action: 'PUSH' });
  });
});

describe('pages loaded ahead', () => {
  it.each([
    ['', 'Dashboard'],
    ['#/', 'Dashboard'],
    ['#/travelers', 'Travelers'],
    ['#/travelers/42?tab=stays', 'TravelerDetail'],
    ['#/calendario', 'Calendar'],
    ['#/limpiezas', 'CleaningPage'],
    ['#/nope', 'Dashboard'],
  ])('the address %j shows %s', (hash, page) => {
    expect(pageAt(hash)).toBe(page);
  });

  // A page that suspends shows the spinner, and React then holds the page back for a while.
  it('a page loaded ahead mounts at once; one not loaded yet shows the fallback first', async () => {
    const render = (Page: ReturnType<typeof lazyWithReload>) => {
      const el = document.createElement('div');
      const root = createRoot(el);
      act(() =>
        root.render(
          <Suspense fallback={<i>cargando</i>}>
            <Page label="lista" />
          </Suspense>,
        ),
      );
      return { el, root };
    };
    const loader = vi.fn(async () => ({ Page: ({ label }: { label: string }) => <b>{label}</b> }));
    const ahead = lazyWithReload(loader, 'Page');
    void ahead.preload();
    await ahead.preload();
    expect(loader).toHaveBeenCalledTimes(1);
    const first = render(ahead);
    expect(first.el.textContent).toBe('lista');
    act(() => first.root.unmount());

    const late = lazyWithReload(
      async () => ({ Page: ({ label }: { label: string }) => <b>{label}</b> }),
      'Page',
    );
    const { el, root } = render(late);
    expect(el.textContent).toBe('cargando');
    await act(() => late.preload());
    await vi.waitFor(() => expect(el.textContent).toBe('lista'));
    act(() => root.unmount());
  });
});

describe('loadWithReload', () => {
  const deps = (flag: string | null) => {
    const store = new Map<string, string>(flag === null ? [] : [['page-has-been-force-refreshed', flag]]);
    return {
      store,
      deps: {
        storage: {
          getItem: (k: string) => store.get(k) ?? null,
          setItem: (k: string, v: string) => void store.set(k, v),
        },
        reload: vi.fn(),
      },
    };
  };
  const failing = () => Promise.reject(new Error('Failed to fetch dynamically imported module'));

  afterEach(() => vi.restoreAllMocks());

  it('reloads once for a module that cannot be fetched, then lets the error through', async () => {
    const first = deps(null);
    void loadWithReload(failing, first.deps);
    await vi.waitFor(() => expect(first.deps.reload).toHaveBeenCalledTimes(1));
    expect(first.store.get('page-has-been-force-refreshed')).toBe('true');

    const second = deps('true');
    await expect(loadWithReload(failing, second.deps)).rejects.toThrow('Failed to fetch');
    expect(second.deps.reload).not.toHaveBeenCalled();
  });

  it('a successful load clears the flag', async () => {
    const { store, deps: d } = deps('true');
    await loadWithReload(async () => ({ Page: () => null }), d);
    expect(store.get('page-has-been-force-refreshed')).toBe('false');
  });
});
