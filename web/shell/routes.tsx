import { lazy, Suspense, useEffect, useState, type ComponentType } from 'react';
import { matchRoutes, Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { loadImportersPage, type ToolsPorts } from '../accounting';
import { loadChannelManager } from '../channels';
import { loadCommunications, loadEmailBookings, queueGuestEmail } from '../comms';
import { loadCheckInScan, loadRegistry, loadTravelerPages, type GuestPagePorts } from '../guests';
import { loadCleaningPage, loadMaintenancePage } from '../housekeeping';
import { loadPropertiesPage } from '../pricing';
import { loadMarketingPage } from '../marketing';
import { loadBackupVault, ProjectManager, projectManager, syncCoordinator } from '../project';
import { loadBookingsPage, loadCalendar, loadDashboard } from '../reservations';
import { loadDiagnostics, loadQualityAssurance, loadSettings, type SettingsPorts } from '../settings';
import type { SQLiteStore } from '../store';
import { loadWebsiteBuilder } from '../website';
import { PageSpinner } from './PageSpinner';
import { SaveControl } from './SaveControl';
import { holdOnAddressChange, holdUntilSettled } from './settle';
import { networkStatus } from './services';

const FORCE_REFRESH_KEY = 'page-has-been-force-refreshed';

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- pages take their own props
type PageModule = Record<string, ComponentType<any>>;

export interface ReloadDeps {
  storage: Pick<Storage, 'getItem' | 'setItem'> | null;
  reload: () => void;
}

const browserDeps = (): ReloadDeps => ({
  storage: (() => {
    try {
      return window.localStorage;
    } catch {
      return null;
    }
  })(),
  reload: () => window.location.reload(),
});

/**
 * Loads a page module; when it cannot be fetched (a new build replaced the files), reloads
 * the page once. The flag is shared by all pages, so a module that still fails after that
 * reload reaches the error boundary instead of reloading for ever.
 */
export async function loadWithReload(
  loader: () => Promise<PageModule>,
  deps: ReloadDeps = browserDeps(),
): Promise<PageModule> {
  let refreshed = false;
  try {
    refreshed = JSON.parse(deps.storage?.getItem(FORCE_REFRESH_KEY) ?? 'false') === true;
  } catch {
    refreshed = false;
  }
  try {
    const mod = await loader();
    deps.storage?.setItem(FORCE_REFRESH_KEY, 'false');
    return mod;
  } catch (err) {
    if (!refreshed) {
      deps.storage?.setItem(FORCE_REFRESH_KEY, 'true');
      deps.reload();
      // the page is going away; show the spinner until it does
      return new Promise<PageModule>(() => {});
    }
    throw err;
  }
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- pages take their own props
type PageComponent = ComponentType<any> & { preload: () => Promise<void> };

/**
 * A lazily loaded page: `name` is the named export of the module. `preload` starts fetching
 * it ahead of its route (a failure is the route's to show). A page whose module is already
 * loaded when it mounts renders at once instead of suspending: a suspended page shows the
 * spinner, and React then holds the page back for a while so that fallbacks do not flicker.
 */
export function lazyWithReload(loader: () => Promise<PageModule>, name: string): PageComponent {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- pages take their own props
  let loaded: ComponentType<any> | null = null;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- pages take their own props
  let loading: Promise<{ default: ComponentType<any> }> | null = null;
  const load = () =>
    (loading ??= loadWithReload(loader).then((mod) => {
      const page = mod[name];
      if (!page) throw new Error(`Page ${name} is missing from its module`);
      loaded = page;
      return { default: page };
    }));
  const Lazy = lazy(load);
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- pages take their own props
  function Page(props: any) {
    // Chosen once per mount, so a page never changes type under its own state.
    const [Shown] = useState(() => loaded ?? Lazy);
    return <Shown {...props} />;
  }
  Page.preload = () =>
    load().then(
      () => undefined,
      () => undefined,
    );
  return Page;
}

const guestPorts: GuestPagePorts = {
  getStore: () => projectManager.getStore(),
  getActivePropertyId: () => projectManager.getActivePropertyId(),
  triggerDownload: (blob, name) => ProjectManager.triggerDownload(blob, name),
  queueGuestEmail: async (email) => void (await queueGuestEmail(projectManager.getStore(), email)),
};

// The guest pages, each given what it needs from the rooms below the shell.
const travelerPages = () =>
  loadTravelerPages().then(({ Travelers, TravelerDetail }) => ({
    Travelers: () => <Travelers ports={guestPorts} />,
    TravelerDetail: () => <TravelerDetail ports={guestPorts} />,
  }));
const checkInPage = () =>
  loadCheckInScan().then(({ CheckInScan }) => ({ CheckInScan: () => <CheckInScan ports={guestPorts} /> }));
const registryPage = () =>
  loadRegistry().then(({ Registry }) => ({ Registry: () => <Registry ports={guestPorts} /> }));

const toolsPorts: ToolsPorts = {
  getStore: () => projectManager.getStore(),
  saveProject: () => projectManager.saveProject(),
  exportFullBackupZip: () => projectManager.exportFullBackupZip(),
  exportProjectDataOnly: () => projectManager.exportProjectDataOnly(),
  exportProjectStructureOnly: () => projectManager.exportProjectStructureOnly(),
  openExchangeFile: (file) => projectManager.openExchangeFile(file),
  importProjectDataOnly: (file, progress) => projectManager.importProjectDataOnly(file, progress),
  importProjectStructureOnly: (file) => projectManager.importProjectStructureOnly(file),
  triggerDownload: (blob, name) => ProjectManager.triggerDownload(blob, name),
};

async function loadImporters() {
  const { Importers: Page } = await loadImportersPage();
  const Importers = () => <Page ports={toolsPorts} />;
  return { Importers };
}

const settingsPorts: SettingsPorts = {
  getStore: () => projectManager.getStore(),
  closeProject: () => projectManager.closeProject(),
  exportFullBackupZip: () => projectManager.exportFullBackupZip(),
  triggerDownload: (blob, name) => ProjectManager.triggerDownload(blob, name),
  exportProjectDataOnly: () => projectManager.exportProjectDataOnly(),
  exportProjectStructureOnly: () => projectManager.exportProjectStructureOnly(),
  importProjectDataOnly: (file, progress) => projectManager.importProjectDataOnly(file, progress),
  importProjectStructureOnly: (file) => projectManager.importProjectStructureOnly(file),
  saveBeforeReload: () => projectManager.saveBeforeClose(),
  sync: syncCoordinator,
};

const settingsPage = () =>
  loadSettings().then(({ Settings }) => ({
    Settings: (props: { onSave?: () => void }) => <Settings {...props} ports={settingsPorts} />,
  }));

/** The lazily loaded pages, each by the name of its export. */
export const PAGE_LOADERS = {
  Dashboard: loadDashboard,
  Calendar: loadCalendar,
  Properties: loadPropertiesPage,
  Travelers: travelerPages,
  TravelerDetail: travelerPages,
  CheckInScan: checkInPage,
  Bookings: loadBookingsPage,
  Marketing: () =>
    loadMarketingPage({
      getStore: () => projectManager.getStore(),
    }),
  Accounting: () => import('./accounting-page').then((m) => m.loadAccounting()),
  Registry: registryPage,
  EmailBookings: loadEmailBookings,
  WebsiteBuilder: () =>
    loadWebsiteBuilder({
      getProperties: () => projectManager.getStore().getProperties(),
      loadPropertySnapshot: (id) => projectManager.getStore().loadPropertySnapshot(id),
      getActivePropertyId: () => projectManager.getActivePropertyId(),
      triggerDownload: (blob, name) => ProjectManager.triggerDownload(blob, name),
    }),
  Settings: settingsPage,
  Communications: loadCommunications,
  ChannelManager: loadChannelManager,
  Importers: loadImporters,
  QualityAssurance: async () => {
    // the channel sync engine's code comes with the page, not with the start
    const { scratchSyncEngine } = await import('./scratch-sync');
    return loadQualityAssurance({ createSyncEngine: scratchSyncEngine, network: networkStatus });
  },
  Diagnostics: () => loadDiagnostics({ manager: projectManager }),
  BackupVault: loadBackupVault,
} satisfies Record<string, () => Promise<unknown>>;

export type LazyPage = keyof typeof PAGE_LOADERS;

export type RouteEntry =
  | { path: string; page: LazyPage }
  | { path: string; core: 'CleaningPage' | 'MaintenancePage' }
  | { path: string; redirect: string; replace: boolean };

/** The hash routes. Fixed segments win over parameters; `*` only catches what nothing else names. */
export const ROUTES: readonly RouteEntry[] = [
  { path: '/', page: 'Dashboard' },
  { path: '/calendar', page: 'Calendar' },
  { path: '/calendario', redirect: '/calendar', replace: true },
  { path: '/properties', page: 'Properties' },
  { path: '/travelers', page: 'Travelers' },
  { path: '/travelers/:id', page: 'TravelerDetail' },
  { path: '/checkin-scan', page: 'CheckInScan' },
  { path: '/checkins', redirect: '/checkin-scan', replace: true },
  { path: '/bookings', page: 'Bookings' },
  { path: '/bookings/:id', page: 'Bookings' },
  { path: '/marketing', page: 'Marketing' },
  { path: '/cleaning', core: 'CleaningPage' },
  { path: '/limpiezas', redirect: '/cleaning', replace: true },
  { path: '/maintenance', core: 'MaintenancePage' },
  { path: '/accounting', page: 'Accounting' },
  { path: '/registry', page: 'Registry' },
  { path: '/email-bookings', page: 'EmailBookings' },
  { path: '/website-builder', page: 'WebsiteBuilder' },
  { path: '/settings', page: 'Settings' },
  { path: '/comms', page: 'Communications' },
  { path: '/buzon', redirect: '/comms', replace: true },
  { path: '/channel-manager', page: 'ChannelManager' },
  { path: '/importers', page: 'Importers' },
  { path: '/qa', page: 'QualityAssurance' },
  { path: '/diagnostics', page: 'Diagnostics' },
  { path: '/backup', page: 'BackupVault' },
  { path: '/calendar/event/:id', page: 'Calendar' },
  { path: '*', redirect: '/', replace: false },
];

const lazyPages = Object.fromEntries(
  Object.entries(PAGE_LOADERS).map(([name, loader]) => [
    name,
    lazyWithReload(loader as () => Promise<PageModule>, name),
  ]),
) as Record<LazyPage, PageComponent>;

// The two housekeeping pages are given the store; each is fetched the first time its route is shown.
const CleaningPage = lazyWithReload(loadCleaningPage as () => Promise<PageModule>, 'CleaningPage');
const MaintenancePage = lazyWithReload(loadMaintenancePage as () => Promise<PageModule>, 'MaintenancePage');

const routeTable = ROUTES.map((r) => ({ path: r.path }));

/** The page a hash address shows (after its redirects), or null. */
export function pageAt(hash: string): LazyPage | 'CleaningPage' | 'MaintenancePage' | null {
  let pathname = hash.replace(/^#/, '').split(/[?#]/)[0] || '/';
  for (let hops = 0; hops < 3; hops++) {
    const path = matchRoutes(routeTable, pathname)?.[0]?.route.path;
    const route = ROUTES.find((r) => r.path === path);
    if (!route) return null;
    if ('redirect' in route) pathname = route.redirect;
    else return 'core' in route ? route.core : route.page;
  }
  return null;
}

/** Starts loading the page a hash address shows, so that it is there when its route mounts. */
export function preloadPageAt(hash: string): void {
  const page = pageAt(hash);
  if (page === 'CleaningPage') void CleaningPage.preload();
  else if (page === 'MaintenancePage') void MaintenancePage.preload();
  else if (page) void lazyPages[page].preload();
}

export interface AppRoutesProps {
  store: SQLiteStore;
  onSave: () => void;
  /** Called once the first page is shown (its module loaded, the page mounted). */
  onShown?: () => void;
}

/** Calls `onShown` when it mounts: inside the boundary, that is once the page beside it has. */
function Shown({ onShown }: { onShown?: () => void }) {
  useEffect(() => onShown?.(), [onShown]);
  return null;
}

/**
 * Background work (a channel pass, its save) waits while a page is being shown: from the
 * change of address until the page has mounted and settled.
 */
function HoldsBackgroundWork() {
  const { key } = useLocation();
  useEffect(() => holdOnAddressChange(), []);
  // the page shown for this address, from its mount
  useEffect(() => holdUntilSettled(), [key]);
  return null;
}

/** The route table, pages inside a suspense boundary. */
export function AppRoutes({ store, onSave, onShown }: AppRoutesProps) {
  return (
    <Suspense fallback={<PageSpinner />}>
      <Routes>
        {ROUTES.map((route) => {
          let element;
          if ('redirect' in route) element = <Navigate to={route.redirect} replace={route.replace} />;
          else if ('core' in route)
            element =
              route.core === 'CleaningPage' ? (
                <CleaningPage store={store} />
              ) : (
                <MaintenancePage store={store} />
              );
          else {
            const Page = lazyPages[route.page];
            if (route.page === 'Settings') element = <Page onSave={onSave} />;
            else if (route.page === 'WebsiteBuilder')
              element = <Page saveControl={<SaveControl pm={projectManager} onSave={onSave} />} />;
            else element = <Page />;
          }
          return <Route key={route.path} path={route.path} element={element} />;
        })}
      </Routes>
      <Shown onShown={onShown} />
      <HoldsBackgroundWork />
    </Suspense>
  );
}
