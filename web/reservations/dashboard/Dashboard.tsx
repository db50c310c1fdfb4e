import {
  AlertTriangle,
  ArrowRight,
  BedDouble,
  Building2,
  CalendarCheck,
  CalendarDays,
  Cake,
  ExternalLink,
  Globe,
  LogIn,
  LogOut,
  Mail,
  Settings as SettingsIcon,
  Sparkles,
  Upload,
  Users,
  WifiOff,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { projectStore } from '../../pricing';
import { APP_VERSION, formatUserDate, holdingBackground, useDataRefresh } from '../../store';
import { bookingsProject } from '../bookings/ports';
import { getBookingDisplayName } from '../display';
import { EMPTY_DASHBOARD, loadDashboard, type DashboardData, type ListedArrival } from './load';
import { helpUrl, siteAddress, siteSlug, sitesBase } from './links';

/** The build's time stamp, fixed when the app is built, in Spanish. */
export function buildStamp(iso: string = __BUILD_DATE__): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleString('es-ES', {
    day: '2-digit',
    month: '2-digit',
    year: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  });
}

const openOutside = (url: string) => window.open(url, '_blank', 'noopener,noreferrer');

const card = 'rounded-2xl border border-slate-200 bg-white p-4 shadow-sm';
const linkButton =
  'inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs font-bold text-indigo-600 hover:bg-indigo-50';

