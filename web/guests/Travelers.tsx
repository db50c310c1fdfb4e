// The guest directory and the history of every stay; the card of one traveller.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useNavigate, useParams } from 'react-router-dom';
import { ArrowLeft, Loader2, MessageSquare, Search } from 'lucide-react';
import { formatUserDate, getGuestSignature, pageTurns, ReadVersions, useDataRefresh } from '../store';
import type { BookingCounts, Stay, StayHistoryRow, Traveler } from './store';
import { card, errorText, fieldClass, primaryButton, secondaryButton, type GuestPagePorts } from './ui';
import { TabButton } from './TabButton';

/**
 * Who is a recurring guest: two or more bookings held by travellers of the same signature
 * (a booking whose traveller is not on file counts for the id it names). The bookings come
 * counted per traveller id; the signatures are summed once for the whole list.
 */
export function recurrenceOf(
  travelers: readonly Traveler[],
  bookingCounts: BookingCounts,
): (traveler: Traveler) => boolean {
  const byId = new Map(travelers.map((t) => [t.id, t]));
  const bySignature = new Map<string, number>();
  for (const [id, n] of bookingCounts) {
    const owner = byId.get(id);
    if (!owner) continue;
    const sig = getGuestSignature(owner);
    if (sig !== 'unknown') bySignature.set(sig, (bySignature.get(sig) ?? 0) + n);
  }
  return (t) => {
    const sig = getGuestSignature(t);
    if (sig === 'unknown') return false;
    return (bySignature.get(sig) ?? 0) + (byId.has(t.id) ? 0 : (bookingCounts.get(t.id) ?? 0)) >= 2;
  };
}

/** Whether a traveller answers the search: full name or document, ignoring case. */
export function matchesSearch(t: Traveler, search: string): boolean {
  const needle = search.toLowerCase();
  if (!needle) return true;
  const name = `${t.nombre ?? ''} ${t.apellidos ?? ''}`.toLowerCase();
  return name.includes(needle) || (t.documento ?? '').toLowerCase().includes(needle);
}

const initials = (t: Traveler) => `${(t.nombre ?? '').charAt(0) || '?'}${(t.apellidos ?? '').charAt(0)}`;
const fullName = (t: Traveler) => `${t.nombre ?? ''} ${t.apellidos ?? ''}`;

function MessageButton({ traveler, label }: { traveler: Traveler; label?: string }) {
  const navigate = useNavigate();
  return (
    <button
      type="button"
      title="Enviar Mensaje"
      className={label ? primaryButton : secondaryButton}
      onClick={(e) => {
        e.stopPropagation();
        void navigate('/comms', { state: { travelerId: traveler.id } });
      }}
    >
      <MessageSquare className="h-4 w-4" aria-hidden />
      {label ?? <span className="sr-only md:not-sr-only">Enviar Mensaje</span>}
    </button>
  );
}

function Spinner() {
  return (
    <div
      data-page="TravelerDetail"
      className="flex h-64 items-center justify-center"
      role="status"
      aria-label="Cargando"
    >
      <Loader2 className="h-8 w-8 animate-spin text-indigo-600" aria-hidden />
    </div>
  );
}

