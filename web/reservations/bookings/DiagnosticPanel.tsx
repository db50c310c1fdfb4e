import { TriangleAlert } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { alertAsync } from '../../host';
import { projectStore } from '../../pricing';
import { countTables, type TableCount } from './diagnostics';
import { bookingsProject } from './ports';

export interface DiagnosticPanelProps {
  listSize: number;
  mode: string;
  activePropertyId: string;
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** Where the list's records come from: the database's tables with rows and the stored projects. */
export function DiagnosticPanel({ listSize, mode, activePropertyId }: DiagnosticPanelProps) {
  const [counts, setCounts] = useState<TableCount[]>([]);
  const refresh = useCallback(() => {
    countTables(projectStore())
      .then(setCounts)
      .catch((err: unknown) => console.error('[Bookings] table counts failed', err));
  }, []);
  useEffect(refresh, [refresh, listSize]);

  const project = bookingsProject();
  const bookingsRows = counts.find((c) => c.name === 'bookings')?.count ?? 0;
  const contradiction = listSize > 0 && bookingsRows === 0;
  const analysis = contradiction
    ? `CONTRADICCIÓN CRÍTICA: La UI tiene ${listSize} reservas pero la tabla 'bookings' está vacía o no existe.`
    : listSize > 0
      ? `Estado coherente: ${listSize} reservas detectadas.`
      : 'No hay datos en UI ni en DB Bookings.';

  const listProjects = async () => {
    try {
      const projects = await project.listProjects();
      const lines = projects.map(
        (p) => `- ${p.name || 'Sin nombre'} [${p.mode ?? ''}] (${p.id}) size: ${p.sizeBytes ?? 0}`,
      );
      await alertAsync([`Proyectos en DB: ${projects.length}`, ...lines].join('\n'));
    } catch (err) {
      await alertAsync(`Error listando proyectos: ${message(err)}`);
    }
  };

  return (
    <section
      aria-label="Panel de Diagnóstico de Origen de Datos"
      className="space-y-3 rounded-2xl border border-amber-300 bg-amber-50 p-4 text-sm text-slate-800"
    >
      <h2 className="font-black">Panel de Diagnóstico de Origen de Datos</h2>
      <div className="grid gap-3 md:grid-cols-3">
        <div>
          <h3 className="text-xs font-bold uppercase text-slate-500">Contexto Activo</h3>
          <p>ID: {projectStore().getProjectScopeId() ?? ''}</p>
          <p>Modo: {mode}</p>
        </div>
        <div>
          <h3 className="text-xs font-bold uppercase text-slate-500">Tablas con Datos</h3>
          {counts.length === 0 ? (
            <p>Base de datos vacía</p>
          ) : (
            <ul data-testid="table-counts" className="max-h-40 overflow-y-auto font-mono text-xs">
              {counts.map((c) => (
                <li key={c.name} className="truncate" title={c.name}>
                  {c.name}: {c.count}
                </li>
              ))}
            </ul>
          )}
        </div>
        <div>
          <h3 className="text-xs font-bold uppercase text-slate-500">Estado Persistencia</h3>
          <p>LS Active: {project.storedActiveProjectId() ?? ''}</p>
          <p>Propiedad: {activePropertyId}</p>
        </div>
      </div>
      <div>
        <h3 className="text-xs font-bold uppercase text-slate-500">Análisis de Mismatch</h3>
        <p className="flex items-start gap-1">
          {/* the window has no emoji font: the warning sign is an icon */}
          {contradiction ? (
            <TriangleAlert size={16} aria-hidden="true" className="shrink-0 text-red-600" />
          ) : null}
          {analysis}
        </p>
      </div>
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          onClick={refresh}
          className="rounded-lg bg-white px-3 py-1 text-xs font-bold shadow-sm"
        >
          Refresh counts
        </button>
        <button
          type="button"
          onClick={() => void listProjects()}
          className="rounded-lg bg-white px-3 py-1 text-xs font-bold shadow-sm"
        >
          List all Projects
        </button>
        <button
          type="button"
          onClick={() => console.log('[Bookings] diagnostics', { listSize, mode, counts })}
          className="rounded-lg bg-white px-3 py-1 text-xs font-bold shadow-sm"
        >
          Log to Console
        </button>
      </div>
    </section>
  );
}
