import { AlertTriangle, ChevronLeft, ChevronRight, Eye, EyeOff, RefreshCw } from 'lucide-react';
import {
  Component,
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { projectStore, type Apartment, type Property } from '../../pricing';
import { holdingBackground, notifyDataChanged, useDataRefresh } from '../../store';
import { dateFormatService } from '../date-format';
import { formatDayMonthYear, formatDayMonthYearRange } from '../display';
import { keptRead } from '../kept-reads';
import { travelersNamed, type NamedTraveler } from '../named-travelers';
import { BookingDetailDialog } from './BookingDetailDialog';
import {
  buildMonthGrid,
  buildYearDayMap,
  formatDayIndex,
  layoutMonthSegments,
  layoutWeekLanes,
  localDateString,
  mondayOf,
  parseDayIndex,
  type GridDay,
  type MonthSegment,
} from './layout';
import {
  barColor,
  barLabel,
  barTooltip,
  CONFLICT_COLOR,
  DEFAULT_COLOR,
  deriveRows,
  hasConflict,
  MONTHS_LONG,
  MONTHS_SHORT,
  nextArrivals,
  readableRows,
  shiftMonth,
  shownApartments,
  textColorOn,
  toLayoutInput,
  visibleRows,
  WEEKDAYS,
  displayName,
  type CalendarInput,
  type CalendarRow,
  type CalendarView,
} from './model';

// a bar is 24 px high, the smallest target a pointer is given
const LANE_PX = 28;
// the day numbers' row above a week's lanes, roughly
const DAY_HEAD_PX = 26;
const COLLAPSED_LANES = 3;
const REFRESH_ENTITIES = ['bookings', 'accounting', 'all'] as const;
const VIEW_NAMES: Record<CalendarView, string> = {
  weekly: 'Vista Semanal',
  monthly: 'Vista Mensual',
  yearly: 'Vista Anual',
};

const dayOfMonth = (day: number) => Number(formatDayIndex(day).slice(8));
const isWeekend = (column: number) => column >= 5;

/** The half-open range of days a view loads. */
function loadRange(view: CalendarView, ref: Date): [string, string] {
  if (view === 'weekly') {
    const monday = parseDayIndex(localDateString(mondayOf(ref)));
    return [formatDayIndex(monday), formatDayIndex(monday + 7)];
  }
  if (view === 'yearly') {
    const y = ref.getFullYear();
    return [`${String(y).padStart(4, '0')}-01-01`, `${String(y + 1).padStart(4, '0')}-01-01`];
  }
  const grid = buildMonthGrid(ref);
  return [formatDayIndex(grid.startDay), formatDayIndex(grid.endDayExclusive)];
}

interface BarProps {
  row: CalendarRow;
  lane: number;
  apartment: Apartment | undefined;
  travelers: ReadonlyMap<string, NamedTraveler>;
  style: CSSProperties;
  onOpen: (row: CalendarRow) => void;
}

function Bar({ row, lane, apartment, travelers, style, onOpen }: BarProps) {
  const color = barColor(row, apartment);
  const conflict = hasConflict(row);
  const look: CSSProperties = conflict
    ? {
        backgroundImage: `repeating-linear-gradient(45deg, ${color} 0 5px, ${CONFLICT_COLOR} 5px 10px)`,
        border: `1px solid ${CONFLICT_COLOR}`,
      }
    : { backgroundColor: color };
  return (
    <button
      type="button"
      data-testid="calendar-bar"
      data-booking-id={row.id}
      data-lane={lane}
      data-conflict={conflict ? 'true' : undefined}
      title={barTooltip(row, apartment, travelers)}
      onClick={() => onOpen(row)}
      className="mx-px my-[2px] flex min-w-0 items-center gap-1 overflow-hidden rounded px-1.5 text-left text-[11px] leading-none font-semibold whitespace-nowrap shadow-sm hover:brightness-95"
      style={{ ...look, ...style, color: textColorOn(color) }}
    >
      {conflict && <AlertTriangle className="h-3 w-3 shrink-0" aria-label="Conflicto" />}
      <span className="truncate">{barLabel(row, travelers)}</span>
    </button>
  );
}

interface ViewData {
  rows: CalendarRow[];
  apartments: Apartment[];
  properties: Property[];
  travelers: NamedTraveler[];
}

const EMPTY: ViewData = { rows: [], apartments: [], properties: [], travelers: [] };

function CalendarPage() {
  const { id: routeId } = useParams();
  const navigate = useNavigate();
  const [refDate, setRefDate] = useState(() => new Date());
  const [view, setView] = useState<CalendarView>('monthly');
  const [data, setData] = useState<ViewData>(EMPTY);
  const [propertyId, setPropertyId] = useState('all');
  const [showCovered, setShowCovered] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [detail, setDetail] = useState<CalendarRow | null>(null);
  const loads = useRef(0);

  useEffect(() => {
    try {
      void dateFormatService.initDateFormat(projectStore());
    } catch (err) {
      console.warn('Error loading date format:', err);
    }
  }, []);

  const load = useCallback(async () => {
    const seq = ++loads.current;
    try {
      const store = projectStore();
      if (!(await store.waitForReady(10, 100))) return;
      const [from, to] = loadRange(view, refDate);
      const hasDeleted = await store.hasColumn('bookings', 'deleted_at').catch(() => false);
      const [rows, properties, apartments] = await Promise.all([
        keptRead(store, 'calendar-range', ['bookings'], [from, to, propertyId, hasDeleted], () =>
          store.queryReservationsByRange(null, from, to, {
            ...(propertyId !== 'all' ? { propertyId } : {}),
            includeCancelled: true,
            excludeDeleted: hasDeleted,
          }),
        ),
        store.getProperties(),
        store.getAllApartments(),
      ]);
      if (seq !== loads.current) return;
      const list = rows as unknown as CalendarRow[];
      const travelers = await travelersNamed(
        store,
        list.map((r) => r.traveler_id),
      );
      if (seq !== loads.current) return;
      setData({ rows: list, apartments, properties, travelers });
      // an open dialog shows the reloaded row
      setDetail((shown) => (shown && list.find((r) => r.id === shown.id)) || shown);
      if (routeId) {
        const found =
          (await store.getBooking(routeId)) ??
          list.find((r) => r.id === routeId || r.linked_event_id === routeId) ??
          null;
        if (found && seq === loads.current) setDetail(found);
      }
    } catch (err) {
      console.error('Error cargando calendario:', err);
    }
  }, [view, refDate, propertyId, routeId]);

  useEffect(() => {
    // the month's bars first, the background work after them
    void Promise.resolve().then(() => holdingBackground(load));
  }, [load]);
  useDataRefresh(
    useCallback(() => void load(), [load]),
    REFRESH_ENTITIES,
  );

  const today = localDateString(new Date());
  const apartmentsById = useMemo(() => new Map(data.apartments.map((a) => [a.id, a])), [data.apartments]);
  const travelers = useMemo(() => new Map(data.travelers.map((t) => [t.id, t])), [data.travelers]);
  const derived = useMemo(() => deriveRows(readableRows(data.rows)), [data.rows]);
  const visible = useMemo(
    () => visibleRows(derived, showCovered, propertyId),
    [derived, showCovered, propertyId],
  );
  const inputs = useMemo(() => visible.map(toLayoutInput), [visible]);
  const apartments = useMemo(
    () => shownApartments(data.apartments, propertyId),
    [data.apartments, propertyId],
  );
  const arrivals = useMemo(() => nextArrivals(derived.real, today), [derived.real, today]);

  const openDetail = useCallback(async (row: CalendarRow) => {
    try {
      const store = projectStore();
      const found =
        (await store.getBooking(row.id)) ??
        (row.external_ref ? await store.getBookingByExternalRef(row.external_ref) : null);
      setDetail(found ?? row);
    } catch {
      setDetail(row);
    }
  }, []);

  const closeDetail = useCallback(() => {
    setDetail(null);
    // the event route would open it again on the next load
    if (routeId) navigate('/calendar', { replace: true });
  }, [routeId, navigate]);

  const move = (dir: -1 | 1) => {
    setRefDate((d) => {
      if (view === 'weekly')
        return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7 * dir, d.getHours());
      if (view === 'yearly') return shiftMonth(d, 12 * dir);
      return shiftMonth(d, dir);
    });
  };

  const toggleLanes = (aptId: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (!next.delete(aptId)) next.add(aptId);
      return next;
    });

  let period: string;
  if (view === 'yearly') period = String(refDate.getFullYear());
  else if (view === 'weekly') {
    const monday = parseDayIndex(localDateString(mondayOf(refDate)));
    period = `${formatDayMonthYear(formatDayIndex(monday))} — ${formatDayMonthYear(formatDayIndex(monday + 6))}`;
  } else {
    const name = MONTHS_LONG[refDate.getMonth()] ?? '';
    period = `${name.charAt(0).toUpperCase()}${name.slice(1)} ${refDate.getFullYear()}`;
  }

  return (
    <section data-page="Calendar" className="mx-auto max-w-[96rem] space-y-4">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <h1 className="text-2xl font-black text-slate-900">Calendario</h1>
          <p className="text-sm text-slate-500">
            <span className="font-semibold">{VIEW_NAMES[view]}</span> ·{' '}
            <span data-testid="calendar-period">{period}</span>
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <select
            aria-label="Propiedad"
            value={propertyId}
            onChange={(e) => setPropertyId(e.target.value)}
            className="rounded-lg border border-slate-200 bg-white px-2 py-1.5 text-sm"
          >
            <option value="all">Todas las Propiedades</option>
            {data.properties.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            aria-pressed={showCovered}
            onClick={() => setShowCovered((v) => !v)}
            className="flex items-center gap-1 rounded-lg bg-white px-3 py-1.5 text-sm font-bold text-slate-600 ring-1 ring-slate-200 hover:bg-slate-100"
          >
            {showCovered ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
            {showCovered ? 'Ocultar Cubiertos' : 'Ver Cubiertos'}
          </button>
          <div className="flex rounded-lg ring-1 ring-slate-200" role="group" aria-label="Vista">
            {(
              [
                ['weekly', 'Semana'],
                ['monthly', 'Mes'],
                ['yearly', 'Año'],
              ] as const
            ).map(([v, label]) => (
              <button
                key={v}
                type="button"
                aria-pressed={view === v}
                onClick={() => setView(v)}
                className={`px-3 py-1.5 text-sm font-bold first:rounded-l-lg last:rounded-r-lg ${
                  view === v ? 'bg-indigo-600 text-white' : 'bg-white text-slate-600 hover:bg-slate-100'
                }`}
              >
                {label}
              </button>
            ))}
          </div>
          <div className="flex gap-1">
            <button
              type="button"
              aria-label="Anterior"
              onClick={() => move(-1)}
              className="rounded-lg bg-white p-1.5 ring-1 ring-slate-200 hover:bg-slate-100"
            >
              <ChevronLeft className="h-5 w-5" />
            </button>
            <button
              type="button"
              aria-label="Siguiente"
              onClick={() => move(1)}
              className="rounded-lg bg-white p-1.5 ring-1 ring-slate-200 hover:bg-slate-100"
            >
              <ChevronRight className="h-5 w-5" />
            </button>
          </div>
        </div>
      </header>

      <div className="grid gap-4 2xl:grid-cols-[minmax(0,1fr)_18rem]">
        <div className="min-w-0 overflow-x-auto rounded-xl bg-white shadow-sm ring-1 ring-slate-200">
          {view === 'weekly' && (
            <WeekView
              refDate={refDate}
              today={today}
              apartments={apartments}
              inputs={inputs}
              travelers={travelers}
              expanded={expanded}
              onToggle={toggleLanes}
              onOpen={openDetail}
            />
          )}
          {view === 'monthly' && (
            <MonthView
              refDate={refDate}
              today={today}
              inputs={inputs}
              apartmentsById={apartmentsById}
              travelers={travelers}
              onOpen={openDetail}
            />
          )}
          {view === 'yearly' && (
            <YearView
              year={refDate.getFullYear()}
              rows={visible}
              apartmentsById={apartmentsById}
              today={today}
            />
          )}
        </div>

        <section
          className="rounded-xl bg-white p-4 shadow-sm ring-1 ring-slate-200"
          aria-label="Próximas Llegadas"
        >
          <h2 className="mb-3 text-sm font-black tracking-wide text-slate-700 uppercase">
            Próximas Llegadas
          </h2>
          {arrivals.length === 0 ? (
            <p className="text-sm text-slate-500">No hay llegadas previstas próximamente.</p>
          ) : (
            <ul className="space-y-2">
              {arrivals.map((row) => (
                <li key={row.id}>
                  <button
                    type="button"
                    data-testid="next-arrival"
                    onClick={() =>
                      navigate(
                        row.linked_event_id
                          ? `/calendar/event/${row.linked_event_id}`
                          : `/bookings/${row.id}`,
                      )
                    }
                    className="flex w-full items-start gap-2 rounded-lg p-2 text-left hover:bg-slate-50"
                  >
                    <span
                      className="mt-1 h-3 w-3 shrink-0 rounded-full"
                      style={{ backgroundColor: apartmentsById.get(row.apartment_id ?? '')?.color || '#ccc' }}
                    />
                    <span className="min-w-0">
                      <span className="block truncate text-sm font-bold text-slate-800">
                        {displayName(row, travelers)}
                      </span>
                      <span className="block text-xs text-slate-500">
                        {formatDayMonthYearRange(row.check_in, row.check_out)} · {row.guests || 1} PAX
                      </span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>

      {detail && (
        <BookingDetailDialog
          booking={detail}
          apartment={apartmentsById.get(detail.apartment_id ?? '')}
          traveler={detail.traveler_id ? travelers.get(detail.traveler_id) : undefined}
          onClose={closeDetail}
          onDeleted={async () => {
            closeDetail();
            await load();
            notifyDataChanged('all');
          }}
          onManage={(id) => navigate(`/bookings/${id}`)}
        />
      )}
    </section>
  );
}

function WeekdayHeader({ first }: { first?: ReactNode }) {
  return (
    <>
      {first}
      {WEEKDAYS.map((name, i) => (
        <div
          key={name}
          className={`py-2 text-center text-[11px] font-black tracking-wide ${isWeekend(i) ? 'text-rose-500' : 'text-slate-500'}`}
        >
          {name}
        </div>
      ))}
    </>
  );
}

interface WeekViewProps {
  refDate: Date;
  today: string;
  apartments: Apartment[];
  inputs: CalendarInput[];
  travelers: ReadonlyMap<string, NamedTraveler>;
  expanded: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onOpen: (row: CalendarRow) => void;
}

function WeekView({
  refDate,
  today,
  apartments,
  inputs,
  travelers,
  expanded,
  onToggle,
  onOpen,
}: WeekViewProps) {
  const monday = parseDayIndex(localDateString(mondayOf(refDate)));
  const days = Array.from({ length: 7 }, (_, i) => monday + i);
  // one layout per apartment, kept while the rows and the week stay (a lane toggle redraws only)
  const layouts = useMemo(() => {
    const byApartment = new Map<string, CalendarInput[]>();
    for (const item of inputs) {
      const key = item.apartmentId ?? '';
      let list = byApartment.get(key);
      if (!list) byApartment.set(key, (list = []));
      list.push(item);
    }
    return new Map(
      apartments.map((apt) => {
        const bars = layoutWeekLanes(byApartment.get(apt.id) ?? [], {
          viewStartDay: monday,
          viewEndDayInclusive: monday + 6,
          includeCancelled: false,
        });
        return [apt.id, bars] as const;
      }),
    );
  }, [inputs, apartments, monday]);
  const cols = { gridTemplateColumns: '220px repeat(7, minmax(4.5rem, 1fr))' };
  if (days.length === 0) return <p className="p-6 text-sm text-slate-500">No hay días para mostrar.</p>;
  return (
    <div className="min-w-[44rem]" data-testid="week-view">
      <div className="grid border-b border-slate-200" style={cols}>
        <WeekdayHeader
          first={<div className="px-3 py-2 text-[11px] font-black text-slate-500">Semana</div>}
        />
        <div />
        {days.map((d, i) => {
          const isToday = formatDayIndex(d) === today;
          return (
            <div
              key={d}
              title={formatDayIndex(d)}
              className={`pb-2 text-center text-sm font-bold ${isWeekend(i) ? 'text-rose-500' : 'text-slate-700'}`}
            >
              <span className={isToday ? 'rounded-full bg-indigo-600 px-2 py-0.5 text-white' : ''}>
                {dayOfMonth(d)}
              </span>
            </div>
          );
        })}
      </div>
      {apartments.map((apt) => {
        const bars = layouts.get(apt.id) ?? [];
        const lanes = bars.reduce((n, b) => Math.max(n, b.laneIndex + 1), 0);
        const open = expanded.has(apt.id);
        const drawn = open ? lanes : Math.min(lanes, COLLAPSED_LANES);
        const rows = Math.max(1, drawn);
        return (
          <div
            key={apt.id}
            data-testid="week-apartment"
            data-apartment-id={apt.id}
            className="grid border-b border-slate-100"
            style={{ ...cols, gridTemplateRows: `repeat(${rows}, minmax(${LANE_PX}px, auto))` }}
          >
            <div
              className="flex items-center gap-2 overflow-hidden border-r border-slate-100 px-3 py-1"
              style={{ gridColumn: 1, gridRow: `1 / span ${rows}` }}
            >
              <span
                className="h-3 w-3 shrink-0 rounded-full"
                style={{ backgroundColor: apt.color || DEFAULT_COLOR }}
              />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-bold text-slate-800">{apt.name}</span>
                <span className="block text-[11px] text-slate-500">
                  {lanes ? `${lanes} lanes` : 'Sin reservas'}
                </span>
              </span>
              {lanes > COLLAPSED_LANES && (
                <button
                  type="button"
                  title={open ? 'Colapsar lanes' : 'Expandir lanes'}
                  onClick={() => onToggle(apt.id)}
                  className="shrink-0 rounded bg-slate-100 px-1.5 py-0.5 text-[11px] font-bold text-slate-600 hover:bg-slate-200"
                >
                  {open ? 'Ocultar' : `+${lanes - COLLAPSED_LANES} más`}
                </button>
              )}
            </div>
            {days.map((d, i) => (
              <div
                key={d}
                aria-hidden="true"
                className={isWeekend(i) ? 'bg-slate-50' : formatDayIndex(d) === today ? 'bg-indigo-50' : ''}
                style={{ gridColumn: i + 2, gridRow: `1 / span ${rows}` }}
              />
            ))}
            {bars
              .filter((b) => b.laneIndex < drawn)
              .map((b) => (
                <Bar
                  key={b.id}
                  row={b.booking}
                  lane={b.laneIndex}
                  apartment={apt}
                  travelers={travelers}
                  onOpen={onOpen}
                  style={{
                    gridColumn: `${Math.max(b.renderStartDay, monday) - monday + 2} / ${Math.min(b.renderEndDayInclusive, monday + 6) - monday + 3}`,
                    gridRow: b.laneIndex + 1,
                    alignSelf: 'center',
                    height: LANE_PX - 4,
                  }}
                />
              ))}
          </div>
        );
      })}
    </div>
  );
}

interface MonthViewProps {
  refDate: Date;
  today: string;
  inputs: CalendarInput[];
  apartmentsById: ReadonlyMap<string, Apartment>;
  travelers: ReadonlyMap<string, NamedTraveler>;
  onOpen: (row: CalendarRow) => void;
}

/**
 * How far down the month view, in pixels from its top, bars are drawn. A busy month is
 * thousands of pixels and bars tall: the part the window shows is drawn with the page, the
 * rest a window's height or two per frame after it (so every bar is soon there for the
 * keyboard and screen readers), and at once down to wherever the user scrolls.
 */
// the view starts below the page's header: a window's height from its top covers what shows
const screen = () => (typeof window === 'undefined' ? 800 : window.innerHeight || 800);

function useDrawnDepth(view: RefObject<HTMLElement | null>, height: number, month: unknown): number {
  const [state, setState] = useState(() => ({ month, depth: screen() }));
  // a new month starts from its top again
  const depth = state.month === month ? state.depth : screen();
  const deepen = useCallback(
    (to: number) =>
      setState((s) => {
        const from = s.month === month ? s.depth : screen();
        return to > from ? { month, depth: to } : s.month === month ? s : { month, depth: from };
      }),
    [month],
  );
  useEffect(() => {
    if (depth >= height) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => deepen(depth + screen() * 2), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [depth, height, deepen]);
  useEffect(() => {
    if (depth >= height) return;
    const onScroll = () => {
      const top = view.current?.getBoundingClientRect().top;
      if (top !== undefined) deepen(screen() * 2 - top);
    };
    window.addEventListener('scroll', onScroll, { capture: true, passive: true });
    return () => window.removeEventListener('scroll', onScroll, { capture: true });
  }, [depth, height, deepen, view]);
  return depth;
}

// the weekday names' row above the weeks, roughly
const WEEKDAY_HEAD_PX = 34;

/** Each week of the month with its segments, its lanes and where its first lane starts. */
function monthRows<S extends { laneIndex: number }>(
  weeks: readonly (readonly GridDay[])[],
  byWeek: ReadonlyMap<number, S[]>,
) {
  const rows = [];
  let top = WEEKDAY_HEAD_PX;
  for (const week of weeks) {
    const start = week[0]?.dayIndex ?? 0;
    const segs = byWeek.get(start) ?? [];
    const lanes = Math.max(
      1,
      segs.reduce((n, s) => Math.max(n, s.laneIndex + 1), 0),
    );
    const laneTop = top + DAY_HEAD_PX;
    top = laneTop + lanes * LANE_PX;
    rows.push({ week, start, segs, lanes, laneTop });
  }
  return rows;
}

function MonthView({ refDate, today, inputs, apartmentsById, travelers, onOpen }: MonthViewProps) {
  const grid = useMemo(() => buildMonthGrid(refDate), [refDate]);
  const segments = useMemo(
    () =>
      layoutMonthSegments(inputs, {
        visibleRangeInclusive: grid.rangeInclusive,
        weekStarts: grid.weekStarts,
        includeCancelled: false,
      }),
    [inputs, grid],
  );
  const byWeek = useMemo(() => {
    const map = new Map<number, typeof segments>();
    for (const s of segments) {
      let list = map.get(s.weekStart);
      if (!list) map.set(s.weekStart, (list = []));
      list.push(s);
    }
    return map;
  }, [segments]);
  const weeks = useMemo(() => monthRows(grid.weeks, byWeek), [grid, byWeek]);
  const height = weeks.reduce((h, w) => Math.max(h, w.laneTop + w.lanes * LANE_PX), 0);
  const view = useRef<HTMLDivElement>(null);
  const depth = useDrawnDepth(view, height, grid.startDay);
  if (grid.days.length === 0) return <p className="p-6 text-sm text-slate-500">No hay días para mostrar.</p>;
  return (
    <div
      ref={view}
      className="min-w-[22rem]"
      data-testid="month-view"
      data-drawn={depth >= height ? 'all' : 'part'}
    >
      <div className="grid grid-cols-7 border-b border-slate-200">
        <WeekdayHeader />
      </div>
      {weeks.map(({ week, start, segs, lanes, laneTop }) => (
        <MonthWeek
          key={start}
          week={week}
          start={start}
          segs={segs}
          lanes={lanes}
          drawn={drawnCount(segs, laneTop, lanes, depth)}
          today={today}
          apartmentsById={apartmentsById}
          travelers={travelers}
          onOpen={onOpen}
        />
      ))}
    </div>
  );
}

/** How many of a week's segments (in lane order) lie above the drawn depth. */
function drawnCount(segs: readonly { laneIndex: number }[], laneTop: number, lanes: number, depth: number) {
  if (depth >= laneTop + lanes * LANE_PX) return segs.length;
  let n = 0;
  while (n < segs.length && laneTop + (segs[n]?.laneIndex ?? 0) * LANE_PX < depth) n++;
  return n;
}

interface MonthWeekProps {
  week: readonly GridDay[];
  start: number;
  segs: readonly MonthSegment<CalendarInput>[];
  lanes: number;
  /** The first `drawn` segments are drawn (the lanes below wait their turn). */
  drawn: number;
  today: string;
  apartmentsById: ReadonlyMap<string, Apartment>;
  travelers: ReadonlyMap<string, NamedTraveler>;
  onOpen: (row: CalendarRow) => void;
}

// a week is drawn again only when its own segments or their drawn part change
const MonthWeek = memo(function MonthWeek({
  week,
  start,
  segs,
  lanes,
  drawn,
  today,
  apartmentsById,
  travelers,
  onOpen,
}: MonthWeekProps) {
  return (
    <div
      data-testid="month-week"
      className="grid grid-cols-7 border-b border-slate-100 pb-1"
      style={{
        gridTemplateRows: `auto repeat(${lanes}, ${LANE_PX}px)`,
        // a busy week is thousands of pixels tall: the weeks out of sight are laid out
        // and painted only when scrolled to
        contentVisibility: 'auto',
        containIntrinsicSize: `auto ${DAY_HEAD_PX + lanes * LANE_PX}px`,
      }}
    >
      {week.map((day, i) => (
        <div
          key={`bg-${day.dayIndex}`}
          aria-hidden="true"
          className={`border-r border-slate-100 last:border-r-0 ${day.inMonth ? (isWeekend(i) ? 'bg-slate-50/60' : '') : 'bg-slate-100'}`}
          style={{ gridColumn: i + 1, gridRow: '1 / -1' }}
        />
      ))}
      {week.map((day, i) => {
        const isToday = day.dateStr === today;
        return (
          <div
            key={day.dayIndex}
            title={day.dateStr}
            data-testid="month-day"
            data-day={day.dateStr}
            className={`px-1.5 pt-1 pb-0.5 text-xs font-bold ${day.inMonth ? (isWeekend(i) ? 'text-rose-500' : 'text-slate-700') : 'text-slate-400'}`}
            style={{ gridColumn: i + 1, gridRow: 1 }}
          >
            <span className={isToday ? 'rounded-full bg-indigo-600 px-1.5 py-0.5 text-white' : ''}>
              {Number(day.dateStr.slice(8))}
            </span>
            {day.dateStr.endsWith('-01') && (
              <span className="ml-1 font-semibold text-slate-400">
                {MONTHS_SHORT[Number(day.dateStr.slice(5, 7)) - 1]}
              </span>
            )}
          </div>
        );
      })}
      {segs.slice(0, drawn).map((s) => (
        <Bar
          key={s.key}
          row={s.reservation.booking}
          lane={s.laneIndex}
          apartment={apartmentsById.get(s.reservation.apartmentId ?? '')}
          travelers={travelers}
          onOpen={onOpen}
          style={{
            gridColumn: `${s.segStartDay - start + 1} / ${s.segEndDayInclusive - start + 2}`,
            gridRow: s.laneIndex + 2,
            height: LANE_PX - 4,
          }}
        />
      ))}
    </div>
  );
});

interface YearViewProps {
  year: number;
  rows: CalendarRow[];
  apartmentsById: ReadonlyMap<string, Apartment>;
  today: string;
}

function YearView({ year, rows, apartmentsById, today }: YearViewProps) {
  const dayMap = useMemo(() => buildYearDayMap(rows, year), [rows, year]);
  const colorOf = (day: string): string | undefined => {
    const list = dayMap.get(day);
    if (!list?.length) return undefined;
    if (list.some(hasConflict)) return '#f87171';
    return apartmentsById.get(list[0]?.apartment_id ?? '')?.color || DEFAULT_COLOR;
  };
  const y = String(year).padStart(4, '0');
  return (
    <div
      className="grid grid-cols-1 gap-4 p-4 sm:grid-cols-2 lg:grid-cols-3 2xl:grid-cols-4"
      data-testid="year-view"
    >
      {MONTHS_SHORT.map((short, m) => {
        const first = parseDayIndex(`${y}-${String(m + 1).padStart(2, '0')}-01`);
        const count = new Date(Date.UTC(year, m + 1, 0)).getUTCDate();
        const lead = (new Date(first * 86_400_000).getUTCDay() + 6) % 7;
        return (
          <div key={short} className="rounded-lg ring-1 ring-slate-100">
            <h3 className="px-2 pt-2 text-sm font-black text-slate-700 capitalize">{short}</h3>
            <div className="grid grid-cols-7 gap-0.5 p-2 text-center text-[10px]">
              {WEEKDAYS.map((w) => (
                <span key={w} className="font-bold text-slate-400">
                  {w.charAt(0)}
                </span>
              ))}
              {Array.from({ length: lead }, (_, i) => (
                <span key={`lead-${i}`} />
              ))}
              {Array.from({ length: count }, (_, i) => {
                const day = formatDayIndex(first + i);
                const color = colorOf(day);
                return (
                  <span
                    key={day}
                    data-testid="year-day"
                    data-day={day}
                    data-color={color}
                    title={day}
                    className={`rounded py-0.5 ${day === today ? 'font-black ring-2 ring-indigo-600' : ''}`}
                    style={color ? { backgroundColor: color, color: textColorOn(color) } : undefined}
                  >
                    {i + 1}
                  </span>
                );
              })}
            </div>
          </div>
        );
      })}
    </div>
  );
}

interface BoundaryState {
  error: Error | null;
}

/** Keeps a drawing failure inside the page, with a way to reload. */
class CalendarBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  override state: BoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown): void {
    console.error('Calendar Crash:', error);
  }

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <section data-page="Calendar" className="mx-auto max-w-xl p-8 text-center" role="alert">
        <AlertTriangle className="mx-auto mb-3 h-10 w-10 text-rose-500" aria-hidden="true" />
        <h1 className="text-xl font-black text-slate-900">Calendario no disponible</h1>
        <p className="mt-2 text-sm text-slate-600">
          {'Se ha producido un error al renderizar la vista del calendario. '}
          {error.message}
        </p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="mt-4 inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white"
        >
          <RefreshCw className="h-4 w-4" aria-hidden="true" /> Reintentar
        </button>
      </section>
    );
  }
}

/** The bookings of the open project by week, month or year. */
export function Calendar() {
  return (
    <CalendarBoundary>
      <CalendarPage />
    </CalendarBoundary>
  );
}
