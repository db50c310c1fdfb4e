import { Lock, MessageSquare, Pencil, Trash2 } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { isBlockOrProvisional } from '../../store';
import { formatDayMonthYear, getBookingDisplayName } from '../display';
import { getStayPhase, type ListContext, type ListedBooking, type StayPhase } from './list';

export interface BookingListProps {
  /** How many records the list holds; only those in view are read. */
  total: number;
  /** The record at that place, when it has been read. */
  rowAt: (index: number) => ListedBooking | undefined;
  /** The places in view (and a few around) changed: [first, last). */
  onRange: (first: number, last: number) => void;
  ctx: ListContext;
  propertyNames: ReadonlyMap<string, string>;
  /** The day in Madrid, for the phase column. */
  madridToday: string;
  emptyText: string;
  onEdit: (b: ListedBooking) => void;
  onMessage: (b: ListedBooking) => void;
  onDelete: (b: ListedBooking) => void;
}

const PHASES: Record<StayPhase, string> = {
  upcoming: 'Por Venir',
  staying: 'En Estancia',
  past: 'Pasada',
};

function statusLabel(status: string | null | undefined): string {
  if (status === 'confirmed') return 'Confirmada';
  if (status === 'blocked') return 'Bloqueo';
  if (status === 'cancelled') return 'Cancelada';
  return 'Pendiente';
}

function amountLabel(b: ListedBooking): string {
  if (b.event_kind === 'BLOCK') return 'Bloqueo OTA';
  if (isBlockOrProvisional(b) || b.status === 'blocked') return 'Bloqueo';
  return `${Number(b.total_price ?? 0)}€`;
}

// The columns follow the list's own width, not the window's (the sidebar takes its share):
// a narrow list shows each booking as a card, a middle one folds dates and status onto two
// lines so the unit and the guest keep room, a wide one spreads them out.
const GRID =
  '@2xl:grid @2xl:grid-cols-[minmax(0,1fr)_minmax(0,1.3fr)_5.5rem_6.5rem_4.75rem_5.75rem_5.5rem] @2xl:items-center @2xl:gap-2 ' +
  '@4xl:grid-cols-[minmax(0,1fr)_minmax(0,1.2fr)_6rem_11.75rem_5rem_6.5rem_6.5rem] @4xl:gap-3';
const OVERSCAN = 8;
const ACTION = 'inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs font-bold @2xl:px-1.5 @4xl:px-2';

/**
 * The rows in a scrolled box of its own, only those in sight (and a few around) in the page:
 * every row has the same height, so the box's scroll position says which they are.
 */
export function BookingList(props: BookingListProps) {
  const { total, rowAt, onRange, emptyText } = props;
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [rowHeight, setRowHeight] = useState(0);
  const [viewport, setViewport] = useState(600);

  const hasRows = total > 0;
  const firstShown = hasRows && rowAt(0) !== undefined;
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => {
      const first = el.querySelector<HTMLElement>('[data-testid="booking-row"]');
      if (first && first.offsetHeight > 0) setRowHeight(first.offsetHeight);
      setViewport(el.clientHeight || 600);
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [hasRows, firstShown]);

  const height = rowHeight || 80;
  // a shorter list than the one scrolled through: the box is clamped without telling
  const top = Math.min(scrollTop, Math.max(0, total * height - viewport));
  const first = Math.max(0, Math.floor(top / height) - OVERSCAN);
  const last = Math.min(total, Math.ceil((top + viewport) / height) + OVERSCAN);
  useEffect(() => {
    if (last > first) onRange(first, last);
  }, [first, last, onRange]);

  if (total === 0)
    return (
      <p className="rounded-2xl border border-dashed border-slate-300 bg-white p-10 text-center text-sm text-slate-500">
        {emptyText}
      </p>
    );

  const places: number[] = [];
  for (let i = first; i < last; i++) places.push(i);

  return (
    <div className="@container overflow-hidden rounded-2xl border border-slate-200 bg-white shadow-sm">
      <div
        data-testid="booking-list-header"
        className={`hidden border-b border-slate-200 bg-slate-50 px-4 py-2 text-[11px] font-bold uppercase leading-tight tracking-wide text-slate-500 [&>span]:min-w-0 [&>span]:break-words ${GRID}`}
        aria-hidden="true"
      >
        <span>Unidad / Propiedad</span>
        <span>Huésped</span>
        <span>Origen</span>
        <span>Fechas</span>
        <span>Importe</span>
        <span>Estado</span>
        <span className="@2xl:text-right">Acciones</span>
      </div>
      <div
        ref={box}
        role="list"
        aria-label="Reservas"
        data-total={total}
        className="max-h-[70vh] overflow-y-auto"
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      >
        <div style={{ height: first * height }} aria-hidden="true" />
        {places.map((i) => {
          const b = rowAt(i);
          // a place still being read keeps its height
          return b ? (
            <Row key={b.id} {...props} booking={b} />
          ) : (
            <div
              key={`place-${i}`}
              style={{ height }}
              className="border-b border-slate-100"
              aria-hidden="true"
            />
          );
        })}
        <div style={{ height: (total - last) * height }} aria-hidden="true" />
      </div>
    </div>
  );
}

