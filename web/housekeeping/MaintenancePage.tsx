import { House, TriangleAlert } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Apartment, Property } from '../pricing';
import { formatLocaleDate, logger, type SQLiteStore } from '../store';
import { PRIORITY_BADGE, STATUS_PILL, priorityEdge } from './labels';
import { MaintenanceIssueModal } from './MaintenanceIssueModal';
import type { MaintenanceIssue } from './records';

type Tab = 'OPEN' | 'RESOLVED' | 'ALL';

const TABS: [Tab, string, string | undefined][] = [
  ['OPEN', 'Pendientes', 'OPEN_PENDING'],
  ['RESOLVED', 'Resueltas', 'RESOLVED'],
  ['ALL', 'Todas', undefined],
];

interface Maps {
  apartments: Map<string, Apartment>;
  properties: Map<string, Property>;
}

/** Maintenance issues by state; each opens the issue form. */
export function MaintenancePage({ store }: { store: SQLiteStore }) {
  const [issues, setIssues] = useState<MaintenanceIssue[]>([]);
  const [maps, setMaps] = useState<Maps>(() => ({ apartments: new Map(), properties: new Map() }));
  const [loading, setLoading] = useState(true);
  const [open, setOpen] = useState<{ issue: MaintenanceIssue; isNew: boolean } | null>(null);
  const [tab, setTab] = useState<Tab>('OPEN');

  // Only the latest load shows its result (a quick change of tab must not show an old list).
  const loads = useRef(0);
  // The maps read on the first load, and whose they are (another project brings its own).
  const known = useRef(maps);
  const knownOf = useRef<SQLiteStore | null>(null);

  // The spinner is set by whoever starts a load (the first render, a tab, a save).
  const load = useCallback(async () => {
    const seq = ++loads.current;
    try {
      const filter = TABS.find(([t]) => t === tab)?.[2];
      const list = await store.getMaintenanceIssues(filter);
      if (known.current.apartments.size === 0 || knownOf.current !== store) {
        const [apts, props] = await Promise.all([store.getAllApartments(), store.getProperties()]);
        known.current = {
          apartments: new Map(apts.map((a) => [a.id, a])),
          properties: new Map(props.map((p) => [p.id, p])),
        };
        knownOf.current = store;
        setMaps(known.current);
      }
      if (seq === loads.current) setIssues(list);
    } catch (err) {
      logger.error('Error loading maintenance data', err);
    } finally {
      if (seq === loads.current) setLoading(false);
    }
  }, [store, tab]);

  useEffect(() => {
    void load();
  }, [load]);

  const newIssue = () =>
    setOpen({
      isNew: true,
      issue: {
        id: crypto.randomUUID(),
        apartment_id: maps.apartments.keys().next().value ?? '',
        title: '',
        description: '',
        priority: 'MEDIUM',
        status: 'OPEN',
        created_at: Date.now(),
        created_by: 'Administrador',
      },
    });

  const save = async (issue: MaintenanceIssue) => {
    await store.saveMaintenanceIssue(issue);
    setOpen(null);
    setLoading(true);
    void load();
  };

  return (
    <div data-page="MaintenancePage" className="min-h-full bg-slate-50">
      <div className="mx-auto max-w-[64rem] space-y-6 p-4 md:p-6">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <div>
            <h1 className="flex items-center gap-2 text-2xl font-black text-slate-900">
              <TriangleAlert className="h-6 w-6 text-amber-500" aria-hidden="true" />
              Mantenimiento
            </h1>
            <p className="text-sm text-slate-500">Gestión de incidencias y reparaciones</p>
          </div>
          <button
            type="button"
            className="rounded-xl bg-indigo-600 px-4 py-2 text-sm font-bold text-white hover:bg-indigo-500"
            onClick={newIssue}
          >
            + Nueva Incidencia
          </button>
        </div>

        <div className="flex gap-4 border-b border-slate-200" role="tablist">
          {TABS.map(([value, label]) => (
            <button
              key={value}
              type="button"
              role="tab"
              aria-selected={tab === value}
              className={`-mb-px border-b-2 px-1 pb-2 text-sm font-bold ${
                tab === value
                  ? 'border-indigo-600 text-indigo-700'
                  : 'border-transparent text-slate-500 hover:text-slate-700'
              }`}
              onClick={() => {
                if (value === tab) return;
                setLoading(true);
                setTab(value);
              }}
            >
              {label}
            </button>
          ))}
        </div>

        {loading ? (
          <div className="flex justify-center py-16" role="status" aria-label="Cargando">
            <div className="h-10 w-10 animate-spin rounded-full border-4 border-indigo-200 border-t-indigo-600" />
          </div>
        ) : issues.length === 0 ? (
          <p className="rounded-2xl border border-dashed border-slate-300 bg-white py-16 text-center text-slate-500">
            No hay incidencias en esta vista.
          </p>
        ) : (
          <ul className="space-y-3">
            {issues.map((issue) => (
              <IssueRow
                key={issue.id}
                issue={issue}
                maps={maps}
                onOpen={() => setOpen({ issue, isNew: false })}
              />
            ))}
          </ul>
        )}
      </div>

      {open && (
        <MaintenanceIssueModal
          issue={open.issue}
          isNew={open.isNew}
          allProperties={[...maps.properties.values()]}
          allApartments={[...maps.apartments.values()]}
          onSave={save}
          onClose={() => setOpen(null)}
        />
      )}
    </div>
  );
}

function IssueRow({ issue, maps, onOpen }: { issue: MaintenanceIssue; maps: Maps; onOpen: () => void }) {
  const apartment = maps.apartments.get(issue.apartment_id);
  const property = apartment ? maps.properties.get(apartment.property_id) : undefined;
  return (
    <li
      data-testid="issue-row"
      className={`flex cursor-pointer items-center justify-between gap-3 rounded-xl border border-l-4 border-slate-200 bg-white p-4 shadow-sm hover:shadow-md ${priorityEdge(issue.priority)}`}
      onClick={onOpen}
    >
      <div className="min-w-0 space-y-1">
        <div className="flex flex-wrap items-center gap-2">
          <span
            className={`rounded px-2 py-0.5 text-xs font-bold ${PRIORITY_BADGE[issue.priority] ?? PRIORITY_BADGE.LOW}`}
          >
            {issue.priority}
          </span>
          <span className="font-bold text-slate-900">{issue.title}</span>
        </div>
        <p className="flex flex-wrap items-center gap-x-1.5 text-sm text-slate-500">
          {apartment ? (
            <span className="inline-flex items-center gap-1">
              <House className="h-3.5 w-3.5" aria-hidden="true" />
              {property?.name ?? 'Propiedad ???'} / {apartment.name}
            </span>
          ) : (
            <span className="inline-flex items-center gap-1 text-amber-700">⚠️ Sin asignar</span>
          )}
          <span>• {formatLocaleDate(issue.created_at)}</span>
          {issue.assigned_to && <span>• Técnico: {issue.assigned_to}</span>}
        </p>
      </div>
      <span
        className={`flex-none rounded-full px-3 py-1 text-xs font-bold ${STATUS_PILL[issue.status] ?? 'bg-slate-100 text-slate-700'}`}
      >
        {issue.status}
      </span>
    </li>
  );
}
