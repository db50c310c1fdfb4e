import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { alertAsync } from '../host';
import type { Apartment, Property } from '../pricing';
import { addDaysIso, logger, type SQLiteStore } from '../store';
import { CleaningChecklistModal } from './CleaningChecklistModal';
import { CleaningTaskService } from './CleaningTaskService';
import { formatDay, localDateIso } from './dates';
import { MaintenanceIssueModal } from './MaintenanceIssueModal';
import type { CleaningTask, CleaningTemplate, MaintenanceIssue } from './records';

type Range = 'today' | 'upcoming' | 'all';

const FILTERS: [Range, string][] = [
  ['today', 'Hoy'],
  ['upcoming', 'Próximos 7 días'],
  ['all', 'Histórico'],
];

/** The due dates a filter shows, both ends included; "all" has no ends. */
function rangeOf(range: Range, today: string): [string | null, string | null] {
  if (range === 'today') return [today, today];
  if (range === 'upcoming') return [today, addDaysIso(today, 7)];
  return [null, null];
}

function cardEdge(task: CleaningTask): string {
  if (task.status === 'DONE') return 'border-l-green-500';
  return (task.notes ?? '').includes('URGENTE') ? 'border-l-red-500' : 'border-l-blue-500';
}

/** The day's cleaning tasks as cards; opening the page makes today's tasks. */
export function CleaningPage({ store }: { store: SQLiteStore }) {
  const service = useMemo(() => new CleaningTaskService(store), [store]);
  const [tasks, setTasks] = useState<CleaningTask[]>([]);
  const [apartments, setApartments] = useState<Map<string, Apartment>>(() => new Map());
  const [properties, setProperties] = useState<Property[]>([]);
  const [templates, setTemplates] = useState<CleaningTemplate[]>([]);
  const [loading, setLoading] = useState(true);
  const [openTask, setOpenTask] = useState<CleaningTask | null>(null);
  const [reported, setReported] = useState<MaintenanceIssue | null>(null);
  const [range, setRange] = useState<Range>('today');

  // Only the latest load shows its result: an earlier one finishing late would show the
  // tasks of a filter no longer chosen.
  const loads = useRef(0);
  // The lists read on the first load, and whose they are (another project brings its own).
  const known = useRef(apartments);
  const knownOf = useRef<SQLiteStore | null>(null);

  // The spinner is set by whoever starts a load (the first render, a filter, a save).
  const load = useCallback(async () => {
    const seq = ++loads.current;
    try {
      const today = localDateIso();
      await service.generateDailyTasks(today);
      if (known.current.size === 0 || knownOf.current !== store) {
        const [apts, tpls, props] = await Promise.all([
          store.getAllApartments(),
          store.getCleaningTemplates(),
          store.getProperties(),
        ]);
        known.current = new Map(apts.map((a) => [a.id, a]));
        knownOf.current = store;
        setApartments(known.current);
        setTemplates(tpls);
        setProperties(props);
      }
      const [from, to] = rangeOf(range, today);
      const list = await service.getTasksForRange(from, to);
      if (seq === loads.current) setTasks(list);
    } catch (err) {
      logger.error('Error loading cleaning data', err);
    } finally {
      if (seq === loads.current) setLoading(false);
    }
  }, [service, store, range]);

  useEffect(() => {
    void load();
  }, [load]);

  const saveTask = async (task: CleaningTask) => {
    await store.saveCleaningTask(task);
    setOpenTask(null);
    setLoading(true);
    void load();
  };

  const reportIssue = (task: CleaningTask) =>
    setReported({
      id: crypto.randomUUID(),
      apartment_id: task.apartment_id,
      title: `Incidencia en limpieza (${task.due_date})`,
      description: '',
      priority: 'MEDIUM',
      status: 'OPEN',
      created_at: Date.now(),
      created_by: 'Limpieza',
    });

  const saveIssue = async (issue: MaintenanceIssue) => {
    await store.saveMaintenanceIssue(issue);
    setReported(null);
    setOpenTask(null);
    await alertAsync('¡Incidencia reportada correctamente!');
  };

  return (
    <div data-page="CleaningPage" className="min-h-full bg-slate-50">
      <div className="mx-auto max-w-[56rem] space-y-6 p-4 md:p-6">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <h1 className="flex items-center gap-2 text-2xl font-black text-slate-900">Limpiezas 🧹</h1>
          <div className="flex flex-wrap gap-2" role="group" aria-label="Rango">
            {FILTERS.map(([value, label]) => (
              <button
                key={value}
                type="button"
                aria-pressed={range === value}
                className={`rounded-lg px-3 py-1.5 text-sm font-bold ${
                  range === value
                    ? 'bg-indigo-600 text-white'
                    : 'bg-white text-slate-600 ring-1 ring-slate-200 hover:bg-slate-100'
                }`}
                onClick={() => {
                  if (value === range) return;
                  setLoading(true);
                  setRange(value);
                }}
              >
                {label}
              </button>
            ))}
          </div>
        </div>

        {loading ? (
          <div className="flex flex-col items-center gap-3 py-16 text-slate-500" role="status">
            <div className="h-10 w-10 animate-spin rounded-full border-4 border-indigo-200 border-t-indigo-600" />
            Cargando tareas...
          </div>
        ) : tasks.length === 0 ? (
          <div className="rounded-2xl border border-dashed border-slate-300 bg-white py-16 text-center">
            <p className="font-semibold text-slate-700">No hay tareas pendientes en este rango.</p>
            <p className="mt-1 text-sm text-slate-500">
              Las tareas se generan automáticamente al finalizar reservas.
            </p>
          </div>
        ) : (
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
            {tasks.map((task) => {
              const name = apartments.get(task.apartment_id)?.name ?? 'Apartamento...';
              return (
                <div
                  key={task.id}
                  data-testid="cleaning-card"
                  className={`cursor-pointer space-y-3 rounded-xl border border-l-4 border-slate-200 bg-white p-4 shadow-sm hover:shadow-md ${cardEdge(task)}`}
                  onClick={() => setOpenTask(task)}
                >
                  <div className="flex items-start justify-between gap-2">
                    <h2 className="min-w-0 truncate font-bold text-slate-900" title={name}>
                      {name}
                    </h2>
                    {task.status === 'DONE' && (
                      <span className="flex-none rounded-full bg-green-100 px-2 py-0.5 text-xs font-bold text-green-800">
                        HECHO
                      </span>
                    )}
                  </div>
                  <p className="text-sm text-slate-600">Salida: {formatDay(task.due_date)}</p>
                  {task.notes && (
                    <p className="rounded-lg bg-yellow-50 px-3 py-2 text-sm text-yellow-900 ring-1 ring-yellow-200">
                      {task.notes}
                    </p>
                  )}
                  <button
                    type="button"
                    className="w-full rounded-lg bg-slate-100 px-3 py-2 text-sm font-bold text-slate-700 hover:bg-slate-200"
                  >
                    Abrir Checklist
                  </button>
                </div>
              );
            })}
          </div>
        )}
      </div>

      {openTask && (
        <CleaningChecklistModal
          key={openTask.id}
          task={openTask}
          templates={templates}
          onSave={saveTask}
          onClose={() => setOpenTask(null)}
          onReportIssue={() => reportIssue(openTask)}
        />
      )}
      {reported && (
        <MaintenanceIssueModal
          issue={reported}
          isNew
          allProperties={properties}
          allApartments={[...apartments.values()]}
          onSave={saveIssue}
          onClose={() => setReported(null)}
        />
      )}
    </div>
  );
}
