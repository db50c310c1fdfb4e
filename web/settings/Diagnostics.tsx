// The diagnostics page (/diagnostics): a developer's view of the open project.
import { AlertTriangle, CheckCircle2, Copy, RefreshCw, XCircle } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { toast } from 'sonner';
import { alertAsync, confirmAsync, copyToClipboard } from '../host';
import { APP_VERSION, formatUserDateTime, notifyDataChanged } from '../store';
import {
  appendFixLog,
  buildReport,
  diagnosticsGateOpen,
  MEDIA_ASSETS_DDL,
  navigationVerdict,
  scanFailureLine,
  runScan,
  tileText,
  type CheckStatus,
  type ScanResult,
} from './diagnostics-scan';
import { NavigationTests, PricingInspector } from './PricingInspector';
import type { DiagnosticsPorts } from './ports';

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function CheckMark({ status }: { status: CheckStatus }) {
  if (status === 'ok') return <CheckCircle2 aria-label="ok" className="h-4 w-4 shrink-0 text-emerald-600" />;
  if (status === 'warn')
    return <AlertTriangle aria-label="warn" className="h-4 w-4 shrink-0 text-amber-500" />;
  return <XCircle aria-label="fail" className="h-4 w-4 shrink-0 text-red-600" />;
}

function Tile({ label, value, tone }: { label: string; value: string; tone?: string }) {
  return (
    <div className="rounded-xl border border-slate-200 bg-white p-4">
      <div className="text-xs font-semibold tracking-wide text-slate-500 uppercase">{label}</div>
      <div className={`mt-1 truncate font-mono text-sm ${tone ?? 'text-slate-800'}`} title={value}>
        {tileText(value)}
      </div>
    </div>
  );
}

function Cell({ label, value, sub }: { label: string; value: unknown; sub?: string }) {
  const shown =
    value === undefined || value === null
      ? 0
      : typeof value === 'number' && !Number.isNaN(value)
        ? value
        : 'ERR';
  return (
    <div className="rounded-lg bg-slate-50 p-3 text-center">
      <div className="text-xs text-slate-500">{label}</div>
      <div className="text-xl font-bold text-slate-800" data-cell={label}>
        {shown}
      </div>
      {sub && <div className="text-xs text-slate-500">{sub}</div>}
    </div>
  );
}

function Panel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-3 rounded-xl border border-slate-200 bg-white p-4">
      <h2 className="font-semibold text-slate-800">{title}</h2>
      {children}
    </section>
  );
}

/** The page as the shell mounts it, bound to the manager it reads. */
export function createDiagnosticsPage(ports: DiagnosticsPorts) {
  function DiagnosticsPage() {
    return <Diagnostics ports={ports} />;
  }
  DiagnosticsPage.displayName = 'Diagnostics';
  return DiagnosticsPage;
}

export function Diagnostics({ ports }: { ports: DiagnosticsPorts }) {
  const gateOpen = diagnosticsGateOpen();
  if (!gateOpen) {
    return (
      <section data-page="Diagnostics" className="mx-auto max-w-xl space-y-4 p-6 text-center">
        <h1 className="text-xl font-bold">Diagnostics deshabilitado</h1>
        <p className="text-sm text-slate-600">
          Disponible solo en DEV o con feature flag (`?diag=1` o `localStorage.vn_enable_diagnostics=1`).
        </p>
        <Link to="/" className="inline-block rounded-lg bg-indigo-600 px-4 py-2 text-white">
          Volver al Dashboard
        </Link>
      </section>
    );
  }
  return <DiagnosticsBody ports={ports} />;
}

