import { Bug, FileUp, Plus, X } from 'lucide-react';
import { toast } from 'sonner';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router-dom';
import { checkinService } from '../../guests';
import { alertAsync, confirmAsync } from '../../host';
import { projectStore, type Apartment, type Property } from '../../pricing';
import { holdingBackground, nextTask, notifyDataChanged, useDataRefresh } from '../../store';
import type { Booking } from '../booking';
import { keptRead } from '../kept-reads';
import { DirectPaymentsTab } from '../intake/DirectPaymentsTab';
import { PulseCompletionDialog, type PulseValues } from '../intake/PulseCompletionDialog';
import { bookingRequestImporter } from '../intake/request-importer';
import { BookingForm } from './BookingForm';
import { BookingList } from './BookingList';
import { DiagnosticPanel } from './DiagnosticPanel';
import {
  bookingFormFrom,
  buildBookingRecord,
  editPatch,
  extraPaymentLine,
  isBlockForm,
  needsOneNightAdjust,
  newBookingForm,
  type BookingFormValues,
} from './form';
import {
  DEFAULT_SORT,
  INITIAL_FILTERS,
  SORT_OPTIONS,
  isSortKey,
  listContext,
  localDay,
  madridDay,
  parseFilterPreset,
  type ListFilters,
  type ListTraveler,
  type ListedBooking,
  type PhaseFilter,
  type SortKey,
  type TodayView,
} from './list';
import {
  ListClosedError,
  findListed,
  readListSummary,
  readListWindow,
  readUndecided,
  searches,
  startsWithoutList,
  verdictsFor,
  type ListQuery,
  type ListSummary,
  type ListWindow,
} from './list-sql';
import { bookingsProject } from './ports';

const SORT_KEY = 'bookings_sort_by';
const EMPTY: ListSummary = { records: 0, internalCount: 0, accountingCount: 0, sources: [] };
// The list is read in windows of this many records, each kept while its tables are unchanged.
const CHUNK = 50;
const LIST_TABLES = ['bookings', 'accounting_movements', 'travelers', 'apartments'];
const collator = new Intl.Collator('es');
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function storedSort(): SortKey {
  try {
    const v = localStorage.getItem(SORT_KEY);
    return isSortKey(v) ? v : DEFAULT_SORT;
  } catch {
    return DEFAULT_SORT;
  }
}

const listReadFailed = (err: unknown) => {
  if (!(err instanceof ListClosedError)) console.error('[Bookings] list read failed', err);
};
const message = (err: unknown) => (err instanceof Error ? err.message : String(err));
const uuid = () => crypto.randomUUID();

const TODAY_LABELS: Record<TodayView, [string, string]> = {
  arrivals_today: ['Llegadas Hoy', 'Llegadas'],
  active_today: ['Activas', 'Activas'],
  departures_today: ['Salidas Hoy', 'Salidas'],
};
const PHASE_BUTTONS: [PhaseFilter, string][] = [
  ['ALL', 'Todas'],
  ['upcoming', 'Por Venir'],
  ['staying', 'En Estancia'],
  ['past', 'Pasadas'],
];
const STATUS_FILTERS: [string, string][] = [
  ['confirmed', 'Confirmada'],
  ['pending', 'Pendiente'],
  ['cancelled', 'Cancelada'],
];

interface OpenForm {
  values: BookingFormValues;
  /** The id a save updates; none for a new booking. */
  editingId: string | null;
  /** The stored row an edit is compared with (the record the form was filled from without one). */
  original: Booking | null;
}

const pill = (on: boolean) =>
  `rounded-lg px-3 py-1.5 text-xs font-bold transition ${
    on ? 'bg-indigo-600 text-white shadow-sm' : 'bg-white text-slate-600 hover:bg-slate-100'
  }`;
const select =
  'rounded-lg border border-slate-300 bg-white px-2 py-1.5 text-xs font-semibold text-slate-700 focus:border-indigo-500 focus:outline-none';