function Card({
  title,
  icon,
  action,
  children,
  className = '',
}: {
  title: string;
  icon: ReactNode;
  action?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  return (
    <section className={`${card} min-w-0 ${className}`} aria-label={title}>
      <header className="mb-3 flex flex-wrap items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-sm font-black text-slate-800">
          {icon}
          {title}
        </h2>
        {action}
      </header>
      {children}
    </section>
  );
}

function TodayCard(props: { label: string; value: number; to: string; icon: ReactNode; tone: string }) {
  return (
    <div className={`${card} flex min-w-0 flex-wrap items-center justify-between gap-3`}>
      <div className="flex items-center gap-3">
        <span className={`rounded-xl p-2 ${props.tone}`}>{props.icon}</span>
        <div>
          <p className="text-xs font-bold uppercase tracking-wide text-slate-500">{props.label}</p>
          <p className="text-2xl font-black text-slate-900" data-figure={props.label}>
            {props.value}
          </p>
        </div>
      </div>
      <Link to={props.to} className={linkButton}>
        Ver Detalle <ArrowRight size={12} aria-hidden="true" />
      </Link>
    </div>
  );
}

function Tile(props: { label: string; value: number; to: string; icon: ReactNode }) {
  return (
    <Link to={props.to} className={`${card} flex items-center gap-3 hover:border-indigo-300`}>
      <span className="rounded-xl bg-slate-100 p-2 text-slate-600">{props.icon}</span>
      <span>
        <span className="block text-xs font-bold uppercase tracking-wide text-slate-500">{props.label}</span>
        <span className="block text-xl font-black text-slate-900" data-figure={props.label}>
          {props.value}
        </span>
      </span>
    </Link>
  );
}

/** The check-in's day of the month, read from its text: the same in every time zone. */
const dayOfMonth = (checkIn: string | null | undefined) => Number((checkIn ?? '').slice(8, 10)) || '';

/** The home page: today's movements, what comes next and the state of the tools around. */
export function Dashboard() {
  const navigate = useNavigate();
  const [data, setData] = useState<DashboardData>(EMPTY_DASHBOARD);
  const [empty, setEmpty] = useState(false);

  // a load still running when the page goes stops at its next step
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // What is shown, and for which project: the next load starts from it.
  const shown = useRef<{ scope: string | null; data: DashboardData } | null>(null);
  const load = useCallback(async () => {
    let store;
    let isEmpty: boolean;
    try {
      store = projectStore();
      // counted after the change that called this load, as the figures below are read
      isEmpty = await bookingsProject().countProjectEmpty();
    } catch (err) {
      console.error('Dashboard load failed:', err);
      return;
    }
    const scope = store.getProjectScopeId();
    try {
      // the page's figures first, the background work after them
      await holdingBackground(() =>
        loadDashboard(store, {
          propertyId: bookingsProject().activePropertyId(),
          previous: shown.current?.scope === scope ? shown.current.data : undefined,
          onProgress: (next) => {
            shown.current = { scope, data: next };
            setEmpty(isEmpty);
            setData(next);
          },
          cancelled: () => !mounted.current,
        }),
      );
    } catch (err) {
      console.error('Dashboard load failed:', err);
    }
  }, []);
  // One load at a time, and one more after it for the changes that came meanwhile: two loads
  // side by side would show one's early figures after the other's last.
  const running = useRef(false);
  const again = useRef(false);
  const refresh = useCallback(() => {
    if (running.current) {
      again.current = true;
      return;
    }
    running.current = true;
    void (async () => {
      do {
        again.current = false;
        await load();
      } while (again.current && mounted.current);
    })().finally(() => {
      running.current = false;
    });
  }, [load]);
  useEffect(() => {
    void Promise.resolve().then(refresh);
  }, [refresh]);
  useDataRefresh(refresh);

  const travelers = useMemo(() => new Map(data.travelers.map((t) => [t.id, t])), [data.travelers]);
  const site = data.website;
  const slug = siteSlug(site);
  const online = site?.status === 'published' || site?.is_published === true;
  const arrivals: (ListedArrival & { provisional: boolean })[] = [
    ...data.upcoming.map((r) => ({ ...r, provisional: false })),
    ...data.provisional.map((r) => ({ ...r, provisional: true })),
  ];

  const openSite = () => {
    if (!slug) {
      toast.error('Primero guarda o genera el slug del sitio');
      return;
    }
    openOutside(siteAddress(slug));
  };

  return (
    <section data-page="Dashboard" className="mx-auto max-w-7xl space-y-5">
      {empty ? (
        <div className="rounded-2xl border border-amber-200 bg-amber-50 p-4" role="status">
          <p className="font-black text-amber-900">Proyecto sin datos</p>
          <p className="text-sm text-amber-800">
            Este proyecto está activo pero no contiene datos aún. Puedes importar un archivo o crear nuevas
            propiedades.
          </p>
          <div className="mt-2 flex gap-2">
            <Link to="/settings" className={linkButton}>
              <SettingsIcon size={12} aria-hidden="true" /> Ajustes
            </Link>
            <Link to="/importers" className={linkButton}>
              <Upload size={12} aria-hidden="true" /> Importar
            </Link>
          </div>
        </div>
      ) : null}

      <header>
        <h1 className="text-2xl font-black text-slate-900">Panel de Control</h1>
        <p className="text-sm text-slate-500">Resumen general de tu negocio de alquiler.</p>
      </header>

      {data.conflicts > 0 || data.errorConnections > 0 ? (
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2" role="alert">
          {data.conflicts > 0 ? (
            <Link
              to="/channel-manager"
              className="flex items-center gap-3 rounded-2xl border border-red-200 bg-red-50 p-3 text-red-800"
            >
              <AlertTriangle size={20} aria-hidden="true" />
              <span>
                <span className="block font-black">{`Conflictos (${data.conflicts})`}</span>
                <span className="text-xs">Requieren atención inmediata.</span>
              </span>
            </Link>
          ) : null}
          {data.errorConnections > 0 ? (
            <Link
              to="/channel-manager"
              className="flex items-center gap-3 rounded-2xl border border-orange-200 bg-orange-50 p-3 text-orange-800"
            >
              <WifiOff size={20} aria-hidden="true" />
              <span>
                <span className="block font-black">{`Error Sync (${data.errorConnections})`}</span>
                <span className="text-xs">Conexiones fallidas.</span>
              </span>
            </Link>
          ) : null}
        </div>
      ) : null}

      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        <TodayCard
          label="Llegadas Hoy"
          value={data.arrivalsToday}
          to="/bookings?filter=arrivals_today"
          icon={<LogIn size={20} aria-hidden="true" />}
          tone="bg-emerald-100 text-emerald-700"
        />
        <TodayCard
          label="Salidas Hoy"
          value={data.departuresToday}
          to="/bookings?filter=departures_today"
          icon={<LogOut size={20} aria-hidden="true" />}
          tone="bg-orange-100 text-orange-700"
        />
        <TodayCard
          label="Reservas Activas"
          value={data.staysToday}
          to="/bookings?filter=active_today"
          icon={<BedDouble size={20} aria-hidden="true" />}
          tone="bg-indigo-100 text-indigo-700"
        />
      </div>

      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Tile label="Propiedades" value={data.properties} to="/properties" icon={<Building2 size={18} />} />
        <Tile
          label="Reservas Totales"
          value={data.bookings}
          to="/bookings"
          icon={<CalendarDays size={18} />}
        />
        <Tile label="Limpiezas" value={data.cleanings} to="/limpiezas" icon={<Sparkles size={18} />} />
        <Tile label="Viajeros" value={data.travelerCount} to="/travelers" icon={<Users size={18} />} />
      </div>

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        <Card
          title="Próximas Llegadas"
          icon={<CalendarCheck size={16} aria-hidden="true" />}
          className="lg:col-span-2"
          action={
            <Link to="/calendario?filter=arrivals" className={linkButton}>
              Ver todas
            </Link>
          }
        >
          {arrivals.length === 0 ? (
            <div className="py-6 text-center text-sm text-slate-500">
              <p>No hay llegadas previstas esta semana.</p>
              <Link to="/calendario" className={linkButton}>
                Ir a Calendario
              </Link>
            </div>
          ) : (
            <ul className="divide-y divide-slate-100">
              {arrivals.map((r) => (
                <li
                  key={`${r.provisional ? 'p' : 'c'}-${r.id}`}
                  className="flex cursor-pointer items-center gap-3 py-2 hover:bg-slate-50"
                  onClick={() => navigate('/calendario?filter=arrivals')}
                >
                  <span
                    className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-xl text-lg font-black ${
                      r.provisional ? 'bg-amber-100 text-amber-700' : 'bg-indigo-50 text-indigo-700'
                    }`}
                    data-day
                  >
                    {dayOfMonth(r.check_in)}
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate font-bold text-slate-900">
                      {getBookingDisplayName(r, r.traveler_id ? travelers.get(r.traveler_id) : undefined)}
                    </span>
                    <span className="block truncate text-xs text-slate-500">{`${r.apartment_name} • ${r.guests ?? 1} pax`}</span>
                  </span>
                  {r.provisional ? (
                    <span className="flex items-center gap-2">
                      <span className="text-xs font-bold text-amber-700">Pendiente (iCal)</span>
                      <button
                        type="button"
                        className="rounded-lg bg-amber-500 px-2 py-1 text-xs font-bold text-white"
                        onClick={(e) => {
                          e.stopPropagation();
                          navigate('/calendario?filter=arrivals');
                        }}
                      >
                        Revisar
                      </button>
                    </span>
                  ) : (
                    <span className="text-xs font-black text-emerald-700">
                      {r.status === 'confirmed' ? 'CONFIRMADA' : r.status}
                    </span>
                  )}
                </li>
              ))}
            </ul>
          )}
        </Card>

        <Card
          title="Buzón de Mensajes"
          icon={<Mail size={16} aria-hidden="true" />}
          action={
            <Link to="/buzon" className={linkButton}>
              Buzón
            </Link>
          }
        >
          {data.messages.length === 0 ? (
            <div className="py-6 text-center text-sm text-slate-500">
              <p>Buzón al día. No hay mensajes recientes.</p>
              <Link to="/buzon" className={linkButton}>
                Ir a Buzón
              </Link>
            </div>
          ) : (
            <ul className="divide-y divide-slate-100">
              {data.messages.map((m) => (
                <li key={m.id}>
                  <Link
                    to={`/buzon?search=${encodeURIComponent(m.id)}`}
                    className="block py-2 hover:bg-slate-50"
                  >
                    <span className="flex items-center gap-2">
                      <span className="min-w-0 flex-1 truncate text-sm font-bold text-slate-900">
                        {m.subject || 'Sin asunto'}
                      </span>
                      {Number(m.unread_count) > 0 ? (
                        <span className="h-2 w-2 rounded-full bg-indigo-600" aria-label="No leído" />
                      ) : null}
                      <span className="text-[11px] text-slate-400">
                        {m.last_message_at ? formatUserDate(m.last_message_at) : ''}
                      </span>
                    </span>
                    <span className="block truncate text-xs text-slate-500">
                      {m.last_message_preview || 'Sin vista previa'}
                    </span>
                  </Link>
                </li>
              ))}
            </ul>
          )}
        </Card>

        <Card
          title="Check-ins Pendientes"
          icon={<LogIn size={16} aria-hidden="true" />}
          action={<span className="text-2xl font-black text-slate-900">{data.pending.length}</span>}
        >
          <p className="mb-2 text-xs text-slate-500">Para hoy y mañana</p>
          {data.pending.length > 0 ? (
            <Link to="/checkins" className={linkButton}>
              Ver Check-ins
            </Link>
          ) : (
            <Link to="/calendario" className={linkButton}>
              Ir a Calendario
            </Link>
          )}
        </Card>

        <Card
          title="Sitio Web"
          icon={<Globe size={16} aria-hidden="true" />}
          action={
            <span
              className={`rounded-full px-2 py-0.5 text-[11px] font-black ${
                online ? 'bg-emerald-100 text-emerald-700' : 'bg-slate-100 text-slate-600'
              }`}
            >
              {online ? 'ONLINE' : 'BORRADOR'}
            </span>
          }
        >
          <p className="font-bold text-slate-900">{site?.name || 'Tu Sitio Web'}</p>
          <p className="mb-3 truncate text-xs text-slate-500">
            {site?.subdomain ? `${sitesBase()}/${slug}` : 'Aún no configurado'}
          </p>
          {site ? (
            <div className="flex flex-wrap gap-2">
              <button
                type="button"
                onClick={openSite}
                className="inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-3 py-1.5 text-xs font-bold text-white"
              >
                <ExternalLink size={12} aria-hidden="true" /> Abrir Sitio
              </button>
              <Link to="/website-builder?action=export" className={linkButton}>
                Exportar
              </Link>
            </div>
          ) : (
            <Link to="/website-builder" className={linkButton}>
              <Sparkles size={12} aria-hidden="true" /> Crear Web Gratis
            </Link>
          )}
        </Card>

        <Card
          title="Cumpleaños Hoy"
          icon={<Cake size={16} aria-hidden="true" />}
          action={<span className="text-2xl font-black text-slate-900">{data.birthdays.length}</span>}
        >
          {data.birthdays.length > 0 ? (
            <>
              <p className="mb-2 text-sm text-slate-700">{data.birthdays.map((t) => t.nombre).join(', ')}</p>
              <Link to="/marketing" className={linkButton}>
                Enviar Felicitación
              </Link>
            </>
          ) : (
            <>
              <p className="mb-2 text-sm text-slate-500">Ningún huésped cumple años hoy.</p>
              <Link to="/travelers" className={linkButton}>
                Ver Viajeros
              </Link>
            </>
          )}
        </Card>
      </div>

      <section className={card} aria-label="Estado del Sistema">
        <h2 className="mb-2 text-sm font-black text-slate-800">Estado del Sistema</h2>
        <div className="flex flex-wrap items-center gap-4 text-xs">
          <span>
            Sincronización{' '}
            <b className={data.activeConnections > 0 ? 'text-emerald-700' : 'text-slate-500'}>
              {data.activeConnections > 0 ? 'ACTIVA' : 'INACTIVA'}
            </b>
          </span>
          <span>
            Motor Reservas <b className="text-emerald-700">OPERATIVO</b>
          </span>
          <span className="ml-auto flex gap-2">
            <Link to="/settings" className={linkButton}>
              Ajustes
            </Link>
            <button type="button" className={linkButton} onClick={() => openOutside(helpUrl())}>
              Ayuda <ExternalLink size={12} aria-hidden="true" />
            </button>
          </span>
        </div>
      </section>

      <footer className="pb-2 text-center text-[11px] text-slate-400">{`v${APP_VERSION} · ${buildStamp()}`}</footer>
    </section>
  );
}