export function Travelers({ ports }: { ports: GuestPagePorts }) {
  const navigate = useNavigate();
  const [travelers, setTravelers] = useState<Traveler[]>([]);
  const [stays, setStays] = useState<StayHistoryRow[] | null>(null);
  const [bookings, setBookings] = useState<BookingCounts>(() => new Map());
  const [search, setSearch] = useState('');
  const [mode, setMode] = useState<'LIST' | 'STAYS'>('LIST');

  // What each read last saw of its tables: a data change elsewhere (a channel pass writes its
  // feeds every few milliseconds) reads nothing again.
  const [seen] = useState(() => new ReadVersions());
  const load = useCallback(async () => {
    try {
      const store = ports.getStore();
      // A channel pass writes bookings, never travellers: it reads the counts again, not the
      // directory. Each read in a task of its own when the first took long.
      const directory = seen.changed('list', store, ['travelers']);
      const counts = seen.changed('counts', store, ['bookings']);
      if (!directory && !counts) return;
      const turn = pageTurns();
      const t = directory ? await store.getTravelers() : null;
      await turn();
      const b = counts ? await store.countBookingsByTraveler() : null;
      if (t) setTravelers(t);
      if (b) setBookings(b);
    } catch (err) {
      seen.forget('list');
      seen.forget('counts');
      console.error('[Travelers] load failed:', errorText(err));
    }
  }, [ports, seen]);
  // The history is read only while its tab is shown, in a task of its own after the directory's.
  const loadHistory = useCallback(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    try {
      const store = ports.getStore();
      if (!seen.changed('history', store, ['stays', 'travelers'])) return;
      setStays(await store.getStayHistory());
    } catch (err) {
      seen.forget('history');
      console.error('[Travelers] load failed:', errorText(err));
    }
  }, [ports, seen]);

  useEffect(() => {
    // every state the load sets is set after its reads have answered
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);
  useDataRefresh(
    useCallback(() => {
      void load();
      if (mode === 'STAYS') void loadHistory();
    }, [load, loadHistory, mode]),
  );

  const recurrent = useMemo(() => recurrenceOf(travelers, bookings), [travelers, bookings]);
  const shown = useMemo(() => travelers.filter((t) => matchesSearch(t, search)), [travelers, search]);

  const tab = (value: 'LIST' | 'STAYS', text: string) => (
    <TabButton
      selected={mode === value}
      onSelect={() => {
        setMode(value);
        if (value === 'STAYS') void loadHistory();
      }}
    >
      {text}
    </TabButton>
  );

  return (
    <div data-page="Travelers" className="mx-auto max-w-6xl space-y-4 p-4 md:p-6">
      <header className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-bold text-slate-900">
            Viajeros
            <span
              data-testid="traveler-count"
              className="rounded-full bg-indigo-100 px-2 py-0.5 text-sm text-indigo-700"
            >
              {shown.length} / {travelers.length}
            </span>
          </h1>
          <p className="text-sm text-slate-500">
            Base de datos central de huéspedes e historial de estancias.
          </p>
        </div>
        <div role="tablist" className="flex gap-1 rounded-xl bg-slate-100 p-1">
          {tab('LIST', 'Directorio')}
          {tab('STAYS', 'Historial Global')}
        </div>
      </header>

      {mode === 'LIST' ? (
        <section className={`${card} space-y-3`}>
          <label className="relative block">
            <Search
              className="pointer-events-none absolute left-3 top-2.5 h-4 w-4 text-slate-400"
              aria-hidden
            />
            <input
              type="search"
              className={`${fieldClass} pl-9`}
              placeholder="Buscar por nombre o documento..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
          </label>
          <Directory
            travelers={shown}
            recurrent={recurrent}
            onOpen={(id) => void navigate(`/travelers/${id}`)}
          />
        </section>
      ) : (
        <section className={`${card} overflow-x-auto`}>{stays && <StayHistory stays={stays} />}</section>
      )}
    </div>
  );
}

/** The rows of a long table in view (and a few around), with the padding that stands for the rest. */
function useRowWindow(rows: readonly { id: string }[], rowHeight: number) {
  const scroller = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualizer is read in render only
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    overscan: 12,
    initialRect: { width: 1000, height: 800 },
    getItemKey: (i) => rows[i]!.id,
  });
  const items = virtualizer.getVirtualItems();
  const padTop = items[0]?.start ?? 0;
  const padBottom = items.length ? virtualizer.getTotalSize() - items[items.length - 1]!.end : 0;
  return { scroller, virtualizer, items, padTop, padBottom };
}

/** An empty row standing for the rows of a window that are not drawn. */
function PadRow({ height, columns }: { height: number; columns: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden style={{ height }}>
      <td colSpan={columns} />
    </tr>
  );
}

const ROW_HEIGHT = 60;

