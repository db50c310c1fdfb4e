import {
  AlertTriangle,
  ArrowLeft,
  CalendarRange,
  ChevronRight,
  LayoutDashboard,
  Link2,
  Pencil,
  Plus,
  RefreshCw,
  Send,
  Settings2,
  Trash2,
  XCircle,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { alertAsync, confirmAsync } from '../host';
import {
  PricingStudioTab,
  initialPricingStudioState,
  type Apartment,
  type PricingStudioState,
  type Property,
} from '../pricing';
import { useDataRefresh } from '../store';
import { ChannelBadge, ChannelIcon, ConnectionStatusBadge } from './badges';
import { channelWorkerAdminKey } from './config';
import { ConnectionDetailModal } from './ConnectionDetailModal';
import { GeneralView } from './GeneralView';
import { icalPublisher, MISSING_ADMIN_KEY } from './ical-publish';
import type { Booking } from './page-model';
import { channelDates, channelOnline, channelProject } from './ports';
import { onAnyPassEnd } from './pass-end';
import { ProxyDialog } from './ProxyDialog';
import {
  EMPTY_SOURCE,
  SourceForm,
  connectionFromForm,
  sourceValuesOf,
  type SourceFormValues,
} from './SourceForm';
import type { CalendarEvent, ChannelConnection } from './store';
import { syncEngine, type SyncProgress } from './sync-engine';

const PROGRESS_AFTER_MS = 1000;
import { SyncScheduler, type SyncInterval } from './sync-scheduler';

// Confirmed saves re-publish the feeds of apartments published before, from the first visit on.
icalPublisher.listen();

type Tab = 'channels' | 'pricing';

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

const tabClass = (active: boolean) =>
  `flex items-center gap-2 border-b-2 px-4 py-2.5 text-sm font-bold whitespace-pre-wrap transition ${
    active ? 'border-indigo-600 text-indigo-700' : 'border-transparent text-slate-500 hover:text-slate-800'
  }`;

const INTERVALS: [string, string][] = [
  ['15', '15 min'],
  ['30', '30 min'],
  ['60', '1 hora'],
  ['MANUAL', 'Manual'],
];

interface Lists {
  properties: Property[];
  apartments: Apartment[];
  connections: ChannelConnection[];
  /** Every booking of the project, for the general view; none while an apartment is shown. */
  bookings: Booking[];
  /** The apartments with a double booking (their mark in the side bar). */
  conflicted: ReadonlySet<string>;
  minimal: boolean;
}

const EMPTY_LISTS: Lists = {
  properties: [],
  apartments: [],
  connections: [],
  bookings: [],
  conflicted: new Set(),
  minimal: false,
};

/**
 * The page's lists. The bookings, tens of thousands after a large feed, are read only for the
 * general view: an apartment's view draws its cards and the side bar's marks without them.
 */
async function readLists(withBookings: boolean): Promise<Lists> {
  const store = channelProject().store();
  const [properties, apartments, connections, bookings, conflicted, settings] = await Promise.all([
    store.getProperties(),
    store.getAllApartments(),
    store.getChannelConnections(),
    withBookings ? store.getBookingsInTurns() : [],
    store.getConflictedApartmentIds(),
    store.getSettings(),
  ]);
  return {
    properties,
    apartments,
    connections,
    bookings,
    conflicted,
    minimal: Number(settings.enable_minimal_bookings_from_ical) === 1,
  };
}

const REFRESH_DELAY_MS = 50;

/**
 * The page's lists and their re-reading. Signals that arrive while a read runs fold into one
 * more read after it, so a sync that saves hundreds of bookings costs a handful of reads.
 */
function useChannelLists(general: boolean) {
  const [lists, setLists] = useState<Lists>(EMPTY_LISTS);
  const running = useRef<Promise<void> | null>(null);
  const again = useRef(false);
  const withBookings = useRef(general);

  const load = useCallback((): Promise<void> => {
    if (running.current) {
      again.current = true;
      return running.current;
    }
    const run = async () => {
      do {
        again.current = false;
        try {
          const read = await readLists(withBookings.current);
          // an apartment shown meanwhile keeps no bookings
          setLists(withBookings.current ? read : { ...read, bookings: [] });
        } catch (err) {
          console.error('Error loading channel manager data', err);
        }
      } while (again.current);
    };
    running.current = run().finally(() => {
      running.current = null;
    });
    return running.current;
  }, []);

  useEffect(() => {
    void channelDates()
      .initDateFormat(channelProject().store())
      .catch(() => undefined)
      .then(load);
  }, [load]);
  // A sync's writes come back to back without yielding: the signals they raise are read once,
  // shortly after the last of them, instead of starving the page with reads it cannot draw.
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  // While this page's own sync runs, its signals re-read the connections alone (their cards say
  // how far the sync is); the bookings, tens of thousands with a large feed, once it is over.
  const syncing = useRef(false);
  const refresh = useCallback(() => {
    if (pending.current !== null) return;
    pending.current = setTimeout(() => {
      pending.current = null;
      if (!syncing.current) {
        void load();
        return;
      }
      void channelProject()
        .store()
        .getChannelConnections()
        .then((connections) => setLists((l) => ({ ...l, connections })))
        .catch((err: unknown) => console.error('Error loading channel manager data', err));
    }, REFRESH_DELAY_MS);
  }, [load]);
  /** Runs a sync of this page, the lists read again whole once it is over. */
  const whileSyncing = useCallback(async <T,>(work: () => Promise<T>): Promise<T> => {
    syncing.current = true;
    try {
      return await work();
    } finally {
      syncing.current = false;
    }
  }, []);
  useEffect(
    () => () => {
      if (pending.current !== null) clearTimeout(pending.current);
    },
    [],
  );
  useDataRefresh(refresh);
  // A pass that changed no data raises no signal, yet its connections' stamps moved.
  useEffect(() => onAnyPassEnd(refresh), [refresh]);
  // Back on the general view the bookings are read; on an apartment's the read lets them go.
  useEffect(() => {
    if (withBookings.current === general) return;
    withBookings.current = general;
    void load();
  }, [general, load]);
  return { lists, load, whileSyncing };
}

/** Apartments by property, their iCal connections and sync, and the general view of the feeds. */
export function ChannelManager() {
  const [apartmentId, setApartmentId] = useState<string | null>(null);
  const { lists, load, whileSyncing } = useChannelLists(apartmentId === null);
  const { properties, apartments, connections, bookings, conflicted, minimal } = lists;
  const scheduler = SyncScheduler.getInstance();
  const [online] = useState(() => channelOnline().isOnline());
  const [interval, setIntervalChoice] = useState<SyncInterval>(() => scheduler.getInterval());
  const [tab, setTab] = useState<Tab>('channels');
  const [studio, setStudio] = useState<PricingStudioState>(initialPricingStudioState);
  const [syncing, setSyncing] = useState<string | null>(null);
  // A sync that runs longer than a second shows how far it is and can be stopped.
  const [progress, setProgress] = useState<SyncProgress | null>(null);
  const stopRef = useRef<AbortController | null>(null);
  const [form, setForm] = useState<{ values: SourceFormValues; editing: ChannelConnection | null } | null>(
    null,
  );
  const [proxyOpen, setProxyOpen] = useState(false);
  const [detail, setDetail] = useState<{ connection: ChannelConnection; events: CalendarEvent[] } | null>(
    null,
  );
  const detailRef = useRef(detail);
  useEffect(() => {
    detailRef.current = detail;
  }, [detail]);
  const [showLog, setShowLog] = useState(false);
  const [hasAdminKey, setHasAdminKey] = useState(() => channelWorkerAdminKey() !== '');
  const [publishing, setPublishing] = useState(false);

  const apartment = apartments.find((a) => a.id === apartmentId) ?? null;
  const connectionsOf = (id: string) => connections.filter((c) => c.apartment_id === id);
  const store = () => channelProject().store();

  const toggleMinimal = async () => {
    const settings = await store().getSettings();
    const next = Number(settings.enable_minimal_bookings_from_ical) === 1 ? 0 : 1;
    await store().saveSettings({ ...settings, enable_minimal_bookings_from_ical: next });
    await load();
  };

  const chooseInterval = (value: string) => {
    const next: SyncInterval = value === 'MANUAL' ? 'MANUAL' : Number(value);
    scheduler.setInterval(next);
    setIntervalChoice(scheduler.getInterval());
  };

  const syncAll = async () => {
    setSyncing('GLOBAL');
    try {
      await whileSyncing(() => scheduler.triggerNow());
    } catch (err) {
      await alertAsync(`Error sync global: ${messageOf(err)}`);
    } finally {
      setSyncing(null);
      await load();
    }
  };

  const syncOne = async (id: string) => {
    if (!online) {
      await alertAsync('Modo Offline activado.');
      return;
    }
    setSyncing(id);
    const stop = new AbortController();
    stopRef.current = stop;
    let latest: SyncProgress = { read: 0, stored: 0, phase: 'ingest' };
    let shown = false;
    const reveal = setTimeout(() => {
      shown = true;
      setProgress(latest);
    }, PROGRESS_AFTER_MS);
    try {
      await whileSyncing(() =>
        syncEngine.syncApartment(id, {
          signal: stop.signal,
          onProgress: (p) => {
            latest = p;
            if (shown) setProgress(p);
          },
        }),
      );
    } catch (err) {
      await alertAsync(`Error sync: ${messageOf(err)}`);
    } finally {
      clearTimeout(reveal);
      stopRef.current = null;
      setProgress(null);
      setSyncing(null);
      await load();
    }
  };

  const saveSource = async (values: SourceFormValues) => {
    if (!form) return;
    if (!apartment) {
      await alertAsync('URL iCal requerida');
      return;
    }
    await store().saveChannelConnection(connectionFromForm(values, form.editing, apartment.id));
    await channelProject().saveProject();
    setForm(null);
    await load();
  };

  const removeConnection = async (c: ChannelConnection) => {
    if (
      !(await confirmAsync(
        '¿Eliminar fuente? Se borrarán la conexión, los eventos cacheados y las reservas asociadas.',
      ))
    )
      return;
    try {
      await syncEngine.deleteConnection(c.id);
    } catch (err) {
      await alertAsync(`Error al eliminar: ${messageOf(err)}`);
    }
    await load();
  };

  const openDetail = async (c: ChannelConnection) => {
    try {
      setDetail({ connection: c, events: await store().getCalendarEvents(c.id) });
    } catch (err) {
      console.error('Error loading connection events', err);
    }
  };

  const retry = async (c: ChannelConnection) => {
    setSyncing(c.apartment_id);
    try {
      await syncEngine.syncApartment(c.apartment_id);
      if (detailRef.current?.connection.id === c.id) {
        const fresh = (await store().getChannelConnections()).find((x) => x.id === c.id);
        const events = await store().getCalendarEvents(c.id);
        if (fresh && detailRef.current?.connection.id === c.id) setDetail({ connection: fresh, events });
      }
    } catch (err) {
      console.error('Retry failed', err);
    } finally {
      setSyncing(null);
      await load();
    }
  };

  const publish = async (id: string) => {
    setPublishing(true);
    try {
      const result = await icalPublisher.publishApartment(id);
      if (!result.success) await alertAsync(`Error al publicar: ${result.error}`);
    } finally {
      setPublishing(false);
      await load();
    }
  };

  const openFirstSource = () => {
    const first =
      properties.flatMap((p) => apartments.filter((a) => a.property_id === p.id))[0] ?? apartments[0];
    if (first) {
      setApartmentId(first.id);
      setTab('channels');
    }
    setForm({ values: EMPTY_SOURCE, editing: null });
  };

  return (
    <section data-page="ChannelManager" className="space-y-6">
      <header className="flex flex-col gap-3 lg:flex-row lg:items-center lg:justify-between">
        <div>
          <h1 className="flex items-center text-2xl font-black whitespace-pre-wrap text-slate-900">
            <Link2 aria-hidden className="h-6 w-6 text-indigo-600" /> Channel Manager
          </h1>
          <p
            data-online={online}
            className={`text-sm font-bold ${online ? 'text-emerald-600' : 'text-amber-600'}`}
          >
            {online
              ? 'Sistema Online • Sincronización Automática'
              : 'Sistema Offline • Cambios en cola local'}
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <button
            type="button"
            title="Convierte bloqueos anónimos de Booking.com en reservas operativas"
            onClick={() => void toggleMinimal()}
            className={`rounded-lg px-3 py-2 text-xs font-black ${
              minimal ? 'bg-emerald-600 text-white' : 'bg-slate-100 text-slate-600'
            }`}
          >
            MODO MÍNIMO: {minimal ? 'ACTIVO' : 'DESACTIVADO'}
          </button>
          <button
            type="button"
            title="Configurar Proxy"
            aria-label="Configurar Proxy"
            onClick={() => setProxyOpen(true)}
            className="rounded-lg bg-slate-100 p-2 text-slate-600 hover:bg-slate-200"
          >
            <Settings2 className="h-4 w-4" />
          </button>
          <label className="flex items-center gap-1 text-xs font-bold text-slate-600">
            Intervalo
            <select
              value={String(interval)}
              onChange={(e) => chooseInterval(e.target.value)}
              className="rounded-lg border border-slate-300 px-2 py-1.5 text-xs"
            >
              {INTERVALS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            disabled={!online || syncing !== null}
            onClick={() => void syncAll()}
            className="flex items-center gap-1 rounded-lg bg-indigo-600 px-3 py-2 text-xs font-bold text-white disabled:opacity-50"
          >
            <RefreshCw aria-hidden className={`h-4 w-4 ${syncing === 'GLOBAL' ? 'animate-spin' : ''}`} />
            {syncing === 'GLOBAL' ? 'Sincronizando...' : 'Sincronizar Todo'}
          </button>
        </div>
      </header>

      <div className="grid gap-6 lg:grid-cols-[16rem_minmax(0,1fr)]">
        <nav
          aria-label="Propiedades"
          className="self-start rounded-2xl border border-slate-200 bg-white p-4 shadow-sm"
        >
          <h2 className="mb-3 text-xs font-bold tracking-wide whitespace-pre-wrap text-slate-500 uppercase">
            {' '}
            Propiedades
          </h2>
          {properties.length === 0 ? (
            <p className="text-sm text-slate-500">No hay propiedades. Crea una primero.</p>
          ) : (
            <ul className="space-y-4">
              {properties.map((p) => (
                <li key={p.id}>
                  <p className="mb-1 truncate text-sm font-black text-slate-800">{p.name}</p>
                  <ul className="space-y-1">
                    {apartments
                      .filter((a) => a.property_id === p.id)
                      .map((a) => {
                        const own = connectionsOf(a.id);
                        const failing = own.some((c) => c.enabled && c.last_status === 'ERROR');
                        return (
                          <li key={a.id}>
                            <button
                              type="button"
                              data-apartment={a.id}
                              onClick={() => setApartmentId(a.id)}
                              className={`flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm ${
                                a.id === apartmentId
                                  ? 'bg-indigo-50 font-bold text-indigo-700'
                                  : 'text-slate-700 hover:bg-slate-50'
                              }`}
                            >
                              <span
                                className="h-8 w-1.5 flex-none rounded"
                                style={{ backgroundColor: a.color || '#4F46E5' }}
                              />
                              <span className="min-w-0 flex-1">
                                <span className="block truncate">{a.name}</span>
                                <span className="block text-[11px] font-normal text-slate-400">
                                  {own.length} conexiones
                                </span>
                              </span>
                              {conflicted.has(a.id) ? (
                                <AlertTriangle
                                  aria-label="Conflicto"
                                  className="h-4 w-4 flex-none text-amber-500"
                                />
                              ) : failing ? (
                                <XCircle aria-label="Error" className="h-4 w-4 flex-none text-red-500" />
                              ) : (
                                a.id === apartmentId && <ChevronRight className="h-4 w-4 flex-none" />
                              )}
                            </button>
                          </li>
                        );
                      })}
                  </ul>
                </li>
              ))}
            </ul>
          )}
          <button
            type="button"
            onClick={() => setApartmentId(null)}
            className="mt-4 flex w-full items-center rounded-lg px-2 py-2 text-sm font-bold whitespace-pre-wrap text-slate-600 hover:bg-slate-50"
          >
            <LayoutDashboard aria-hidden className="h-4 w-4" /> Dashboard General
          </button>
        </nav>

        {apartment ? (
          <div className="min-w-0 space-y-4" data-view="apartment">
            <div className="flex flex-wrap items-center gap-3">
              <button
                type="button"
                aria-label="Volver"
                onClick={() => setApartmentId(null)}
                className="rounded-lg p-2 text-slate-500 hover:bg-slate-100"
              >
                <ArrowLeft className="h-5 w-5" />
              </button>
              <span
                className="flex h-10 w-10 flex-none items-center justify-center rounded-xl text-lg font-black text-white"
                style={{ backgroundColor: apartment.color || '#4F46E5' }}
              >
                {(apartment.name ?? '').charAt(0).toUpperCase()}
              </span>
              <div className="min-w-0 flex-1">
                <h2 className="truncate text-xl font-black text-slate-900">{apartment.name}</h2>
                <p className="text-xs font-bold text-slate-500">
                  {connectionsOf(apartment.id).length} Canales Conectados
                  {syncing === apartment.id && ' • Sincronizando...'}
                </p>
                {syncing === apartment.id && progress && (
                  <p className="flex flex-wrap items-center gap-2 text-xs text-slate-600" data-sync-progress>
                    <span role="status">
                      {progress.phase === 'reconcile'
                        ? `Eventos guardados: ${progress.stored.toLocaleString('es-ES')}. Conciliando reservas…`
                        : `Eventos leídos: ${progress.read.toLocaleString('es-ES')} · guardados: ${progress.stored.toLocaleString('es-ES')}`}
                    </span>
                    <button
                      type="button"
                      onClick={() => stopRef.current?.abort()}
                      className="rounded bg-white px-2 py-0.5 font-bold text-red-700 ring-1 ring-red-200 hover:bg-red-50"
                    >
                      Detener
                    </button>
                  </p>
                )}
              </div>
              <div className="flex flex-wrap gap-2">
                <button
                  type="button"
                  disabled={syncing !== null}
                  onClick={() => void syncOne(apartment.id)}
                  className="flex items-center gap-1 rounded-lg bg-indigo-600 px-3 py-2 text-xs font-bold whitespace-pre-wrap text-white disabled:opacity-50"
                >
                  <RefreshCw
                    aria-hidden
                    className={`h-4 w-4 ${syncing === apartment.id ? 'animate-spin' : ''}`}
                  />{' '}
                  Sincronizar
                </button>
                {tab === 'channels' && (
                  <button
                    type="button"
                    onClick={() => setForm({ values: EMPTY_SOURCE, editing: null })}
                    className="flex items-center rounded-lg bg-white px-3 py-2 text-xs font-bold whitespace-pre-wrap text-slate-700 ring-1 ring-slate-300 hover:bg-slate-50"
                  >
                    <Plus aria-hidden className="h-4 w-4" /> Añadir Fuente
                  </button>
                )}
              </div>
            </div>

            <div className="flex flex-wrap items-center gap-2 rounded-xl bg-slate-50 p-3 text-xs">
              <button
                type="button"
                disabled={!hasAdminKey || publishing}
                title={hasAdminKey ? 'Publicar el calendario iCal de este apartamento' : MISSING_ADMIN_KEY}
                onClick={() => void publish(apartment.id)}
                className="flex items-center gap-1 rounded-lg bg-emerald-600 px-3 py-1.5 font-bold text-white disabled:opacity-50"
              >
                <Send aria-hidden className="h-3 w-3" /> {publishing ? 'Publicando...' : 'Publicar iCal'}
              </button>
              {!hasAdminKey && <span className="text-amber-700">{MISSING_ADMIN_KEY}</span>}
              {apartment.ical_out_url && (
                <span className="min-w-0 break-all">
                  URL pública: <code data-public-url>{apartment.ical_out_url}</code>
                </span>
              )}
            </div>

            <div role="tablist" className="flex border-b border-slate-200">
              <button
                type="button"
                role="tab"
                aria-selected={tab === 'channels'}
                className={tabClass(tab === 'channels')}
                onClick={() => setTab('channels')}
              >
                <Link2 aria-hidden className="h-4 w-4" /> Conexiones iCal
              </button>
              <button
                type="button"
                role="tab"
                aria-selected={tab === 'pricing'}
                className={tabClass(tab === 'pricing')}
                onClick={() => setTab('pricing')}
              >
                <CalendarRange aria-hidden className="h-4 w-4" /> Pricing Studio
              </button>
            </div>
            {tab === 'pricing' ? (
              <PricingStudioTab apartmentId={apartment.id} state={studio} onStateChange={setStudio} />
            ) : (
              <div data-channels-tab className="space-y-3">
                {connectionsOf(apartment.id).length === 0 ? (
                  <p className="rounded-xl border border-dashed border-slate-300 p-6 text-center text-sm text-slate-500">
                    No hay fuentes iCal conectadas.
                  </p>
                ) : (
                  connectionsOf(apartment.id).map((c) => {
                    return (
                      <article
                        key={c.id}
                        data-connection={c.id}
                        className="space-y-2 rounded-2xl border border-slate-200 bg-white p-3 shadow-sm"
                      >
                        <div className="flex flex-col gap-2 sm:flex-row sm:items-start sm:gap-3">
                          <button
                            type="button"
                            aria-label={`Ver detalle de ${c.alias || c.channel_name}`}
                            onClick={() => void openDetail(c)}
                            className="flex min-w-0 flex-1 items-start gap-3 text-left"
                          >
                            <ChannelIcon
                              channel={c.channel_name}
                              className="mt-1 h-6 w-6 flex-none text-slate-500"
                            />
                            <span className="min-w-0 flex-1">
                              <span className="flex flex-wrap items-center gap-2">
                                <span className="font-black text-slate-900">{c.alias || c.channel_name}</span>
                                <ChannelBadge channel={c.channel_name} />
                              </span>
                              <span className="block truncate font-mono text-xs text-slate-500">
                                {c.ical_url}
                              </span>
                            </span>
                          </button>
                          <div className="flex items-center justify-end gap-1">
                            <ConnectionStatusBadge connection={c} />
                            <button
                              type="button"
                              aria-label="Editar fuente"
                              title="Editar fuente"
                              onClick={() => setForm({ values: sourceValuesOf(c), editing: c })}
                              className="rounded p-1.5 text-slate-500 hover:bg-slate-100"
                            >
                              <Pencil className="h-4 w-4" />
                            </button>
                            <button
                              type="button"
                              aria-label="Eliminar fuente"
                              title="Eliminar fuente"
                              onClick={() => void removeConnection(c)}
                              className="rounded p-1.5 text-red-500 hover:bg-red-50"
                            >
                              <Trash2 className="h-4 w-4" />
                            </button>
                          </div>
                        </div>
                        {showLog && (
                          <pre
                            data-card-log
                            className="max-h-32 overflow-auto rounded-lg bg-slate-900 p-2 text-xs break-words whitespace-pre-wrap text-slate-100"
                          >
                            {c.sync_log || 'No hay logs disponibles.'}
                          </pre>
                        )}
                      </article>
                    );
                  })
                )}
                <button
                  type="button"
                  aria-pressed={showLog}
                  onClick={() => setShowLog((v) => !v)}
                  className="rounded-lg px-3 py-1.5 text-xs font-bold whitespace-pre-wrap text-slate-600 ring-1 ring-slate-300 hover:bg-slate-50"
                >
                  {' '}
                  Log de Sincronización
                </button>
              </div>
            )}
          </div>
        ) : (
          <GeneralView
            apartments={apartments}
            connections={connections}
            bookings={bookings}
            reload={load}
            openSourceForm={openFirstSource}
          />
        )}
      </div>

      {form && (
        <SourceForm
          initial={form.values}
          origin={globalThis.location?.origin ?? ''}
          onCancel={() => setForm(null)}
          onSave={saveSource}
          onRefused={alertAsync}
        />
      )}
      {proxyOpen && (
        <ProxyDialog
          onClose={() => setProxyOpen(false)}
          onSaved={async () => {
            setHasAdminKey(channelWorkerAdminKey() !== '');
            await alertAsync('Configuración de Proxy guardada.');
          }}
        />
      )}
      {detail && (
        <ConnectionDetailModal
          connection={detail.connection}
          events={detail.events}
          onClose={() => setDetail(null)}
          onRetry={() => retry(detail.connection)}
        />
      )}
    </section>
  );
}