/** All bookings of the open project: the list with its filters and the booking form. */
export function Bookings() {
  const { id: routeId } = useParams<{ id: string }>();
  const location = useLocation();
  const navigate = useNavigate();

  const [summary, setSummary] = useState<ListSummary>(EMPTY);
  // the windows read of the current list, by chunk; `generation` names the list they belong to
  const [chunks, setChunks] = useState<{
    generation: number;
    total: number;
    windows: Map<number, ListWindow>;
  }>({
    generation: 0,
    total: 0,
    windows: new Map(),
  });
  const generation = useRef(0);
  const pending = useRef(new Set<string>());
  const travelersRead = useRef(false);
  // what the list's windows are read with: the summary and apartments of the last load
  const listed = useRef<{ summary: ListSummary; apartments: readonly Apartment[] } | null>(null);
  const [properties, setProperties] = useState<Property[]>([]);
  const [travelers, setTravelers] = useState<ListTraveler[]>([]);
  const [allApartments, setAllApartments] = useState<Apartment[]>([]);
  const [formApartments, setFormApartments] = useState<Apartment[]>([]);
  const [sortKey, setSortKey] = useState<SortKey>(storedSort);
  const [filters, setFilters] = useState<ListFilters>(() => {
    const preset = parseFilterPreset(new URLSearchParams(location.search).get('filter'));
    return preset ? { ...INITIAL_FILTERS, mode: 'TODAY', todayView: preset } : INITIAL_FILTERS;
  });
  const [form, setForm] = useState<OpenForm | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [debugOpen, setDebugOpen] = useState(false);
  const [tab, setTab] = useState<'list' | 'payments'>('list');
  const [pulseOpen, setPulseOpen] = useState(false);
  const importInput = useRef<HTMLInputElement>(null);

  const days = { local: localDay(), madrid: madridDay() };
  const query = useMemo<ListQuery>(
    () => ({ filters, sort: sortKey, days }),
    // the days change only with the date, read again on every render
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [filters, sortKey, days.local, days.madrid],
  );
  const queryRef = useRef(query);
  useLayoutEffect(() => {
    queryRef.current = query;
  }, [query]);
  const [dataVersion, setDataVersion] = useState(0);

  /** One window of the current list, kept while its tables and the query are unchanged. */
  const readChunk = useCallback(
    (q: ListQuery, index: number, sum: ListSummary, apartments: readonly Apartment[]) => {
      const store = projectStore();
      // without a search only the verdicts on blocks are needed
      const forSearch = searches(q.filters.search);
      const undecided = keptRead(
        store,
        forSearch ? 'bookings-undecided' : 'bookings-blocks',
        LIST_TABLES,
        [],
        () => readUndecided(store, forSearch),
      );
      return keptRead(
        store,
        `bookings-window-${index}`,
        LIST_TABLES,
        [q, apartments.map((a) => [a.id, a.name])],
        async () =>
          readListWindow(
            store,
            q,
            verdictsFor(await undecided, q.filters.search),
            { apartments, summary: sum, collator },
            index * CHUNK,
            CHUNK,
          ),
      );
    },
    [],
  );

  const loadList = useCallback(async () => {
    try {
      const store = projectStore();
      const [sum, props, apts] = await Promise.all([
        // the list's start is read without building it when its query allows
        keptRead(store, 'bookings-summary', ['bookings', 'accounting_movements'], [], () =>
          readListSummary(store, startsWithoutList(store, queryRef.current)),
        ),
        store.getProperties(),
        store.getAllApartments(),
      ]);
      console.log(
        `[Bookings] Merged Source: ${sum.internalCount} internal + ${sum.accountingCount} accounting. Final: ${sum.records} bookings.`,
      );
      // from here a new query reads its own first window (with this summary's channels)
      listed.current = { summary: sum, apartments: apts };
      const gen = ++generation.current;
      pending.current.clear();
      const first = await readChunk(queryRef.current, 0, sum, apts);
      setSummary(sum);
      setProperties(props);
      setAllApartments(apts);
      if (gen === generation.current)
        setChunks({ generation: gen, total: first.total, windows: new Map([[0, first]]) });
      setDataVersion((v) => v + 1);
      // the form's travellers, again once read for it
      if (travelersRead.current) {
        await nextTask();
        setTravelers(await keptRead(store, 'travelers', ['travelers'], [], () => store.getTravelers()));
      }
    } catch (err) {
      if (!(err instanceof ListClosedError)) console.error('[Bookings] load failed', err);
    }
  }, [readChunk]);
  // the page's first rows first, the background work after them
  const load = useCallback(() => holdingBackground(loadList), [loadList]);

  useEffect(() => {
    void Promise.resolve().then(load);
  }, [load]);
  const refresh = useCallback(() => void load(), [load]);
  useDataRefresh(refresh);

  // A new query reads its first window again; before the first load has its summary, that
  // load reads the query current by then.
  const loadedQuery = useRef(query);
  useEffect(() => {
    if (loadedQuery.current === query) return;
    loadedQuery.current = query;
    const at = listed.current;
    if (!at) return;
    const gen = ++generation.current;
    pending.current.clear();
    readChunk(query, 0, at.summary, at.apartments)
      .then((first) => {
        if (gen === generation.current)
          setChunks({ generation: gen, total: first.total, windows: new Map([[0, first]]) });
      })
      .catch(listReadFailed);
  }, [query, readChunk]);

  const onRange = useCallback(
    (firstPlace: number, lastPlace: number) => {
      const gen = chunks.generation;
      for (let c = Math.floor(firstPlace / CHUNK); c * CHUNK < lastPlace; c++) {
        const tag = `${gen}:${c}`;
        if (chunks.windows.has(c) || pending.current.has(tag)) continue;
        pending.current.add(tag);
        const at = listed.current;
        if (!at) return;
        readChunk(queryRef.current, c, at.summary, at.apartments)
          .then((w) => {
            if (gen !== generation.current) return;
            setChunks((cur) =>
              cur.generation === gen ? { ...cur, windows: new Map(cur.windows).set(c, w) } : cur,
            );
          })
          .catch(listReadFailed);
      }
    },
    [chunks, readChunk],
  );

  useEffect(() => {
    try {
      localStorage.setItem(SORT_KEY, sortKey);
    } catch {
      // storage refused: the choice lasts as long as the page
    }
  }, [sortKey]);

  // the rows' travellers are those read with their windows
  const ctx = useMemo(() => {
    const seen: ListTraveler[] = [];
    for (const w of chunks.windows.values()) seen.push(...w.travelers.values());
    return listContext(seen, allApartments);
  }, [chunks, allApartments]);
  const propertyNames = useMemo(() => new Map(properties.map((p) => [p.id, p.name])), [properties]);
  const rowAt = useCallback(
    (i: number) => chunks.windows.get(Math.floor(i / CHUNK))?.records[i % CHUNK],
    [chunks],
  );
  const fromAccounting = useCallback(
    (id: string) => [...chunks.windows.values()].some((w) => w.fromAccounting.has(id)),
    [chunks],
  );
  const sources = useMemo(() => summary.sources.filter((src) => !!src).sort(byText), [summary]);

  // The form's traveller choices are read when a form first opens.
  const loadTravelers = useCallback(() => {
    travelersRead.current = true;
    const store = projectStore();
    keptRead(store, 'travelers', ['travelers'], [], () => store.getTravelers())
      .then(setTravelers)
      .catch((err: unknown) => console.error('[Bookings] travellers failed', err));
  }, []);

  const loadFormApartments = useCallback((propertyId: string) => {
    if (!propertyId) return setFormApartments([]);
    projectStore()
      .getApartments(propertyId)
      .then(setFormApartments)
      .catch((err: unknown) => console.error('[Bookings] apartments failed', err));
  }, []);

  const openNew = () => {
    const values = newBookingForm(bookingsProject().activePropertyId(), uuid);
    loadTravelers();
    loadFormApartments(values.property_id);
    setForm({ values, editingId: null, original: null });
  };

  const openEdit = useCallback(
    async (record: ListedBooking, rebuilt: boolean) => {
      // A booking listed through its movements is edited from its own row and payments; the
      // record rebuilt from the movements stands in only when there is no such row.
      const store = projectStore();
      let row: Booking | null = null;
      try {
        row = (await store.getBooking(record.id)) ?? (await store.getBookingByExternalRef(record.id));
      } catch (err) {
        console.error('[Bookings] booking read failed', err);
      }
      const source = rebuilt && row ? row : record;
      const values = bookingFormFrom(source);
      loadTravelers();
      loadFormApartments(values.property_id);
      setForm({ values, editingId: row?.id ?? record.id, original: row ?? record });
    },
    [loadFormApartments, loadTravelers],
  );

  // The route's booking opens once the list is there, again after each reload.
  const formOpen = form !== null;
  useEffect(() => {
    // an open form keeps what is being typed (a save's own reload among them)
    if (!routeId || summary.records === 0 || formOpen) return;
    const store = projectStore();
    void findListed(store, routeId)
      .then((found) => found && openEdit(found.record, found.rebuilt))
      .catch(listReadFailed);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [routeId, dataVersion]);

  const closeForm = () => {
    setForm(null);
    if (routeId) {
      navigate('/bookings');
    }
  };

  const submit = async () => {
    if (!form || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      const { values, editingId, original } = form;
      if (
        needsOneNightAdjust(values) &&
        !(await confirmAsync(
          'La fecha de salida debe ser posterior a la de entrada. ¿Deseas que el sistema la ajuste automáticamente a 1 noche?',
        ))
      )
        return;
      const record = buildBookingRecord(values, {
        editingId,
        original,
        projectId: projectStore().getProjectScopeId(),
        now: Date.now(),
        uuid,
      });
      if (
        record.status === 'confirmed' &&
        isBlockForm(values) &&
        !(await confirmAsync(
          'Esta entrada no tiene Huésped o Importe. Se guardará como BLOQUEO manual. ¿Continuar?',
        ))
      )
        return;
      const store = projectStore();
      console.log('[SAVE:UI] start');
      if (editingId)
        await store.updateReservation(editingId, editPatch(record, original ?? record), 'MANUAL');
      else await store.saveBooking(record);
      console.log('[SAVE:UI] sqlite_written');
      console.log('[SAVE:UI] calling saveProject');
      await bookingsProject().saveProject();
      console.log('[SAVE:UI] saveProject_done');
      notifyDataChanged('all');
      await load();
      if (record.status === 'confirmed') await checkinService.regenerateRequests();
      closeForm();
    } catch (err) {
      console.error('[Bookings] save failed', err);
      await alertAsync(`Error al guardar: ${message(err)}`);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const remove = async (b: ListedBooking) => {
    const yes = await confirmAsync(
      '¿Eliminar reserva permanentemente? Esto no borra el apunte contable asociado si existe.',
    );
    if (!yes) return;
    try {
      await projectStore().deleteBooking(b.id);
      await bookingsProject().saveProject();
      notifyDataChanged('all');
      await load();
    } catch (err) {
      console.error('[Bookings] delete failed', err);
      await alertAsync(`Error al eliminar: ${message(err)}`);
    }
  };

  const importRequest = async (file: File | undefined) => {
    if (!file) return;
    try {
      // scanned as text whatever it holds: nothing of the file is parsed or run
      const result = await bookingRequestImporter.import(await file.text());
      if (result.success) {
        await bookingsProject().saveProject();
        await alertAsync(result.message);
        notifyDataChanged('all');
        await load();
      } else await alertAsync(`Error: ${result.message}`);
    } catch (err) {
      await alertAsync(`Error crítico importando solicitud: ${message(err)}`);
    } finally {
      if (importInput.current) importInput.current.value = '';
    }
  };

  const applyPulse = (v: PulseValues) => {
    setForm((f) => {
      if (!f) return f;
      const values = { ...f.values, status: 'confirmed' };
      if (v.guest_name) values.guest_name = v.guest_name;
      if (v.locator) values.locator = v.locator;
      if (v.total_price) values.total_price = String(v.total_price);
      if (v.pax_adults) values.guests = String(v.pax_adults);
      return { ...f, values };
    });
    setPulseOpen(false);
    toast.success('Datos de Pulse aplicados al formulario');
  };

  const setFilter = (patch: Partial<ListFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const canClear =
    !!filters.search ||
    (filters.mode === 'ALL' &&
      (filters.source !== 'ALL' ||
        filters.status !== 'ALL' ||
        filters.apartment !== 'ALL' ||
        filters.showBlocks));
  const clear = () =>
    setFilter({
      search: '',
      source: 'ALL',
      status: 'ALL',
      apartment: 'ALL',
      phase: 'ALL',
      showBlocks: false,
    });

  const emptyText =
    summary.records === 0
      ? 'No hay reservas registradas.'
      : 'No se encontraron reservas con los filtros actuales.';

  return (
    <section data-page="Bookings" className="space-y-5">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-black text-slate-900">Listado de Reservas</h1>
          <p className="text-sm text-slate-500">Gestión de reservas e integración contable automática.</p>
        </div>
        <div className="flex flex-wrap gap-2">
          <input
            ref={importInput}
            type="file"
            accept=".json"
            className="hidden"
            data-testid="request-file"
            onChange={(e) => void importRequest(e.target.files?.[0])}
          />
          <button
            type="button"
            title="Importar booking_request.json"
            onClick={() => importInput.current?.click()}
            className="inline-flex items-center gap-1 rounded-xl border border-slate-300 bg-white px-3 py-2 text-xs font-bold text-slate-600 hover:bg-slate-50"
          >
            <FileUp size={14} aria-hidden="true" />
            Importar Solicitud
          </button>
          <button
            type="button"
            onClick={() => setDebugOpen((o) => !o)}
            aria-pressed={debugOpen}
            className="inline-flex items-center gap-1 rounded-xl border border-slate-300 bg-white px-3 py-2 text-xs font-bold text-slate-600 hover:bg-slate-50"
          >
            <Bug size={14} aria-hidden="true" />
            DEBUG
          </button>
          <button
            type="button"
            onClick={openNew}
            className="inline-flex items-center gap-1 rounded-xl bg-indigo-600 px-4 py-2 text-sm font-black text-white shadow-sm hover:bg-indigo-700"
          >
            <Plus size={16} aria-hidden="true" />
            Añadir Reserva
          </button>
        </div>
      </header>

      {debugOpen ? (
        <DiagnosticPanel
          listSize={summary.records}
          mode={filters.mode}
          activePropertyId={bookingsProject().activePropertyId()}
        />
      ) : null}

      <div role="tablist" className="flex gap-1 border-b border-slate-200">
        {(
          [
            ['list', 'Listado General'],
            ['payments', 'Cobros Directos'],
          ] as const
        ).map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            onClick={() => setTab(key)}
            className={`-mb-px border-b-2 px-4 py-2 text-sm font-bold ${
              tab === key
                ? 'border-indigo-600 text-indigo-700'
                : 'border-transparent text-slate-500 hover:text-slate-800'
            }`}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === 'payments' ? (
        <DirectPaymentsTab onUpdate={refresh} />
      ) : (
        <>
          {summary.accountingCount === 0 ? (
            <div className="rounded-xl border border-sky-200 bg-sky-50 px-4 py-3 text-sm text-sky-900">
              <p className="font-bold">Mostrando datos de Base Interna</p>
              <p className="text-xs">
                No se han encontrado eventos de sincronización iCal. Los datos mostrados corresponden a
                reservas manuales y archivadas en el sistema.
              </p>
            </div>
          ) : null}

          <div className="space-y-3 rounded-2xl border border-slate-200 bg-slate-50 p-3">
            <div className="flex flex-wrap items-center gap-2">
              <div className="flex gap-1 rounded-xl bg-slate-200 p-1">
                <button
                  type="button"
                  aria-pressed={filters.mode === 'TODAY'}
                  className={pill(filters.mode === 'TODAY')}
                  onClick={() => setFilter({ mode: 'TODAY' })}
                >
                  Hoy Operativo
                </button>
                <button
                  type="button"
                  aria-pressed={filters.mode === 'ALL'}
                  className={pill(filters.mode === 'ALL')}
                  onClick={() => setFilter({ mode: 'ALL' })}
                >
                  Todas las Reservas
                </button>
              </div>
              {filters.mode === 'ALL' ? (
                <select
                  aria-label="Ordenar por"
                  className={select}
                  value={sortKey}
                  onChange={(e) => isSortKey(e.target.value) && setSortKey(e.target.value)}
                >
                  {SORT_OPTIONS.map((o) => (
                    <option key={o.key} value={o.key}>
                      {o.label}
                    </option>
                  ))}
                </select>
              ) : null}
            </div>

            {filters.mode === 'TODAY' ? (
              <div className="flex flex-wrap items-center gap-2">
                <p className="text-sm font-black text-slate-800">
                  {`Vista Operativa: ${TODAY_LABELS[filters.todayView][1]} (${chunks.total})`}
                </p>
                {(Object.keys(TODAY_LABELS) as TodayView[]).map((view) => (
                  <button
                    key={view}
                    type="button"
                    aria-pressed={filters.todayView === view}
                    className={pill(filters.todayView === view)}
                    onClick={() => setFilter({ todayView: view })}
                  >
                    {TODAY_LABELS[view][0]}
                  </button>
                ))}
              </div>
            ) : (
              <div className="flex flex-wrap gap-1">
                {PHASE_BUTTONS.map(([phase, label]) => (
                  <button
                    key={phase}
                    type="button"
                    aria-pressed={filters.phase === phase}
                    className={pill(filters.phase === phase)}
                    onClick={() => setFilter({ phase })}
                  >
                    {label}
                  </button>
                ))}
              </div>
            )}

            <div className="flex flex-wrap items-center gap-2">
              <input
                type="search"
                aria-label="Buscar"
                placeholder="Buscar huésped, ref, notas..."
                className="min-w-0 flex-1 basis-56 rounded-lg border border-slate-300 bg-white px-3 py-1.5 text-sm focus:border-indigo-500 focus:outline-none"
                value={filters.search}
                onChange={(e) => setFilter({ search: e.target.value })}
              />
              {filters.mode === 'ALL' ? (
                <>
                  <select
                    aria-label="Apartamento"
                    className={select}
                    value={filters.apartment}
                    onChange={(e) => setFilter({ apartment: e.target.value })}
                  >
                    <option value="ALL">Todos los Apartamentos</option>
                    {allApartments.map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.name}
                      </option>
                    ))}
                  </select>
                  <select
                    aria-label="Canal"
                    className={select}
                    value={filters.source}
                    onChange={(e) => setFilter({ source: e.target.value })}
                  >
                    <option value="ALL">Todos los Canales</option>
                    {sources.map((s) => (
                      <option key={s} value={s}>
                        {s}
                      </option>
                    ))}
                  </select>
                  <select
                    aria-label="Estado"
                    className={select}
                    value={filters.status}
                    onChange={(e) => setFilter({ status: e.target.value })}
                  >
                    <option value="ALL">Todos los Estados</option>
                    {STATUS_FILTERS.map(([v, label]) => (
                      <option key={v} value={v}>
                        {label}
                      </option>
                    ))}
                  </select>
                  <button
                    type="button"
                    aria-pressed={filters.showBlocks}
                    className={pill(filters.showBlocks)}
                    onClick={() => setFilter({ showBlocks: !filters.showBlocks })}
                  >
                    {filters.showBlocks ? '✓ Mostrando Bloqueos' : 'Mostrar Bloqueos'}
                  </button>
                </>
              ) : null}
              {canClear ? (
                <button
                  type="button"
                  onClick={clear}
                  className="inline-flex items-center gap-1 rounded-lg px-2 py-1.5 text-xs font-bold text-slate-600 hover:bg-slate-200"
                >
                  <X size={14} aria-hidden="true" />
                  Limpiar
                </button>
              ) : null}
            </div>
          </div>

          <BookingList
            total={chunks.total}
            rowAt={rowAt}
            onRange={onRange}
            ctx={ctx}
            propertyNames={propertyNames}
            madridToday={days.madrid}
            emptyText={emptyText}
            onEdit={(b) => void openEdit(b, fromAccounting(b.id))}
            onMessage={(b) => navigate('/comms', { state: { travelerId: b.traveler_id } })}
            onDelete={(b) => void remove(b)}
          />
        </>
      )}

      {form ? (
        <BookingForm
          values={form.values}
          editing={form.editingId !== null}
          saving={saving}
          properties={properties}
          apartments={formApartments}
          travelers={travelers}
          onChange={(values) => setForm((f) => (f ? { ...f, values } : f))}
          onPropertyChange={(propertyId) => {
            setForm((f) =>
              f ? { ...f, values: { ...f.values, property_id: propertyId, apartment_id: '' } } : f,
            );
            loadFormApartments(propertyId);
          }}
          onAddExtra={() =>
            setForm((f) =>
              f
                ? {
                    ...f,
                    values: {
                      ...f.values,
                      payments: [...f.values.payments, extraPaymentLine(f.values, uuid)],
                    },
                  }
                : f,
            )
          }
          onSubmit={() => void submit()}
          onClose={closeForm}
          onPulse={() => setPulseOpen(true)}
        />
      ) : null}
      {form && pulseOpen ? (
        <PulseCompletionDialog open onClose={() => setPulseOpen(false)} onComplete={applyPulse} />
      ) : null}
    </section>
  );
}
