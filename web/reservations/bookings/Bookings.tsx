import { Bug, FileUp, Plus, X } from 'lucide-react';
import { toast } from 'sonner';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router-dom';
import { checkinService } from '../../guests';
import { alertAsync, confirmAsync } from '../../host';
import { projectStore, type Apartment, type Property } from '../../pricing';
import { nextTask, notifyDataChanged, useDataRefresh } from '../../store';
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
  distinctSources,
  filterBookings,
  isSortKey,
  listContext,
  localDay,
  madridDay,
  mergeBookings,
  parseFilterPreset,
  sortBookings,
  type ListContext,
  type ListFilters,
  type ListTraveler,
  type ListedBooking,
  type MergedList,
  type PhaseFilter,
  type SortKey,
  type TodayView,
} from './list';
import { bookingsProject } from './ports';

const SORT_KEY = 'bookings_sort_by';
const EMPTY: MergedList = {
  records: [],
  fromAccounting: new Set(),
  source: 'internal',
  internalCount: 0,
  accountingCount: 0,
};

function storedSort(): SortKey {
  try {
    const v = localStorage.getItem(SORT_KEY);
    return isSortKey(v) ? v : DEFAULT_SORT;
  } catch {
    return DEFAULT_SORT;
  }
}

// A sort that reads nothing but the records is kept with the list it sorted (the list itself
// is kept while its tables are unchanged): coming back to the page sorts nothing again.
const keptSorts = new WeakMap<MergedList, Map<SortKey, ListedBooking[]>>();

function keptSort(merged: MergedList, key: SortKey, ctx: ListContext): ListedBooking[] {
  if (key === 'apartment') return sortBookings(merged.records, key, ctx);
  let sorts = keptSorts.get(merged);
  if (!sorts) keptSorts.set(merged, (sorts = new Map()));
  let sorted = sorts.get(key);
  if (!sorted) sorts.set(key, (sorted = sortBookings(merged.records, key, ctx)));
  return sorted;
}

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

  const [merged, setMerged] = useState<MergedList>(EMPTY);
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

  const load = useCallback(async () => {
    try {
      const store = projectStore();
      const [next, props, travs, apts] = await Promise.all([
        keptRead(store, 'bookings-list', ['bookings', 'accounting_movements'], [], async () => {
          // each read of a season holds the thread a while: the page gets its turn in between
          const rows = await store.getBookings();
          await nextTask();
          const accounting = await store.getBookingsFromAccounting();
          return mergeBookings(rows, accounting);
        }),
        store.getProperties(),
        keptRead(store, 'travelers', ['travelers'], [], () => store.getTravelers()),
        store.getAllApartments(),
      ]);
      console.log(
        `[Bookings] Merged Source: ${next.internalCount} internal + ${next.accountingCount} accounting. Final: ${next.records.length} bookings.`,
      );
      setMerged(next);
      setProperties(props);
      setTravelers(travs);
      setAllApartments(apts);
    } catch (err) {
      console.error('[Bookings] load failed', err);
    }
  }, []);

  useEffect(() => {
    void Promise.resolve().then(load);
  }, [load]);
  const refresh = useCallback(() => void load(), [load]);
  useDataRefresh(refresh);

  useEffect(() => {
    try {
      localStorage.setItem(SORT_KEY, sortKey);
    } catch {
      // storage refused: the choice lasts as long as the page
    }
  }, [sortKey]);

  const ctx = useMemo(() => listContext(travelers, allApartments), [travelers, allApartments]);
  const propertyNames = useMemo(() => new Map(properties.map((p) => [p.id, p.name])), [properties]);
  const sorted = useMemo(() => keptSort(merged, sortKey, ctx), [merged, sortKey, ctx]);
  const days = { local: localDay(), madrid: madridDay() };
  const shown = useMemo(
    () => filterBookings(sorted, filters, ctx, days),
    // the days change only with the date, read again on every render
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sorted, filters, ctx, days.local, days.madrid],
  );
  const sources = useMemo(() => distinctSources(merged.records), [merged]);

  const loadFormApartments = useCallback((propertyId: string) => {
    if (!propertyId) return setFormApartments([]);
    projectStore()
      .getApartments(propertyId)
      .then(setFormApartments)
      .catch((err: unknown) => console.error('[Bookings] apartments failed', err));
  }, []);

  const openNew = () => {
    const values = newBookingForm(bookingsProject().activePropertyId(), uuid);
    loadFormApartments(values.property_id);
    setForm({ values, editingId: null, original: null });
  };

  const openEdit = useCallback(
    async (record: ListedBooking) => {
      // A booking listed through its movements is edited from its own row and payments; the
      // record rebuilt from the movements stands in only when there is no such row.
      const store = projectStore();
      let row: Booking | null = null;
      try {
        row = (await store.getBooking(record.id)) ?? (await store.getBookingByExternalRef(record.id));
      } catch (err) {
        console.error('[Bookings] booking read failed', err);
      }
      const source = merged.fromAccounting.has(record.id) && row ? row : record;
      const values = bookingFormFrom(source);
      loadFormApartments(values.property_id);
      setForm({ values, editingId: row?.id ?? record.id, original: row ?? record });
    },
    [merged, loadFormApartments],
  );

  // The route's booking opens once the list is there, again after each reload.
  const formOpen = form !== null;
  useEffect(() => {
    // an open form keeps what is being typed (a save's own reload among them)
    if (!routeId || merged.records.length === 0 || formOpen) return;
    const record = merged.records.find((r) => r.id === routeId);
    if (!record) return;
    void Promise.resolve().then(() => openEdit(record));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [routeId, merged]);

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
    merged.records.length === 0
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
          listSize={merged.records.length}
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
          {merged.source === 'internal' ? (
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
                  {`Vista Operativa: ${TODAY_LABELS[filters.todayView][1]} (${shown.length})`}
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
            rows={shown}
            ctx={ctx}
            propertyNames={propertyNames}
            madridToday={days.madrid}
            emptyText={emptyText}
            onEdit={(b) => void openEdit(b)}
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