/** The directory table; only the rows in view (and a few around) are drawn. */
function Directory({
  travelers,
  recurrent,
  onOpen,
}: {
  travelers: readonly Traveler[];
  recurrent: (t: Traveler) => boolean;
  onOpen: (id: string) => void;
}) {
  const { scroller, virtualizer, items, padTop, padBottom } = useRowWindow(travelers, ROW_HEIGHT);
  return (
    <div ref={scroller} className="max-h-[70vh] overflow-auto">
      <table className="w-full text-left text-sm">
        <thead className="sticky top-0 bg-white text-xs uppercase text-slate-500">
          <tr>
            <th className="p-2">Huésped</th>
            <th className="p-2">Contacto</th>
            <th className="p-2">Identidad</th>
            <th className="p-2">Acciones</th>
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100">
          <PadRow height={padTop} columns={4} />
          {items.map((v) => {
            const t = travelers[v.index]!;
            return (
              <tr
                key={t.id}
                data-index={v.index}
                ref={virtualizer.measureElement}
                data-testid="traveler-row"
                className="cursor-pointer hover:bg-slate-50"
                onClick={() => onOpen(t.id)}
              >
                <td className="p-2">
                  <div className="flex items-center gap-2">
                    <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-indigo-100 text-xs font-bold text-indigo-700">
                      {initials(t)}
                    </span>
                    <span className="font-semibold text-slate-800">{fullName(t)}</span>
                    {recurrent(t) && (
                      <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">
                        Recurrente
                      </span>
                    )}
                  </div>
                </td>
                <td className="p-2">
                  <div>{t.email || 'Sin email'}</div>
                  <div className="text-xs text-slate-500">{t.telefono || '-'}</div>
                </td>
                <td className="p-2 font-mono text-xs">
                  {t.nacionalidad || '---'} | {t.documento}
                </td>
                <td className="p-2">
                  <MessageButton traveler={t} />
                </td>
              </tr>
            );
          })}
          <PadRow height={padBottom} columns={4} />
        </tbody>
      </table>
      {travelers.length === 0 && (
        <p className="py-8 text-center text-slate-500">No se encontraron viajeros.</p>
      )}
    </div>
  );
}

const STAY_ROW_HEIGHT = 37;

/**
 * The global stay history; only the rows in view (and a few around) are drawn. Its rows are one
 * line each, so they keep their set height instead of being measured.
 */
function StayHistory({ stays }: { stays: readonly StayHistoryRow[] }) {
  const { scroller, items, padTop, padBottom } = useRowWindow(stays, STAY_ROW_HEIGHT);
  return (
    <div ref={scroller} className="max-h-[70vh] overflow-auto">
      <table className="w-full text-left text-sm">
        <thead className="sticky top-0 bg-white text-xs uppercase text-slate-500">
          <tr>
            <th className="p-2">Huésped</th>
            <th className="p-2">Check-in / Out</th>
            <th className="p-2">Origen / Importación</th>
            <th className="p-2">Asignación</th>
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100">
          <PadRow height={padTop} columns={4} />
          {items.map((v) => {
            const s = stays[v.index]!;
            return (
              <tr key={s.id} data-testid="stay-row" style={{ height: STAY_ROW_HEIGHT }}>
                <td className="p-2">{s.traveler_name}</td>
                <td className="p-2">
                  {s.check_in} → {s.check_out}
                </td>
                <td className="p-2">{s.source}</td>
                <td className="p-2">{s.apartment_id ? 'Auto-asignado' : 'Pendiente de unidad'}</td>
              </tr>
            );
          })}
          <PadRow height={padBottom} columns={4} />
        </tbody>
      </table>
      {stays.length === 0 && (
        <p className="py-8 text-center text-slate-500">No hay historial de estancias registrado.</p>
      )}
    </div>
  );
}

interface CardData {
  id: string;
  traveler: Traveler | null;
  stays: Stay[];
  recurrent: boolean;
}

