// The ledger page (/accounting): loads every movement once and filters, groups and sums in
// the page; five tabs share the filter and the loaded data.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import {
  AlertTriangle,
  BarChart3,
  Calculator,
  Landmark,
  ListOrdered,
  RefreshCw,
  ScanLine,
  Search,
  Stethoscope,
  X,
} from 'lucide-react';
import { formatUserTime, useDataRefresh, type UserSettings } from '../store';
import { NO_DATA, type LedgerData } from './ledger-data';
import type { LedgerPorts, LedgerProject } from './ports';
import { secondaryButton } from './ui';
import { ChartsTab } from './ChartsTab';
import { MovementsTab } from './MovementsTab';
import { emptyExpenseForm, ScanExpenseTab, useRevokeOnUnmount, type ExpenseForm } from './ScanExpenseTab';
import { FiscalTab, TaxDraftTab } from './TaxTabs';
import {
  filterMovements,
  initialFilter,
  prepareLedger,
  type LedgerApartment,
  type LedgerFilter,
  type LedgerProperty,
} from './view';

export type LedgerTab = 'MOVEMENTS' | 'SCAN_EXPENSE' | 'CHARTS' | 'TAX_DRAFT' | 'FISCAL_SETTINGS';

const TABS: { key: LedgerTab; label: string; Icon: typeof ListOrdered }[] = [
  { key: 'MOVEMENTS', label: 'Movimientos', Icon: ListOrdered },
  { key: 'SCAN_EXPENSE', label: 'Escanear Gasto', Icon: ScanLine },
  { key: 'CHARTS', label: 'Gráficos', Icon: BarChart3 },
  { key: 'TAX_DRAFT', label: 'Renta', Icon: Calculator },
  { key: 'FISCAL_SETTINGS', label: 'Fiscal', Icon: Landmark },
];