function Cell({
  label,
  children,
  className = '',
  wraps = false,
}: {
  label: string;
  children: ReactNode;
  className?: string;
  /** Content that must be read whole wraps instead of ending in an ellipsis. */
  wraps?: boolean;
}) {
  return (
    <div className={`flex min-w-0 items-baseline gap-2 @2xl:block ${className}`}>
      <span className="w-20 shrink-0 text-[11px] font-bold uppercase text-slate-400 @2xl:hidden">
        {label}
      </span>
      <div className={wraps ? 'min-w-0 break-words' : 'min-w-0 truncate'}>{children}</div>
    </div>
  );
}

function Row({
  booking: b,
  ctx,
  propertyNames,
  madridToday,
  onEdit,
  onMessage,
  onDelete,
}: BookingListProps & { booking: ListedBooking }) {
  const apartment = b.apartment_id ? ctx.apartments.get(b.apartment_id) : undefined;
  const traveler = b.traveler_id ? ctx.travelers.get(b.traveler_id) : undefined;
  const property = b.property_id ? propertyNames.get(b.property_id) : undefined;
  const guest = b.event_kind === 'BLOCK' ? 'Bloqueo OTA' : getBookingDisplayName(b, traveler);
  const phase = PHASES[getStayPhase(b.check_in, b.check_out, madridToday)];
  const source = b.source ?? '';
  return (
    <div
      role="listitem"
      data-testid="booking-row"
      data-id={b.id}
      className={`h-[228px] space-y-1 overflow-hidden border-b border-slate-100 px-4 py-3 text-sm @2xl:h-[68px] @2xl:space-y-0 @2xl:py-2 ${GRID}`}
    >
      <Cell label="Unidad">
        <p className="truncate font-bold text-slate-800" title={apartment?.name ?? 'N/A'}>
          {apartment?.name ?? 'N/A'}
        </p>
        <p className="truncate text-xs text-slate-500" title={property ?? 'N/A'}>
          {property ?? 'N/A'}
        </p>
      </Cell>
      <Cell label="Huésped">
        <span className="font-semibold text-slate-700" title={guest} data-testid="booking-guest">
          {guest}
        </span>
      </Cell>
      <Cell label="Origen">
        <span
          className={`inline-block max-w-full truncate rounded-full px-2 py-0.5 text-[11px] font-bold ${
            source === 'WEBSITE_IMPORT' ? 'bg-amber-100 text-amber-800' : 'bg-slate-100 text-slate-600'
          }`}
          title={source}
        >
          {source}
        </span>
      </Cell>
      {/* the conflict flag is never cut off behind an ellipsis */}
      <Cell label="Fechas" wraps>
        <span className="text-slate-700 @2xl:text-[13px]">
          <span className="@2xl:block @4xl:inline">{formatDayMonthYear(b.check_in)}</span>{' '}
          <span className="@2xl:block @4xl:inline">al {formatDayMonthYear(b.check_out)}</span>
        </span>
        {b.conflict_detected ? <span className="ml-1 text-xs font-black text-red-600">CONFLICTO</span> : null}
      </Cell>
      <Cell label="Importe">
        <span className="font-bold text-slate-800">{amountLabel(b)}</span>
      </Cell>
      <Cell label="Estado">
        <span className="text-xs text-slate-500 @2xl:block">{phase}</span>{' '}
        <span className="text-xs font-bold text-slate-700 @2xl:block">{statusLabel(b.status)}</span>
      </Cell>
      {/* wide screens show the actions as icons; the names stay for tooltips and readers */}
      <div className="flex flex-wrap items-center gap-1 pt-1 @2xl:flex-nowrap @2xl:justify-end @2xl:gap-0.5 @2xl:pt-0 @4xl:gap-1">
        <button
          type="button"
          title="Editar"
          onClick={() => onEdit(b)}
          className={`${ACTION} text-indigo-700 hover:bg-indigo-50`}
        >
          <Pencil size={14} aria-hidden="true" />
          <span className="@2xl:sr-only">Editar</span>
        </button>
        <button
          type="button"
          title="Enviar Mensaje"
          onClick={() => onMessage(b)}
          className={`${ACTION} text-slate-600 hover:bg-slate-100`}
        >
          <MessageSquare size={14} aria-hidden="true" />
          <span className="@2xl:sr-only">Enviar Mensaje</span>
        </button>
        {b.external_ref ? (
          <span title="Sólo Lectura (OTA)" className={`${ACTION} text-slate-400`}>
            <Lock size={14} aria-hidden="true" />
            <span className="@2xl:sr-only">Sólo Lectura (OTA)</span>
          </span>
        ) : (
          <button
            type="button"
            title="Eliminar"
            onClick={() => onDelete(b)}
            className={`${ACTION} text-red-600 hover:bg-red-50`}
          >
            <Trash2 size={14} aria-hidden="true" />
            <span className="@2xl:sr-only">Eliminar</span>
          </button>
        )}
      </div>
    </div>
  );
}