export function TravelerDetail({ ports }: { ports: GuestPagePorts }) {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const [data, setData] = useState<CardData | null>(null);

  useEffect(() => {
    let live = true;
    const store = ports.getStore();
    Promise.all([
      store.getTravelerById(id),
      store.getStaysByTravelerId(id),
      store.getTravelers(),
      store.countBookingsByTraveler(),
    ])
      .then(([traveler, stays, all, bookings]) => {
        if (live)
          setData({ id, traveler, stays, recurrent: !!traveler && recurrenceOf(all, bookings)(traveler) });
      })
      .catch((err: unknown) => {
        console.error('Error loading traveler detail:', errorText(err));
        if (live) setData({ id, traveler: null, stays: [], recurrent: false });
      });
    return () => {
      live = false;
    };
  }, [id, ports]);

  if (data?.id !== id) return <Spinner />;
  const { traveler: t, stays, recurrent } = data;
  if (!t) {
    return (
      <div data-page="TravelerDetail" className="mx-auto max-w-md space-y-4 p-8 text-center">
        <p className="text-lg font-semibold text-slate-700">Viajero no encontrado</p>
        <button type="button" className={primaryButton} onClick={() => void navigate('/travelers')}>
          Volver a la lista
        </button>
      </div>
    );
  }
  const since = t.created_at ? formatUserDate(t.created_at) : '';

  return (
    <div data-page="TravelerDetail" className="mx-auto max-w-5xl space-y-4 p-4 md:p-6">
      <div className="flex items-center gap-3">
        <button
          type="button"
          className={secondaryButton}
          aria-label="Volver"
          onClick={() => void navigate('/travelers')}
        >
          <ArrowLeft className="h-4 w-4" aria-hidden />
        </button>
        <span className="rounded-full bg-slate-100 px-2 py-0.5 text-xs font-semibold uppercase text-slate-600">
          Ficha de Huésped
        </span>
        <span className="font-mono text-xs text-slate-500">ID: {t.id.slice(0, 8)}</span>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <h1 className="text-2xl font-bold text-slate-900">{fullName(t)}</h1>
        {recurrent && (
          <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">
            Huésped Recurrente
          </span>
        )}
      </div>
      <div className="grid gap-4 md:grid-cols-3">
        <section className={`${card} space-y-3`}>
          <span className="flex h-14 w-14 items-center justify-center rounded-full bg-indigo-100 text-lg font-bold text-indigo-700">
            {initials(t)}
          </span>
          <dl className="space-y-2 text-sm">
            <div>
              <dt className="text-xs uppercase text-slate-500">{t.tipo_documento || 'Documento'}</dt>
              <dd className="font-mono">{t.documento}</dd>
            </div>
            <div>
              <dt className="text-xs uppercase text-slate-500">Nacionalidad</dt>
              <dd>{t.nacionalidad || 'No especificada'}</dd>
            </div>
            <div>
              <dt className="text-xs uppercase text-slate-500">Fecha de Nacimiento</dt>
              <dd>{t.fecha_nacimiento || '---'}</dd>
            </div>
          </dl>
        </section>
        <section className={`${card} space-y-2 text-sm`}>
          <MessageButton traveler={t} label="Enviar Mensaje" />
          <div>{t.email || 'Sin correo electrónico'}</div>
          <div>{t.telefono || 'Sin teléfono'}</div>
        </section>
        <section className={`${card} text-sm`}>
          <h2 className="mb-1 font-bold text-slate-800">Estado de Registro</h2>
          <p>Huésped registrado en el sistema local desde {since}.</p>
        </section>
      </div>
      <section className={`${card} overflow-x-auto`}>
        <div className="mb-2 flex items-center justify-between">
          <h2 className="font-bold text-slate-800">Historial de Estancias</h2>
          <span className="text-xs text-slate-500">
            {recurrent ? 'Firma Multi-registro' : `${stays.length} Registros`}
          </span>
        </div>
        <table className="w-full text-left text-sm">
          <thead className="text-xs uppercase text-slate-500">
            <tr>
              <th className="p-2">Check-in / Out</th>
              <th className="p-2">Unidad</th>
              <th className="p-2">Fuente</th>
            </tr>
          </thead>
          <tbody className="divide-y divide-slate-100">
            {stays.map((s) => (
              <tr key={s.id} data-testid="card-stay-row">
                <td className="p-2">
                  {s.check_in} → {s.check_out}
                </td>
                <td className="p-2">{s.apartment_id ? 'Unidad Asignada' : 'Pendiente de asignar'}</td>
                <td className="p-2">{s.source}</td>
              </tr>
            ))}
          </tbody>
        </table>
        {stays.length === 0 && (
          <p className="py-6 text-center text-slate-500">
            Este huésped no tiene estancias registradas todavía.
          </p>
        )}
      </section>
    </div>
  );
}