export interface LogLine {
  text: string;
  error: boolean;
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function Accounting({ ports, now = () => new Date() }: { ports: LedgerPorts; now?: () => Date }) {
  const navigate = useNavigate();
  const [tab, setTab] = useState<LedgerTab>('MOVEMENTS');
  const [filter, setFilter] = useState<LedgerFilter>(() => initialFilter(now()));
  const [diagnosis, setDiagnosis] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [log, setLog] = useState<LogLine[]>([]);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [data, setData] = useState<LedgerData>(NO_DATA);
  const [settings, setSettings] = useState<UserSettings | null>(null);
  const [form, setForm] = useState<ExpenseForm>(() => emptyExpenseForm(now()));

  useRevokeOnUnmount(form.preview);

  const store = ports.getStore();
  const { bucket, year, property, apartment } = filter;
  const loads = useRef(0);

  const load = useCallback(async () => {
    const seq = ++loads.current;
    const lines: LogLine[] = [];
    const step = (text: string, error = false) => {
      console.info('[Accounting-Diag]', text);
      lines.push({ text: `${formatUserTime(new Date(), { seconds: true })}: ${text}`, error });
    };
    const show = () => {
      if (seq === loads.current) setLog([...lines]);
    };
    try {
      step('Iniciando carga de contabilidad...');
      step('Paso 1: Obteniendo ID de propiedad activa...');
      step(`Propiedad: ${property}, Unidad: ${apartment}`);
      step('Paso 2: Comprobando estado de la base de datos...');
      const counts = await store.getCounts();
      if (seq === loads.current) setLoadError(null);
      step(`RAW DB - Movimientos: ${counts.accounting}, Reservas: ${counts.bookings}`);
      step(`RECURSO ACTIVO - ProjectID: ${store.getProjectScopeId() ?? 'N/A'}`);
      const projects = await ports.listProjects().catch(() => [] as LedgerProject[]);
      step(`LISTA DE PROYECTOS: ${projects.length} encontrados`);
      for (const p of projects) step(` - ${p.name} (${p.id}): ${p.sizeBytes ?? 0} bytes`);
      step('Paso 3: Lanzando queries paralelas (movements, props, apts, summary, series)...');
      show();
      const logged = <T,>(p: Promise<T>, text: (v: T) => string) =>
        p.then((v) => {
          step(text(v));
          show();
          return v;
        });
      const [movements, properties, apartments, fiscal, summary, series] = await Promise.all([
        logged(store.getLedgerMovements(), (v) => `Fetch Movements: ${v.length} items`),
        logged(store.getProperties(), (v) => `Fetch Properties: ${v.length} items`),
        logged(store.getAllApartments(), (v) => `Fetch Apartments: ${v.length} items`),
        logged(store.getFiscalProfile(), () => 'Fetch Fiscal Profile OK'),
        logged(
          store.getAccountingSummaryByApartment(year, bucket, property),
          (v) => `Fetch Summary: ${v.length} units`,
        ),
        logged(
          store.getAccountingTimeSeries(year, bucket, property, apartment),
          (v) => `Fetch TimeSeries: ${v.length} points`,
        ),
      ]);
      step('Paso 4: Hidratando estado de la UI...');
      if (seq !== loads.current) return;
      setData({ movements, properties, apartments, fiscal, summary, series, counts, projects });
      step('Carga completada con éxito.');
      show();
    } catch (err) {
      step(`❌ ERROR EN CARGA: ${message(err)}`, true);
      console.error('Error contabilidad:', err);
      if (seq !== loads.current) return;
      setLoadError(message(err));
      show();
    }
  }, [store, ports, bucket, year, property, apartment]);

  useEffect(() => {
    // every state the load sets is set after its first read has answered
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);
  useDataRefresh(
    useCallback(() => void load(), [load]),
    ['accounting', 'all'],
  );
  // Any other change may fill or empty the project: the banner takes fresh counts.
  useDataRefresh(
    useCallback(
      (detail) => {
        if (detail.entity === 'accounting' || detail.entity === 'all') return;
        void store
          .getCounts()
          .then((counts) => setData((d) => ({ ...d, counts })))
          .catch((err) => console.error('[Accounting] counts', err));
      },
      [store],
    ),
  );
  // the counts this page read, once it has read them; until then the project's own
  const empty = data.counts
    ? data.counts.bookings === 0 && data.counts.accounting === 0
    : ports.isProjectEmpty();

  useEffect(() => {
    let live = true;
    void store
      .getSettings()
      .then((s) => {
        if (live) setSettings(s);
      })
      .catch((err) => console.error('[Accounting] settings', err));
    return () => {
      live = false;
    };
  }, [store]);

  const ledger = useMemo(
    () => prepareLedger(data.movements, data.apartments, now().getFullYear()),
    // the current year only matters when the data has none
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [data.movements, data.apartments],
  );
  const filtered = useMemo(() => filterMovements(ledger, filter), [ledger, filter]);
  const propertyApartments = useMemo(
    () => (property === 'ALL' ? [] : data.apartments.filter((a) => a.property_id === property)),
    [data.apartments, property],
  );

  const update = (patch: Partial<LedgerFilter>) => setFilter((f) => ({ ...f, ...patch }));

  return (
    <section data-page="Accounting" className="space-y-4 p-4 sm:p-6">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="text-2xl font-bold text-slate-800">Contabilidad</h1>
        <div role="tablist" className="flex flex-wrap gap-1 rounded-xl bg-slate-100 p-1">
          {TABS.map(({ key, label, Icon }) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              onClick={() => setTab(key)}
              className={`flex items-center gap-1 rounded-lg px-3 py-1.5 text-sm font-medium ${
                tab === key ? 'bg-white text-indigo-700 shadow' : 'text-slate-600 hover:text-slate-800'
              }`}
            >
              <Icon className="h-4 w-4" aria-hidden />
              {label}
            </button>
          ))}
        </div>
      </header>

      {empty && (
        <div className="rounded-xl border border-amber-200 bg-amber-50 p-4">
          <h2 className="font-semibold text-amber-800">Proyecto sin datos</h2>
          <p className="text-sm text-amber-700">
            Este proyecto está vacío. Comienza creando una propiedad o importa tus datos existentes.
          </p>
          <div className="mt-2 flex gap-2">
            <button type="button" className={secondaryButton} onClick={() => navigate('/')}>
              Cambiar Proyecto
            </button>
            <button type="button" className={secondaryButton} onClick={() => navigate('/importers')}>
              Importar .sqlite
            </button>
          </div>
        </div>
      )}

      {tab !== 'SCAN_EXPENSE' && (
        <FilterBar
          filter={filter}
          update={update}
          properties={data.properties}
          apartments={propertyApartments}
          years={ledger.years}
          diagnosis={diagnosis}
          duplicateGroups={ledger.duplicateGroups}
          onDiagnosis={() => setDiagnosis((d) => !d)}
        />
      )}

      {loadError !== null && (
        <div role="alert" className="rounded-xl border border-red-200 bg-red-50 p-4">
          <h2 className="flex items-center gap-2 font-semibold text-red-800">
            <AlertTriangle className="h-5 w-5" aria-hidden />
            Error al cargar contabilidad
          </h2>
          <p className="text-sm text-red-700">{loadError}</p>
          <button type="button" className={`${secondaryButton} mt-2`} onClick={() => void load()}>
            <RefreshCw className="mr-1 inline h-4 w-4" aria-hidden />
            Reintentar Carga
          </button>
          <h3 className="mt-3 text-xs font-semibold uppercase text-red-800">Logs de diagnóstico</h3>
          <LogLines lines={log} />
        </div>
      )}

      {diagnosis && loadError === null && (
        <div className="rounded-xl bg-slate-900 p-4 font-mono text-xs text-slate-300">
          <div className="mb-2 flex flex-wrap items-center justify-between gap-2">
            <h2 className="flex items-center gap-2 font-semibold text-white">
              <Stethoscope className="h-4 w-4" aria-hidden />
              Consola de Diagnóstico
            </h2>
            <button
              type="button"
              className="rounded bg-slate-700 px-2 py-1 text-white"
              onClick={() => setLog([])}
            >
              Limpiar logs
            </button>
          </div>
          <p>
            MOV_DB: {data.counts?.accounting ?? 0} · BOOK_DB: {data.counts?.bookings ?? 0}
          </p>
          {data.projects.length > 0 && (
            <p>Otros Proyectos: {data.projects.map((p) => `${p.name} (${p.sizeBytes ?? 0} B)`).join(', ')}</p>
          )}
          <LogLines lines={log} />
        </div>
      )}

      {tab === 'MOVEMENTS' && (
        <MovementsTab
          ports={ports}
          filter={filter}
          update={update}
          data={data}
          ledger={ledger}
          filtered={filtered}
          diagnosis={diagnosis}
          expanded={expanded}
          setExpanded={setExpanded}
          reload={load}
        />
      )}
      {tab === 'SCAN_EXPENSE' && (
        <ScanExpenseTab
          ports={ports}
          apartments={data.apartments}
          form={form}
          setForm={setForm}
          now={now}
          onSaved={() => {
            setTab('MOVEMENTS');
            void load();
          }}
        />
      )}
      {tab === 'CHARTS' && <ChartsTab ports={ports} filter={filter} data={data} filtered={filtered} />}
      {tab === 'TAX_DRAFT' && (
        <TaxDraftTab ports={ports} filter={filter} data={data} filtered={filtered} settings={settings} />
      )}
      {tab === 'FISCAL_SETTINGS' && (
        <FiscalTab key={JSON.stringify(data.fiscal)} ports={ports} profile={data.fiscal} onSaved={load} />
      )}
    </section>
  );
}

function LogLines({ lines }: { lines: readonly LogLine[] }) {
  if (lines.length === 0) return <p className="mt-2 text-slate-400">No hay logs registrados todavía...</p>;
  return (
    <ol className="mt-2 max-h-48 space-y-0.5 overflow-y-auto">
      {lines.map((l, i) => (
        <li
          key={i}
          className={l.error ? 'text-red-400' : l.text.includes('OK') ? 'text-green-400' : 'text-slate-400'}
        >
          {l.text}
        </li>
      ))}
    </ol>
  );
}

const selectClass =
  'rounded-lg border border-slate-300 bg-white px-2 py-1.5 text-sm disabled:bg-slate-100 disabled:text-slate-400';

function FilterBar({
  filter,
  update,
  properties,
  apartments,
  years,
  diagnosis,
  duplicateGroups,
  onDiagnosis,
}: {
  filter: LedgerFilter;
  update: (patch: Partial<LedgerFilter>) => void;
  properties: readonly LedgerProperty[];
  apartments: readonly LedgerApartment[];
  years: readonly number[];
  diagnosis: boolean;
  duplicateGroups: number;
  onDiagnosis: () => void;
}) {
  const periodValue = filter.period === 'HISTORICAL' ? 'HISTORICAL' : String(filter.year);
  return (
    <div className="flex flex-wrap items-center gap-2 rounded-xl border border-slate-200 bg-white p-3">
      <select
        aria-label="Propiedad"
        className={selectClass}
        value={filter.property}
        onChange={(e) => update({ property: e.target.value, apartment: 'ALL' })}
      >
        <option value="ALL">Todas las Propiedades</option>
        {properties.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
      <select
        aria-label="Apartamento"
        className={selectClass}
        value={filter.apartment}
        disabled={filter.property === 'ALL'}
        onChange={(e) => update({ apartment: e.target.value })}
      >
        <option value="ALL">Todos los Apartamentos</option>
        {apartments.map((a) => (
          <option key={a.id} value={a.id}>
            {a.name}
          </option>
        ))}
      </select>
      <select
        aria-label="Periodo"
        className={selectClass}
        value={periodValue}
        onChange={(e) =>
          e.target.value === 'HISTORICAL'
            ? update({ period: 'HISTORICAL' })
            : update({ period: 'YEARLY', year: Number(e.target.value) })
        }
      >
        <option value="HISTORICAL">📊 TODO EL HISTÓRICO</option>
        {/* the chosen year stays choosable even when no movement of it is left */}
        {(years.includes(filter.year) ? years : [filter.year, ...years]).map((y) => (
          <option key={y} value={String(y)}>
            {y}
          </option>
        ))}
      </select>
      <div className="relative min-w-[12rem] flex-1">
        <Search className="pointer-events-none absolute left-2 top-2 h-4 w-4 text-slate-400" aria-hidden />
        <input
          type="search"
          aria-label="Buscar"
          className="w-full rounded-lg border border-slate-300 py-1.5 pl-8 pr-8 text-sm"
          placeholder="Concepto, categoría, proveedor..."
          value={filter.search}
          onChange={(e) => update({ search: e.target.value })}
        />
        {filter.search && (
          <button
            type="button"
            aria-label="Borrar búsqueda"
            className="absolute right-2 top-2 text-slate-400 hover:text-slate-600"
            onClick={() => update({ search: '' })}
          >
            <X className="h-4 w-4" aria-hidden />
          </button>
        )}
      </div>
      <button
        type="button"
        onClick={onDiagnosis}
        className={`flex items-center gap-1 rounded-lg border px-3 py-1.5 text-sm ${
          diagnosis ? 'border-slate-800 bg-slate-800 text-white' : 'border-slate-300 bg-white text-slate-700'
        }`}
      >
        <Stethoscope
          aria-hidden
          className={`h-4 w-4 ${duplicateGroups > 0 && !diagnosis ? 'animate-pulse text-red-600' : ''}`}
        />
        {diagnosis ? 'Ocultar Diagnóstico' : `Diagnóstico (${duplicateGroups})`}
      </button>
    </div>
  );
}
