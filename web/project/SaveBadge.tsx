// The open project's save state beside the project card: unsaved changes, a save running,
// and a failed save (with its cause) until a save succeeds.
import { Check, CircleAlert, CircleDot, LoaderCircle } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ProjectManager, SaveStatus } from './ProjectManager';

const LOOK = {
  saved: { icon: Check, text: 'Cambios guardados', cls: 'text-emerald-700 bg-emerald-50' },
  dirty: { icon: CircleDot, text: 'Cambios sin guardar', cls: 'text-amber-700 bg-amber-50' },
  saving: { icon: LoaderCircle, text: 'Guardando…', cls: 'text-amber-700 bg-amber-50' },
  error: { icon: CircleAlert, text: 'Error al guardar', cls: 'text-rose-700 bg-rose-50' },
} as const;

export function SaveBadge({ pm }: { pm: ProjectManager }) {
  const [status, setStatus] = useState<SaveStatus>(() => pm.getSaveStatus());
  const [error, setError] = useState<string | null>(() => pm.getSaveError());
  useEffect(() => {
    const read = () => {
      setStatus(pm.getSaveStatus());
      setError(pm.getSaveError());
    };
    read();
    const off = pm.onSaveStatus(read);
    const timer = setInterval(read, 500);
    return () => {
      off();
      clearInterval(timer);
    };
  }, [pm]);
  const look = LOOK[status];
  const Icon = look.icon;
  return (
    <div
      data-testid="save-badge"
      data-state={status}
      role="status"
      title={error ?? look.text}
      className={`min-w-0 max-w-full overflow-hidden rounded-lg px-2 py-1 text-xs font-semibold ${look.cls}`}
    >
      <div className="flex items-center gap-2">
        <Icon className={`h-3.5 w-3.5 shrink-0 ${status === 'saving' ? 'animate-spin' : ''}`} />
        <span>{look.text}</span>
      </div>
      {status === 'error' && error && (
        <div className="mt-1 text-[11px] font-normal [overflow-wrap:anywhere]">{error}</div>
      )}
    </div>
  );
}
