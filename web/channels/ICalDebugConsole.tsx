import { Activity, Bug, Copy, Trash2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { confirmAsync, copyToClipboard } from '../host';
import { icalDebugLog, type ICalDebugEntry, type ICalDebugLog } from './debug-log';
import { ModalDialog } from '../dialog';

const REFRESH_MS = 2_000;
const COPIED_MS = 2_000;

const LEVEL_STYLE: Record<string, { badge: string; row: string }> = {
  ERROR: { badge: 'bg-red-600 text-white', row: 'bg-red-950/40' },
  WARN: { badge: 'bg-amber-500 text-slate-950', row: 'bg-amber-950/30' },
  INFO: { badge: 'bg-slate-600 text-slate-100', row: '' },
};

const timeOfDay = (ms: number) =>
  new Date(ms).toLocaleTimeString('es-ES', {
    hour12: false,
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });

/** The live view of the iCal debug log: newest first, clear and copy the report. */
export function ICalDebugConsole({
  isOpen,
  onClose,
  log = icalDebugLog,
}: {
  isOpen: boolean;
  onClose: () => void;
  log?: ICalDebugLog;
}) {
  // Each render reads the log afresh; the timer only asks for a render.
  const [, setTick] = useState(0);
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!isOpen) return;
    const timer = setInterval(() => setTick((t) => t + 1), REFRESH_MS);
    return () => clearInterval(timer);
  }, [isOpen]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  if (!isOpen) return null;
  const entries: ICalDebugEntry[] = log.getLogs();

  const clear = async () => {
    if (!(await confirmAsync('¿Limpiar todos los logs de depuración iCal?'))) return;
    log.clearLogs();
    setTick((t) => t + 1);
  };
  const copy = async () => {
    await copyToClipboard(log.getReport());
    setCopied(true);
  };

  const newestFirst = [...entries].reverse();
  return (
    <ModalDialog
      label="iCal Debug Console"
      onClose={onClose}
      className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/60 p-4"
    >
      <div className="flex max-h-[90vh] w-full max-w-4xl flex-col overflow-hidden rounded-2xl bg-white shadow-2xl">
        <header className="flex items-center justify-between border-b border-slate-200 px-5 py-4">
          <div className="flex items-center gap-3">
            <Bug className="h-5 w-5 text-rose-600" />
            <div>
              <h2 className="text-lg font-bold text-slate-900">iCal Debug Console</h2>
              <p className="text-xs text-slate-500">Sincronización &amp; Diagnóstico</p>
            </div>
          </div>
          <button
            type="button"
            onClick={onClose}
            aria-label="Cerrar"
            className="rounded-lg p-2 hover:bg-slate-100"
          >
            <X className="h-5 w-5" />
          </button>
        </header>
        <div className="flex flex-wrap items-center gap-3 border-b border-slate-200 px-5 py-3 text-sm">
          <span className="inline-flex items-center gap-1 rounded-full bg-emerald-100 px-2 py-0.5 text-xs font-bold text-emerald-700">
            <Activity className="h-3 w-3" /> Live Monitoring
          </span>
          <span className="text-slate-500" data-testid="ical-count">
            {entries.length} entradas en buffer
          </span>
          <span className="flex-1" />
          <button
            type="button"
            onClick={() => void clear()}
            className="inline-flex items-center gap-1 rounded-lg border border-slate-200 px-3 py-1.5 font-semibold text-slate-700 hover:bg-slate-50"
          >
            <Trash2 className="h-4 w-4" /> Limpiar
          </button>
          <button
            type="button"
            onClick={() => void copy()}
            className="inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-3 py-1.5 font-semibold text-white hover:bg-indigo-700"
          >
            <Copy className="h-4 w-4" /> {copied ? '¡Copiado!' : 'Copiar Reporte'}
          </button>
        </div>
        <div className="min-h-[240px] flex-1 overflow-auto bg-slate-950 p-3 font-mono text-xs text-slate-200">
          {newestFirst.length === 0 ? (
            <div className="py-16 text-center text-slate-300">
              <p className="font-bold">No hay logs disponibles</p>
              <p>Inicia una sincronización para ver datos de depuración en tiempo real.</p>
            </div>
          ) : (
            <ul className="space-y-1" data-testid="ical-entries">
              {newestFirst.map((e, i) => {
                const style = LEVEL_STYLE[e.level] ?? LEVEL_STYLE.INFO;
                return (
                  <li key={`${e.timestamp}-${i}`} className={`rounded px-2 py-1 ${style.row}`}>
                    <span className="text-slate-300">{timeOfDay(e.timestamp)}</span>{' '}
                    <span className={`rounded px-1 font-bold ${style.badge}`}>{e.level}</span>{' '}
                    <span className="text-sky-300">[{e.step}]</span> <span>{e.message}</span>
                    {e.details !== undefined && (
                      <pre className="mt-1 whitespace-pre-wrap text-slate-300">
                        {JSON.stringify(e.details, null, 2)}
                      </pre>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <footer className="border-t border-slate-200 px-5 py-3 text-xs text-slate-500">
          Los reportes de depuración ayudan a diagnosticar problemas de TLS, CORS o cambios en los formatos de
          Vrbo y Airbnb. Los datos sensibles (URLs) se anonimizan parcialmente.
        </footer>
      </div>
    </ModalDialog>
  );
}

export default ICalDebugConsole;
