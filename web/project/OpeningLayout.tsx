// What the window shows while a workspace is prepared and opened: the app's frame at once
// (sidebar, menu, content area), with the steps of the opening in the content area, so the
// user sees where the project will appear and how far it has come.
import { Check, LoaderCircle } from 'lucide-react';

/** The steps of opening a workspace, in order, as the start screen names them. */
export const OPENING_STEPS = [
  'Preparando workspace...',
  'Abriendo workspace...',
  'Cargando base de datos...',
];

const MENU = [
  'Dashboard',
  'Calendario',
  'Channel Manager',
  'Buzón Unificado',
  'Propiedades',
  'Reservas',
  'Viajeros',
  'Check-in Scan',
  'Limpiezas',
  'Mantenimiento',
];

/** Resolves once the browser has painted what was rendered before the call. */
export function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const after = () => setTimeout(resolve, 0);
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(after);
    else after();
  });
}

export function OpeningLayout({ step, workspaceName }: { step: string; workspaceName: string }) {
  const current = OPENING_STEPS.indexOf(step);
  return (
    <div className="flex min-h-screen bg-slate-50" data-testid="opening-layout">
      {/* a stand-in for the sidebar, no landmark: the real one comes with the open project */}
      <div
        data-testid="opening-sidebar"
        className="sticky top-0 hidden h-screen w-72 flex-none flex-col gap-4 border-r border-slate-200 bg-white/70 p-4 md:flex"
        aria-hidden="true"
      >
        <div className="flex items-center gap-3">
          <img src="./logo.png" alt="" className="h-10 w-10 rounded-xl bg-indigo-600 p-1" />
          <span className="text-xl font-black text-slate-900">Varnelo</span>
        </div>
        <div className="rounded-2xl border border-slate-200 bg-white p-3">
          <div className="text-[10px] font-bold uppercase text-slate-400">Workspace</div>
          <div className="truncate font-bold text-slate-800">{workspaceName}</div>
          <div className="text-xs text-slate-400">Abriendo...</div>
        </div>
        <div className="space-y-1">
          {MENU.map((label) => (
            <div key={label} className="rounded-xl px-4 py-2 text-sm font-medium text-slate-300">
              {label}
            </div>
          ))}
        </div>
      </div>
      <main className="flex flex-1 items-center justify-center p-6">
        <div className="w-full max-w-md space-y-4 rounded-3xl bg-white p-8 shadow-xl" role="status">
          <div className="flex items-center gap-3">
            <LoaderCircle className="h-6 w-6 flex-none animate-spin text-indigo-600" aria-hidden="true" />
            <div className="text-base font-bold text-slate-800" data-testid="opening-step">
              {step || 'Cargando...'}
            </div>
          </div>
          <ol className="space-y-2 text-sm">
            {OPENING_STEPS.map((label, i) => {
              const state = current < 0 || i > current ? 'pending' : i < current ? 'done' : 'current';
              return (
                <li
                  key={label}
                  data-step={state}
                  className={`flex items-center gap-2 ${state === 'pending' ? 'text-slate-400' : 'text-slate-700'}`}
                >
                  {state === 'done' ? (
                    <Check className="h-4 w-4 text-emerald-600" aria-hidden="true" />
                  ) : (
                    <span
                      className={`h-2 w-2 rounded-full ${state === 'current' ? 'bg-indigo-600' : 'bg-slate-300'}`}
                    />
                  )}
                  {label}
                </li>
              );
            })}
          </ol>
          <div className="text-xs text-slate-500">Workspace: {workspaceName}</div>
        </div>
      </main>
    </div>
  );
}
