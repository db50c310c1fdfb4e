import { FilePlus, FolderOpen, LoaderCircle, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { formatLocaleDate, notifyDataChanged } from '../store';
import { projectPersistence, SESSION_KEYS, sessionKeys, type StoredProjectEntry } from '../project';
import { ModalDialog } from '../dialog';
import { alertAsync } from '../host';
import { useProjectManager } from './useProject';

/** "3 resv • 0 mov", or "Proyecto Vacío" when both counts are 0 (missing counts are 0). */
export function projectSummary(entry: Pick<StoredProjectEntry, 'bookingsCount' | 'accountingCount'>): string {
  const bookings = entry.bookingsCount || 0;
  const movements = entry.accountingCount || 0;
  if (bookings === 0 && movements === 0) return 'Proyecto Vacío';
  return `${bookings} resv • ${movements} mov`;
}

const isAbort = (err: unknown) => (err as { name?: string } | null)?.name === 'AbortError';

/** The browser's project library as a quick switcher; the list is read each time it opens. */
export function ProjectSwitcherModal({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  return isOpen ? <Switcher onClose={onClose} /> : null;
}

function Switcher({ onClose }: { onClose: () => void }) {
  const pm = useProjectManager();
  const [projects, setProjects] = useState<StoredProjectEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let gone = false;
    projectPersistence
      .listProjects()
      .then((list) => {
        if (!gone) setProjects(list);
      })
      .catch((err: unknown) => console.error('Error loading projects:', err))
      .finally(() => {
        if (!gone) setLoading(false);
      });
    return () => {
      gone = true;
    };
  }, []);

  // Escape and a click on the backdrop close it, as the close button does. A press that
  // began inside the panel (selecting text, say) and ended outside is no backdrop click.
  const pressedBackdrop = useRef(false);

  const currentId = pm.getCurrentProjectId();

  const fileAction = async (work: () => Promise<boolean>, fallback: string) => {
    setError(null);
    setLoading(true);
    try {
      await work();
      notifyDataChanged('all');
      onClose();
    } catch (err) {
      if (!isAbort(err)) setError((err as Error)?.message || fallback);
    } finally {
      setLoading(false);
    }
  };

  const activate = async (id: string) => {
    if (id === currentId) return onClose();
    setLoading(true);
    try {
      if (await pm.loadProject(id)) {
        notifyDataChanged('all');
        onClose();
      } else {
        await alertAsync('Error al cambiar de proyecto.');
      }
    } finally {
      setLoading(false);
    }
  };

  return (
    <ModalDialog
      className="fixed inset-0 z-[60] flex items-center justify-center bg-slate-900/40 p-4"
      label="Mis Proyectos"
      onClose={onClose}
      data-testid="switcher-backdrop"
      onPointerDown={(e) => {
        pressedBackdrop.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (pressedBackdrop.current && e.target === e.currentTarget) onClose();
        pressedBackdrop.current = false;
      }}
    >
      <div className="flex max-h-[90vh] w-full max-w-xl flex-col overflow-hidden rounded-3xl bg-white shadow-2xl">
        <div className="flex items-start justify-between border-b border-slate-100 p-5">
          <div>
            <h2 className="text-lg font-black text-slate-900">Mis Proyectos</h2>
            <p className="text-sm text-slate-500">Cambia de entorno de trabajo rápidamente.</p>
          </div>
          <button
            type="button"
            aria-label="Cerrar"
            onClick={onClose}
            className="rounded-lg p-1.5 hover:bg-slate-100"
          >
            <X className="h-5 w-5" />
          </button>
        </div>
        <div className="custom-scrollbar flex-1 space-y-3 overflow-y-auto p-5">
          {pm.supportsFileProjects() ? (
            <div className="rounded-2xl border border-slate-200 p-3">
              <div className="mb-2 text-xs font-bold text-slate-500">Modo Escritorio (Archivo)</div>
              {error && <div className="mb-2 text-xs text-rose-600">{error}</div>}
              <div className="flex gap-2">
                <button
                  type="button"
                  disabled={loading}
                  onClick={() => void fileAction(() => pm.openProjectFromFile(), 'Error al abrir archivo.')}
                  className="flex items-center gap-2 rounded-xl border border-slate-200 px-3 py-1.5 text-sm disabled:opacity-50"
                >
                  <FolderOpen className="h-4 w-4" /> Abrir archivo
                </button>
                <button
                  type="button"
                  disabled={loading}
                  onClick={() =>
                    void fileAction(
                      () => pm.createNewProjectFileAndInit('varnelo.varnelo'),
                      'Error al crear archivo.',
                    )
                  }
                  className="flex items-center gap-2 rounded-xl border border-slate-200 px-3 py-1.5 text-sm disabled:opacity-50"
                >
                  <FilePlus className="h-4 w-4" /> Nuevo archivo
                </button>
              </div>
            </div>
          ) : (
            <div className="text-xs text-slate-400">Modo escritorio · Disponible en Chrome/Edge</div>
          )}
          {loading && projects.length === 0 ? (
            <div className="flex items-center gap-2 py-6 text-sm text-slate-500">
              <LoaderCircle className="h-4 w-4 animate-spin" /> Cargando biblioteca...
            </div>
          ) : projects.length === 0 ? (
            <div className="py-6 text-sm text-slate-500">No se han encontrado proyectos.</div>
          ) : (
            projects.map((p) => {
              const current = p.id === currentId;
              return (
                <div
                  key={p.id}
                  className={`rounded-2xl border p-3 ${current ? 'border-indigo-300 bg-indigo-50' : 'border-slate-200'}`}
                >
                  <div className="flex items-center gap-2">
                    <span className="truncate font-bold text-slate-900">{p.name}</span>
                    {current && <span className="text-xs font-bold text-indigo-600">Activo</span>}
                    <span
                      className={`rounded-full px-2 py-0.5 text-[10px] font-bold ${
                        p.mode === 'demo' ? 'bg-amber-100 text-amber-700' : 'bg-emerald-100 text-emerald-700'
                      }`}
                    >
                      {p.mode}
                    </span>
                    {!current && (
                      <button
                        type="button"
                        disabled={loading}
                        onClick={() => void activate(p.id)}
                        className="ml-auto rounded-lg bg-indigo-600 px-3 py-1 text-xs font-bold text-white disabled:opacity-50"
                      >
                        Activar
                      </button>
                    )}
                  </div>
                  <div className="mt-1 flex flex-wrap gap-x-3 text-xs text-slate-500">
                    <span>{formatLocaleDate(p.lastModified)}</span>
                    <span className="font-mono">{p.id.slice(0, 12)}...</span>
                    <span>{projectSummary(p)}</span>
                    <span>{Math.round(p.sizeBytes / 1024)} KB</span>
                  </div>
                </div>
              );
            })
          )}
        </div>
        <div className="flex items-center justify-between border-t border-slate-100 p-4 text-xs text-slate-500">
          <span>Selecciona un proyecto para cargar sus datos</span>
          <button
            type="button"
            className="font-bold text-indigo-600 hover:underline"
            onClick={() => {
              // a refused storage shows the pages again after the reload
              sessionKeys.set(SESSION_KEYS.forceShowStart, '1');
              window.location.reload();
            }}
          >
            Pantalla de Inicio →
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}
