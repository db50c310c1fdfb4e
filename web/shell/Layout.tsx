import {
  Activity,
  Bug,
  Building2,
  Calendar,
  CalendarRange,
  Check,
  CircleAlert,
  ClipboardList,
  ExternalLink,
  Globe,
  HardDrive,
  Landmark,
  LayoutDashboard,
  LoaderCircle,
  LogOut,
  Mail,
  Megaphone,
  Menu,
  MessageSquare,
  Minus,
  Plus,
  RefreshCw,
  RotateCcw,
  Save,
  ScanFace,
  Settings,
  ShieldAlert,
  ShieldCheck,
  TriangleAlert,
  Users,
  Wallet,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';
import { ModalDialog } from '../dialog';
import { isDesktopRuntime } from '../host';
import { DebugOverlay } from './DebugOverlay';
import { integrations } from './integrations';
import { MaintenanceModeOverlay, useMaintenanceMode } from './maintenance';
import { ProjectSwitcherModal } from './ProjectSwitcherModal';
import { SaveButton } from './SaveControl';
import { useProjectManager } from './useProject';
import { VersionBadge } from './VersionBadge';
import { KEYS, SaveBadge, browserKeys, type ProjectManager } from '../project';
import { setUserDateFormat, useDataRefresh } from '../store';

export interface LayoutProps {
  children?: ReactNode;
  onSave: () => void;
  onClose: () => void;
  /** `App` is still starting: its spinner is shown alone. */
  loading: boolean;
  /** A project is open and the routed pages are shown inside the frame. */
  projectOpen: boolean;
}

export function isWorkspaceMode(): boolean {
  return isDesktopRuntime() && !!browserKeys.get(KEYS.workspacePath);
}

export function diagnosticsGate(search: string = window.location.search): boolean {
  return new URLSearchParams(search).get('diag') === '1' || browserKeys.get(KEYS.enableDiagnostics) === '1';
}

/** Menu entry active test: the same path, or a path below a non-root entry. */
export function isNavActive(path: string, to: string): boolean {
  return path === to || (to !== '/' && path.startsWith(to));
}

export function clampScale(value: number): number {
  const rounded = Math.round(value * 100) / 100;
  return Math.min(1.2, Math.max(0.9, rounded));
}

type MenuEntry = { label: string; to: string; icon: LucideIcon } | { caption: string };

export const MENU: readonly MenuEntry[] = [
  { label: 'Dashboard', to: '/', icon: LayoutDashboard },
  { label: 'Calendario', to: '/calendar', icon: Calendar },
  { label: 'Channel Manager', to: '/channel-manager', icon: RefreshCw },
  { label: 'Buzón Unificado', to: '/comms', icon: MessageSquare },
  { label: 'Propiedades', to: '/properties', icon: Building2 },
  { label: 'Reservas', to: '/bookings', icon: CalendarRange },
  { label: 'Viajeros', to: '/travelers', icon: Users },
  { label: 'Check-in Scan', to: '/checkin-scan', icon: ScanFace },
  { label: 'Limpiezas', to: '/cleaning', icon: ClipboardList },
  { label: 'Mantenimiento', to: '/maintenance', icon: TriangleAlert },
  { label: 'Marketing', to: '/marketing', icon: Megaphone },
  { label: 'Contabilidad', to: '/accounting', icon: Wallet },
  { label: 'Registro / Ventanilla', to: '/registry', icon: Landmark },
  { caption: 'Talvora' },
  { label: 'Mis Sitios', to: '/website-builder', icon: Globe },
  { caption: 'Herramientas' },
  { label: 'Importadores', to: '/importers', icon: ShieldAlert },
  { label: 'Reservas por Email', to: '/email-bookings', icon: Mail },
  { label: 'Calidad / Tests', to: '/qa', icon: Activity },
  { label: 'Backup Vault', to: '/backup', icon: ShieldCheck },
  { label: 'Configuración', to: '/settings', icon: Settings },
];

export function NavItem(props: {
  to: string;
  icon: LucideIcon;
  label: string;
  external?: boolean;
  onClick?: () => void;
}) {
  const { pathname } = useLocation();
  const Icon = props.icon;
  if (props.external) {
    return (
      <a
        href={props.to}
        target="_blank"
        rel="noopener noreferrer"
        onClick={props.onClick}
        className="flex items-center gap-3 rounded-xl px-3 py-2 text-sm text-slate-600 hover:bg-white/70 hover:text-slate-900"
      >
        <Icon className="h-4 w-4 shrink-0" />
        <span className="truncate">{props.label}</span>
        <ExternalLink className="ml-auto h-3 w-3 opacity-60" />
      </a>
    );
  }
  const active = isNavActive(pathname, props.to);
  return (
    <Link
      to={props.to}
      onClick={props.onClick}
      aria-current={active ? 'page' : undefined}
      className={`relative flex items-center gap-3 rounded-xl px-3 py-2 text-sm transition ${
        active
          ? 'bg-indigo-600 font-bold text-white shadow-md shadow-indigo-600/20'
          : 'text-slate-600 hover:bg-white/70 hover:text-slate-900'
      }`}
    >
      <Icon className="h-4 w-4 shrink-0" />
      <span className="truncate">{props.label}</span>
      {active && <span className="absolute top-2 right-1.5 bottom-2 w-1 rounded-full bg-white/60" />}
    </Link>
  );
}

function NavMenu({ onNavigate, onOpenICal }: { onNavigate?: () => void; onOpenICal: () => void }) {
  const location = useLocation();
  const showDiagnostics = diagnosticsGate();
  const showICal = location.search.includes('debug=1');
  return (
    <nav className="space-y-1">
      {MENU.map((entry) =>
        'caption' in entry ? (
          <div
            key={entry.caption}
            className="px-3 pt-4 pb-1 text-[10px] font-bold tracking-wider text-slate-400 uppercase"
          >
            {entry.caption}
          </div>
        ) : (
          <NavItem key={entry.to} to={entry.to} icon={entry.icon} label={entry.label} onClick={onNavigate} />
        ),
      )}
      {showDiagnostics && <NavItem to="/diagnostics" icon={Bug} label="Diagnostics" onClick={onNavigate} />}
      {showICal && (
        <button
          type="button"
          onClick={() => {
            onOpenICal();
            onNavigate?.();
          }}
          className="flex w-full items-center gap-3 rounded-xl bg-rose-50 px-3 py-2 text-sm font-bold text-rose-600 hover:bg-rose-100"
        >
          <Bug className="h-4 w-4" /> DEBUG ICAL
        </button>
      )}
      <NavItem
        to="./apps/channel_manager.html"
        icon={ExternalLink}
        label="Abrir Visor Standalone"
        external
        onClick={onNavigate}
      />
    </nav>
  );
}

function Mark({ size = 'h-10 w-10' }: { size?: string }) {
  return (
    <div
      className={`${size} shrink-0 overflow-hidden rounded-xl bg-indigo-600 shadow-md shadow-indigo-600/30`}
    >
      <img src="./logo.png" alt="" className="h-full w-full object-cover" />
    </div>
  );
}

function ProjectCard({
  pm,
  workspace,
  onOpen,
}: {
  pm: ProjectManager;
  workspace: boolean;
  onOpen: () => void;
}) {
  const id = pm.getCurrentProjectId() ?? '';
  const name = workspace ? browserKeys.get(KEYS.workspaceName) || 'Workspace' : pm.getProjectName();
  const empty = pm.isProjectEmpty();
  return (
    <button
      type="button"
      disabled={workspace}
      onClick={onOpen}
      className={`w-full rounded-2xl border border-white/60 bg-white/70 p-3 text-left shadow-sm transition ${
        workspace ? 'cursor-default opacity-60' : 'hover:border-indigo-200 hover:bg-white'
      }`}
    >
      <div className="flex items-center justify-between text-[10px] font-bold tracking-wider text-slate-400">
        <span>{workspace ? 'WORKSPACE' : 'PROYECTO'}</span>
        <span className="font-mono">{id.slice(0, 8)}...</span>
      </div>
      <div className="truncate text-sm font-bold text-slate-900">{name}</div>
      <div className={`text-xs font-semibold ${empty ? 'text-amber-600' : 'text-emerald-600'}`}>
        {empty ? 'Proyecto Vacío' : 'Datos OK'}
      </div>
    </button>
  );
}

function UiScaleControl({ value, onChange }: { value: number; onChange: (v: number) => void }) {
  const btn =
    'flex h-7 w-7 items-center justify-center rounded-lg border border-slate-200 bg-white text-slate-600 hover:bg-slate-50';
  return (
    <div className="flex items-center gap-1.5">
      <button type="button" title="Disminuir tamaño" className={btn} onClick={() => onChange(value - 0.1)}>
        <Minus className="h-3.5 w-3.5" />
      </button>
      <span className="w-12 text-center text-xs font-bold text-slate-700 tabular-nums">
        {Math.round(value * 100)}%
      </span>
      <button type="button" title="Aumentar tamaño" className={btn} onClick={() => onChange(value + 0.1)}>
        <Plus className="h-3.5 w-3.5" />
      </button>
      <button type="button" title="Resetear" className={btn} onClick={() => onChange(1)}>
        <RotateCcw className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}

function FileBadge({ pm }: { pm: ProjectManager }) {
  const [state, setState] = useState(pm.getFileSaveState());
  const [name, setName] = useState('Sin archivo');
  useEffect(() => {
    const timer = setInterval(() => {
      setState(pm.getFileSaveState());
      setName(pm.getFileDisplayName());
    }, 500);
    return () => clearInterval(timer);
  }, [pm]);
  const look = {
    idle: { icon: HardDrive, text: name, cls: 'text-sky-600 bg-sky-50' },
    saving: { icon: LoaderCircle, text: 'Guardando…', cls: 'text-amber-600 bg-amber-50' },
    saved: { icon: Check, text: 'Guardado', cls: 'text-emerald-600 bg-emerald-50' },
    error: { icon: CircleAlert, text: 'Error al guardar', cls: 'text-rose-600 bg-rose-50' },
  }[state];
  const Icon = look.icon;
  return (
    <div
      title={name}
      className={`flex items-center gap-2 rounded-lg px-2 py-1 text-xs font-semibold ${look.cls}`}
    >
      <Icon className={`h-3.5 w-3.5 shrink-0 ${state === 'saving' ? 'animate-spin' : ''}`} />
      <span className="max-w-[140px] truncate">{look.text}</span>
    </div>
  );
}

function CloudBadge() {
  const [syncing, setSyncing] = useState(false);
  useEffect(() => integrations.syncCoordinator?.subscribe((v) => setSyncing(v === true)), []);
  if (!syncing) return null;
  return (
    <div className="flex animate-pulse items-center gap-2 rounded-lg bg-indigo-50 px-2 py-1 text-xs font-semibold text-indigo-600">
      <RefreshCw className="h-3.5 w-3.5 animate-spin" /> Nube Sync...
    </div>
  );
}

const setScaleVar = (v: number) => document.documentElement.style.setProperty('--ui-scale', String(v));

// The scale (and the date format) belong to the open project: read again after every switch
// and every change of its settings. The scale's read-then-save runs through the manager so it
// never crosses a switch (one project's whole settings row saved into the next one's
// database) nor touches a store closed meanwhile.
function useUiScale(pm: ProjectManager): [number, (v: number) => void] {
  const [scale, setScale] = useState(1);
  const store = pm.getStore();
  const projectId = pm.getCurrentProjectId();
  // A restore or import may bring another row under the same project and store.
  const [reads, setReads] = useState(0);
  useDataRefresh(
    useCallback(() => setReads((n) => n + 1), []),
    ['settings', 'all'],
  );
  useEffect(() => {
    let gone = false;
    void (async () => {
      try {
        if (!(await store.waitForReady(10, 100)) || gone) return;
        const row = await pm.withProjectStore(projectId, (s) => s.getSettings());
        if (gone) return;
        // every screen writes days in the open project's format
        setUserDateFormat(typeof row?.date_format === 'string' ? row.date_format : null);
        // a row without a scale shows the default, never the previous project's
        const stored = Number(row?.ui_scale);
        const v = stored && Number.isFinite(stored) ? stored : 1;
        setScale(v);
        setScaleVar(v);
      } catch (err) {
        console.warn('[Layout] UI scale load skipped:', err);
      }
    })();
    return () => {
      gone = true;
    };
  }, [pm, store, projectId, reads]);
  const change = (raw: number) => {
    const v = clampScale(raw);
    setScale(v);
    setScaleVar(v);
    void (async () => {
      try {
        if (!(await store.waitForReady(10, 100))) return;
        await pm.withProjectStore(projectId, async (s) => {
          const row = await s.getSettings();
          await s.saveSettings({ ...row, ui_scale: v });
        });
      } catch (err) {
        console.warn('[Layout] UI scale save skipped:', err);
      }
    })();
  };
  return [scale, change];
}

/** The frame around everything `App` shows. */
export function Layout({ children, onSave, onClose, loading, projectOpen }: LayoutProps) {
  const pm = useProjectManager();
  const maintenance = useMaintenanceMode();
  const overlay = maintenance.enabled ? <MaintenanceModeOverlay reason={maintenance.reason} /> : null;

  // Start-up spinner and start screen: shown as they are, whatever any store is doing.
  if (loading || !projectOpen) {
    return (
      <>
        {children}
        {overlay}
      </>
    );
  }
  const store = pm.getStore();
  if (!store.isReady()) {
    return (
      <div className="flex min-h-screen items-center justify-center text-sm text-slate-500">
        {pm.getLastOpenError() ? 'Startup error' : 'Initializing...'}
        {overlay}
      </div>
    );
  }
  return (
    <Frame pm={pm} onSave={onSave} onClose={onClose} overlay={overlay}>
      {children}
    </Frame>
  );
}

interface SidebarProps {
  pm: ProjectManager;
  workspace: boolean;
  scale: number;
  setScale: (v: number) => void;
  onSave: () => void;
  onClose: () => void;
  onOpenSwitcher: () => void;
  onOpenICal: () => void;
  /** Given in the narrow windows' drawer, which closes after each choice. */
  closeDrawer?: () => void;
}

const heading = 'mb-2 text-[10px] font-bold tracking-wider text-slate-400 uppercase';

/** The sidebar's contents: the wide windows' fixed sidebar, or the drawer of narrow ones. */
function SidebarBody(props: SidebarProps) {
  const { pm, workspace, scale, setScale, onSave, onClose, onOpenSwitcher, onOpenICal, closeDrawer } = props;
  const drawer = closeDrawer !== undefined;
  const thenClose = (action: () => void) => () => {
    action();
    closeDrawer?.();
  };
  const fileMode = pm.getStorageMode() === 'file';
  return (
    <>
      <div className="flex items-center gap-3">
        <Mark />
        <div className={drawer ? 'min-w-0 flex-1' : undefined}>
          <div className={drawer ? 'text-lg font-black' : 'text-lg font-black tracking-tight'}>Varnelo</div>
          <VersionBadge />
        </div>
        {drawer && (
          <button
            type="button"
            aria-label="Cerrar menú"
            onClick={closeDrawer}
            className="rounded-lg p-1.5 hover:bg-slate-100"
          >
            <X className="h-5 w-5" />
          </button>
        )}
      </div>
      {!drawer && pm.getCurrentMode() === 'demo' && (
        <div className="rounded-xl border border-amber-200 bg-amber-50 px-3 py-2 text-amber-700">
          <div className="text-xs font-black">DEMO MODE</div>
          <div className="text-[11px]">Sin cambios reales</div>
        </div>
      )}
      <ProjectCard pm={pm} workspace={workspace} onOpen={thenClose(onOpenSwitcher)} />
      <SaveBadge pm={pm} />
      <div>
        <div className={heading}>{drawer ? 'Tamaño de Interfaz' : 'Escala interfaz (Móvil)'}</div>
        <UiScaleControl value={scale} onChange={setScale} />
      </div>
      {fileMode && (
        <div>
          <div className={heading}>{drawer ? 'Archivo' : 'Archivo de proyecto'}</div>
          <FileBadge pm={pm} />
        </div>
      )}
      {drawer ? (
        <NavMenu onNavigate={closeDrawer} onOpenICal={onOpenICal} />
      ) : (
        <>
          <CloudBadge />
          <div className="custom-scrollbar -mx-1 min-h-0 flex-1 overflow-y-auto px-1">
            <NavMenu onOpenICal={onOpenICal} />
          </div>
        </>
      )}
      {drawer ? (
        <div className="grid grid-cols-2 gap-2">
          <button
            type="button"
            onClick={thenClose(onSave)}
            className="rounded-xl bg-indigo-600 py-2 text-sm font-bold text-white"
          >
            Guardar
          </button>
          <button
            type="button"
            onClick={thenClose(onClose)}
            className="rounded-xl border border-slate-200 py-2 text-sm font-semibold text-slate-600"
          >
            Cerrar
          </button>
        </div>
      ) : (
        <div className="space-y-2">
          <SaveButton onSave={onSave} />
          <button
            type="button"
            onClick={onClose}
            className="flex w-full items-center justify-center gap-2 rounded-xl border border-slate-200 bg-white py-2 text-xs font-semibold text-slate-600 hover:bg-slate-50"
          >
            <LogOut className="h-4 w-4" /> Cerrar Sesión
          </button>
        </div>
      )}
    </>
  );
}

function Frame({
  pm,
  children,
  onSave,
  onClose,
  overlay,
}: {
  pm: ProjectManager;
  children?: ReactNode;
  onSave: () => void;
  onClose: () => void;
  overlay: ReactNode;
}) {
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [icalOpen, setIcalOpen] = useState(false);
  // The document is the one scroller of every page: a page opens at its top, not where the
  // page before was left.
  const { pathname } = useLocation();
  useLayoutEffect(() => {
    window.scrollTo(0, 0);
  }, [pathname]);
  const [switcherOpen, setSwitcherOpen] = useState(false);
  const [scale, setScale] = useUiScale(pm);
  const workspace = isWorkspaceMode();
  const ICalDebugConsole = integrations.ICalDebugConsole;
  const closeDrawer = () => setDrawerOpen(false);
  // The drawer is hidden on a wide window: one left open there would hold the focus unseen.
  useEffect(() => {
    if (!drawerOpen || typeof window.matchMedia !== 'function') return;
    const wide = window.matchMedia('(min-width: 768px)');
    const onChange = () => wide.matches && setDrawerOpen(false);
    onChange();
    wide.addEventListener('change', onChange);
    return () => wide.removeEventListener('change', onChange);
  }, [drawerOpen]);
  const body: SidebarProps = {
    pm,
    workspace,
    scale,
    setScale,
    onSave,
    onClose,
    onOpenSwitcher: () => setSwitcherOpen(true),
    onOpenICal: () => setIcalOpen(true),
  };

  return (
    <div className="relative flex min-h-screen w-full bg-slate-50 text-slate-900">
      <div className="pointer-events-none fixed inset-0 overflow-hidden" aria-hidden="true">
        <div className="absolute -top-32 -left-32 h-96 w-96 rounded-full bg-indigo-300/30 blur-3xl" />
        <div className="absolute -right-32 -bottom-32 h-96 w-96 rounded-full bg-violet-300/30 blur-3xl" />
      </div>

      {/* wide windows */}
      <aside className="glass custom-scrollbar sticky top-0 z-20 hidden h-screen w-72 shrink-0 flex-col gap-4 border-r border-white/60 p-4 md:flex">
        <SidebarBody {...body} />
      </aside>

      <div className="relative z-10 flex min-w-0 flex-1 flex-col">
        {/* narrow windows */}
        <header className="glass sticky top-0 z-30 flex items-center gap-3 border-b border-white/60 px-3 py-2 md:hidden">
          <button
            type="button"
            aria-label="Menú"
            onClick={() => setDrawerOpen(true)}
            className="flex h-9 w-9 items-center justify-center rounded-xl border border-slate-200 bg-white"
          >
            <Menu className="h-5 w-5" />
          </button>
          <Mark size="h-8 w-8" />
          <div className="min-w-0 flex-1">
            <div className="text-base leading-tight font-black">Varnelo</div>
            <VersionBadge />
          </div>
          <button
            type="button"
            aria-label="Guardar"
            onClick={onSave}
            className="flex h-9 w-9 items-center justify-center rounded-xl bg-indigo-600 text-white"
          >
            <Save className="h-4 w-4" />
          </button>
        </header>

        {/* The bottom padding keeps the end of every page clear of the toasts' corner. */}
        <main className="custom-scrollbar min-w-0 flex-1 overflow-y-auto p-4 pb-28 md:p-8 md:pb-28">
          {children}
        </main>
      </div>

      {drawerOpen && (
        <div className="fixed inset-0 z-50 md:hidden">
          <div className="absolute inset-0 bg-black/50" onClick={closeDrawer} data-testid="drawer-backdrop" />
          <ModalDialog
            label="Menú"
            onClose={closeDrawer}
            className="custom-scrollbar absolute top-0 bottom-0 left-0 flex w-80 max-w-[85%] flex-col gap-4 overflow-y-auto bg-white p-4 shadow-2xl"
          >
            <SidebarBody {...body} closeDrawer={closeDrawer} />
          </ModalDialog>
        </div>
      )}

      {!workspace && <ProjectSwitcherModal isOpen={switcherOpen} onClose={() => setSwitcherOpen(false)} />}
      {ICalDebugConsole && <ICalDebugConsole isOpen={icalOpen} onClose={() => setIcalOpen(false)} />}
      <DebugOverlay />
      {overlay}
    </div>
  );
}