function DiagnosticsBody({ ports }: { ports: DiagnosticsPorts }) {
  const { manager } = ports;
  const [scan, setScan] = useState<ScanResult | null>(null);
  const [fixLog, setFixLog] = useState<string[]>([]);
  const [scanning, setScanning] = useState(true);
  const savingWhenDrawn = manager.isSavingToFile;

  const log = useCallback((text: string) => setFixLog((lines) => appendFixLog(lines, text)), []);

  const scanOnce = useCallback(
    () =>
      runScan(manager)
        .then(setScan, (err: unknown) => {
          console.error('Diag failed:', err);
          log(scanFailureLine(err));
        })
        .finally(() => setScanning(false)),
    [manager, log],
  );

  const rescan = async () => {
    setScanning(true);
    await scanOnce();
  };

  useEffect(() => {
    void scanOnce();
  }, [scanOnce]);

  const copyReport = async () => {
    const text = JSON.stringify(buildReport(scan, fixLog), null, 2);
    if (await copyToClipboard(text)) toast.success('Informe copiado al portapapeles');
    else toast.error('No se pudo copiar el informe (permiso denegado)');
  };

  const repairSchema = async () => {
    if (!(await confirmAsync("Esto creará la tabla 'media_assets' si falta. ¿Continuar?"))) return;
    try {
      await manager.getStore().execute(MEDIA_ASSETS_DDL);
      log('Auto-Fix: Tabla media_assets creada/verificada.');
      toast.success('Esquema corregido');
      await rescan();
    } catch (err) {
      log(`Auto-Fix Fallido: ${messageOf(err)}`);
      toast.error('Error al corregir esquema');
    }
  };

  const resetSaving = async () => {
    if (!(await confirmAsync('Esto reseteará el estado de guardado interno. ¿Continuar?'))) return;
    if (!manager.forceResetSavingState) {
      toast.error('Función no disponible en esta versión');
      return;
    }
    try {
      manager.forceResetSavingState();
      log('Auto-Fix: Estado de guardado reseteado manualmente.');
      toast.success('Estado de guardado reseteado');
      await rescan();
    } catch {
      toast.error('Error al resetear estado');
    }
  };

  const refreshCache = async () => {
    log('Auto-Fix: Notificando cambio global de datos (rebuild).');
    notifyDataChanged('all');
    await rescan();
    toast.success('Caché invalidada y refrescada');
  };

  const analyseLocks = async () => {
    const verdict = navigationVerdict(manager);
    log(`Diagnóstico Nav: ${verdict}`);
    await alertAsync(verdict);
  };

  const repairs = [
    {
      label: 'Reparar Esquema DB',
      line: 'Crea tablas faltantes (media_assets)',
      run: repairSchema,
      enabled: true,
    },
    {
      label: 'Resetear Guardado',
      line: "Desbloquea 'Guardando...' infinito",
      run: resetSaving,
      enabled: savingWhenDrawn,
    },
    {
      label: 'Refrescar Caché',
      line: 'Recalcula índices y vista Dashboard',
      run: refreshCache,
      enabled: true,
    },
    {
      label: 'Analizar Bloqueos',
      line: 'Detecta por qué fallan navegaciones',
      run: analyseLocks,
      enabled: true,
    },
  ];

  const counts = scan?.counts;
  const metrics = scan?.metrics;
  const saveState = scan?.save_state ?? 'idle';
  return (
    <section data-page="Diagnostics" className="space-y-6 p-4 sm:p-6">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-bold">Centro de Diagnósticos</h1>
          <p className="text-sm text-slate-600">Validación de runtime, integridad de DB y Auto-Fix PRO.</p>
        </div>
        <div className="flex gap-2">
          <button
            type="button"
            onClick={() => void copyReport()}
            className="flex items-center gap-1 rounded-lg bg-slate-800 px-3 py-2 text-sm text-white"
          >
            <Copy className="h-4 w-4" aria-hidden /> Copiar Informe
          </button>
          <button
            type="button"
            aria-label="Refrescar"
            title="Refrescar"
            disabled={scanning}
            onClick={() => void rescan()}
            className="rounded-lg border border-slate-300 px-3 py-2"
          >
            <RefreshCw className={`h-4 w-4 ${scanning ? 'animate-spin' : ''}`} aria-hidden />
          </button>
        </div>
      </header>

      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Tile label="Project ID" value={scan?.project_id ?? '...'} />
        <Tile label="Contexto" value={`${(scan?.storage_mode ?? '').toUpperCase()} | v${APP_VERSION}`} />
        <Tile
          label="Estado Auto-save"
          value={saveState.toUpperCase()}
          tone={saveState === 'error' ? 'text-red-600' : 'text-emerald-600'}
        />
        <Tile label="Zona Horaria" value={scan?.timezone ?? ''} />
      </div>

      <Panel title="Auto-Fix (Acciones Seguras)">
        <div className="grid gap-2 sm:grid-cols-2 lg:grid-cols-4">
          {repairs.map((r) => (
            <button
              key={r.label}
              type="button"
              disabled={!r.enabled}
              onClick={() => void r.run()}
              className="rounded-lg border border-slate-200 p-3 text-left hover:bg-slate-50 disabled:opacity-50"
            >
              <div className="font-medium">{r.label}</div>
              <div className="text-xs text-slate-500">{r.line}</div>
            </button>
          ))}
        </div>
        {fixLog.length > 0 && (
          <pre data-testid="fix-log" className="rounded-lg bg-slate-900 p-3 text-xs text-emerald-300">
            {fixLog.join('\n')}
          </pre>
        )}
      </Panel>

      <Panel title="Dashboard Coherence">
        <div className="grid grid-cols-2 gap-2 sm:grid-cols-5">
          <Cell label="Llegadas Hoy" value={metrics?.arrivals} />
          <Cell label="Salidas Hoy" value={metrics?.departures} />
          <Cell label="Activos Hoy" value={metrics?.active} />
          <Cell label="Checkins H+M" value={metrics?.pending} />
          <Cell label="Arrivals 7D" value={metrics?.upcoming} />
        </div>
        <p className="text-sm">
          Origen de Datos actual:{' '}
          <strong>{scan?.fallback ? 'Bookings Fallback' : 'Accounting movements'}</strong>
        </p>
      </Panel>

      <Panel title="Database Integrity">
        <div className="grid grid-cols-2 gap-2 sm:grid-cols-6">
          <Cell label="Reservas" value={counts?.bookings} />
          <Cell label="Movimientos" value={counts?.accounting_movements} />
          <Cell label="Viajeros" value={counts?.travelers} />
          <Cell label="Limpiezas" value={counts?.cleaning_tasks} />
          <Cell
            label="Conversaciones"
            value={counts?.conversations_total}
            sub={`${counts?.conversations_open ?? 0} open`}
          />
          <Cell label="Mensajes" value={counts?.messages} />
        </div>
        <ul className="space-y-1">
          {(scan?.checks ?? []).map((c) => (
            <li
              key={c.label}
              data-check={c.label}
              data-status={c.status}
              className="flex items-center gap-2 text-sm"
            >
              <CheckMark status={c.status} />
              <span className="font-medium">{c.label}</span>
              <span className="text-slate-600">{c.msg}</span>
            </li>
          ))}
        </ul>
      </Panel>

      <PricingInspector store={() => manager.getStore()} />
      <NavigationTests />

      <Panel title="Schema Structure">
        <div className="flex flex-wrap gap-1">
          {(scan?.tables ?? []).map((t) => (
            <span key={t} className="rounded bg-slate-100 px-2 py-0.5 font-mono text-xs">
              {t}
            </span>
          ))}
        </div>
      </Panel>

      {scan && scan.last_saved_at > 0 && (
        <div className="flex items-center gap-3 text-sm text-slate-600">
          <span>Última Sincronización</span>
          <span>{formatUserDateTime(scan.last_saved_at)}</span>
          <span className="rounded-full bg-emerald-100 px-2 py-0.5 text-emerald-700">Persistencia OK</span>
        </div>
      )}
    </section>
  );
}
