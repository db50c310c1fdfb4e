// The data tools page (/importers): both CSV imports, the backups and JSON restores, and the
// project's counts, all writing to one terminal under one busy flag.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { toast } from 'sonner';
import {
  Activity,
  AlertTriangle,
  CheckCircle2,
  Info,
  Package,
  Search,
  SkipForward,
  XCircle,
  Database,
  Download,
  FileJson,
  FileSpreadsheet,
  RefreshCw,
  Terminal,
  Upload,
  Users,
} from 'lucide-react';
import { alertAsync, confirmAsync, downloadBlob, progressToast } from '../../host';
import {
  APP_VERSION,
  DB_SCHEMA_VERSION,
  formatUserTime,
  notifyDataChanged,
  useDataRefresh,
  type ProjectCounts,
} from '../../store';
import {
  pendingTravelersCsv,
  pendingTravelersFileName,
  runFinancialImport,
  runTravelerImport,
  type LogMark,
  type PendingTraveler,
  type TravelerImportMode,
} from '../import';
import { card, primaryButton, secondaryButton } from '../ui';
import { isToolBusy, runExclusive, useToolBusy } from './busy';
import type { OpenedExchangeFile, RestoreProgress, ToolsPorts } from './ports';

type Tab = 'ACCOUNTING' | 'TRAVELERS' | 'BACKUP' | 'HEALTH';

const TABS: { key: Tab; label: string }[] = [
  { key: 'ACCOUNTING', label: 'Contabilidad' },
  { key: 'TRAVELERS', label: 'Viajeros' },
  { key: 'BACKUP', label: 'Backup' },
  { key: 'HEALTH', label: 'Estado' },
];

const MAX_LINES = 100;

interface TerminalLine {
  id: number;
  text: string;
  mark?: LogMark;
}

// The marks are the emoji the lines are written with; those without one are icons.
const MARKS: Record<LogMark, { emoji?: string; Icon: typeof Info; className: string }> = {
  ok: { emoji: '✅', Icon: CheckCircle2, className: 'text-emerald-400' },
  error: { emoji: '❌', Icon: XCircle, className: 'text-red-400' },
  warning: { emoji: '⚠️', Icon: AlertTriangle, className: 'text-amber-300' },
  info: { Icon: Info, className: 'text-sky-300' },
  search: { emoji: '🔍', Icon: Search, className: 'text-sky-300' },
  package: { emoji: '📦', Icon: Package, className: 'text-indigo-300' },
  skip: { Icon: SkipForward, className: 'text-slate-300' },
};

let lineIds = 0;

const amount = (n: number | undefined) => new Intl.NumberFormat('es-ES').format(n ?? 0);

const LIST_NAMES: Record<string, string> = {
  travelers: 'viajeros',
  bookings: 'reservas',
  stays: 'estancias',
  movements: 'movimientos',
  cleaning_tasks: 'limpiezas',
  maintenance_issues: 'incidencias',
  conversations: 'conversaciones',
  messages: 'mensajes',
  channel_connections: 'conexiones',
  calendar_events: 'eventos de calendario',
};

/** The progress toast's text for a step of the data import. */
function progressText(p: RestoreProgress): string {
  if (p.step === 'save') return 'Guardando el proyecto...';
  const of = `${amount(p.done)} de ${amount(p.total)}`;
  if (p.step === 'calendar') return `Reconstruyendo el calendario: ${of} reservas`;
  return `Importando ${LIST_NAMES[p.key ?? ''] ?? p.key ?? 'filas'}: ${of} filas`;
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));
const time = () => formatUserTime(new Date(), { seconds: true });

/** A file choice styled as a drop face; the input stays a real one (labels, keyboard, tests). */
function FilePick({
  label,
  hint,
  accept,
  disabled,
  onChange,
  testId,
}: {
  label: string;
  hint?: string;
  accept: string;
  disabled: boolean;
  onChange: (e: ChangeEvent<HTMLInputElement>) => void;
  testId: string;
}) {
  return (
    <label
      className={`flex cursor-pointer flex-col items-center gap-1 rounded-xl border-2 border-dashed border-slate-300 p-4 text-center hover:border-indigo-400 ${
        disabled ? 'cursor-not-allowed opacity-50' : ''
      }`}
    >
      <Upload className="h-6 w-6 text-indigo-500" aria-hidden />
      <span className="font-semibold text-slate-700">{label}</span>
      {hint && <span className="text-xs text-slate-500">{hint}</span>}
      <input
        type="file"
        accept={accept}
        disabled={disabled}
        onChange={onChange}
        data-tool={testId}
        className="sr-only"
        aria-label={label}
      />
    </label>
  );
}

interface Progress {
  done: number;
  total: number;
}

export function Importers({ ports }: { ports: ToolsPorts }) {
  const [tab, setTab] = useState<Tab>('ACCOUNTING');
  const busy = useToolBusy();
  const [lines, setLines] = useState<TerminalLine[]>([]);
  const [counts, setCounts] = useState<ProjectCounts | null>(null);
  const [mode, setMode] = useState<TravelerImportMode>('FLEXIBLE');
  const [pending, setPending] = useState<PendingTraveler[]>([]);
  const [progress, setProgress] = useState<Progress | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const log = useCallback((text: string, mark?: LogMark) => {
    if (!mounted.current) return;
    const line = { id: ++lineIds, text: `${time()}: ${text}`, mark };
    setLines((prev) => [line, ...prev].slice(0, MAX_LINES));
  }, []);
  const clearLog = () => setLines([]);
  const onProgress = useCallback((done: number, total: number) => {
    if (mounted.current) setProgress({ done, total });
  }, []);

  const readCounts = useCallback(() => {
    ports
      .getStore()
      .getCounts()
      .then((c) => mounted.current && setCounts(c))
      .catch((err: unknown) => console.error('[Importers] counts', err));
  }, [ports]);

  useEffect(() => readCounts(), [readCounts, tab]);

  // An import raises the signal for many rows: the counts are read again once things settle,
  // and not while a tool runs (it reads them itself when it ends).
  const refreshTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const scheduleCounts = useCallback(() => {
    if (refreshTimer.current || isToolBusy()) return;
    refreshTimer.current = setTimeout(() => {
      refreshTimer.current = null;
      readCounts();
    }, 500);
  }, [readCounts]);
  useEffect(
    () => () => {
      if (refreshTimer.current) clearTimeout(refreshTimer.current);
    },
    [],
  );
  useDataRefresh(scheduleCounts, ['all']);

  const importFinancial = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    if (!file) return;
    await runExclusive(async () => {
      clearLog();
      try {
        const text = await file.text();
        await runFinancialImport(ports.getStore(), text, log, onProgress, {
          saveProject: () => ports.saveProject(),
          fileName: file.name,
        });
      } catch (err) {
        log(`Error: ${message(err)}`, 'error');
      }
    });
    input.value = '';
    readCounts();
  };

  const importTravelers = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    if (!file) return;
    await runExclusive(async () => {
      clearLog();
      try {
        const text = await file.text();
        const result = await runTravelerImport(ports.getStore(), text, log, onProgress, {
          mode,
          saveProject: () => ports.saveProject(),
          fileName: file.name,
        });
        if (result.ok && mounted.current) setPending(result.pendingList);
      } catch (err) {
        log(`Error: ${message(err)}`, 'error');
      }
    });
    input.value = '';
    readCounts();
  };

  const exportPending = () => {
    if (pending.length === 0) return;
    const blob = new Blob([pendingTravelersCsv(pending)], { type: 'text/csv;charset=utf-8;' });
    ports.triggerDownload(blob, pendingTravelersFileName());
  };

  const fullBackup = async () => {
    if (
      !(await confirmAsync(
        'Se va a generar una copia completa (BD + Config + Channel Manager).\n\n¿Desea continuar?',
      ))
    )
      return;
    await runExclusive(async () => {
      log('Generando Backup Completo...', 'package');
      // opened now, while the click still allows a window
      const popup = window.open('', '_blank');
      if (popup) popup.document.body.textContent = 'Generando backup... Espere por favor.';
      else log('Popup bloqueado. Se intentará descarga directa (puede fallar en iOS).', 'warning');
      try {
        await new Promise((r) => setTimeout(r, 100));
        const { blob, filename } = await ports.exportFullBackupZip();
        if (popup && !popup.closed) {
          popup.document.body.replaceChildren();
          downloadBlob(blob, filename, {
            doc: popup.document,
            text: 'Descargando...',
            revokeAfterMs: 2000,
            afterRevoke: () => popup.close(),
          });
        } else {
          ports.triggerDownload(blob, filename);
        }
        log(`Export generado: ${filename} (${Math.round(blob.size / 1024)} KB)`, 'ok');
      } catch (err) {
        if (popup && !popup.closed) popup.close();
        log(`Error exportando: ${message(err)}`, 'error');
        console.error(err);
        await alertAsync(`Error al crear el backup: ${message(err)}`);
      }
    });
  };

  const simpleExport = (work: () => Promise<void>) => () => void runExclusive(work);

  const restore = (kind: 'DATA' | 'STRUCTURE') => async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    if (!file) return;
    if (!file.name.toLowerCase().endsWith('.json')) {
      log('Error: Solo se aceptan archivos .json', 'error');
      input.value = '';
      toast.error('Error: El archivo debe ser un JSON válido (.json)');
      return;
    }
    await runExclusive(async () => {
      log(`Validando archivo: ${file.name}`);
      const progress = progressToast(`Leyendo ${file.name}...`);
      let opened: OpenedExchangeFile | null = null;
      try {
        try {
          opened = await ports.openExchangeFile(file);
        } catch {
          throw new Error('El archivo no contiene JSON válido');
        }
        const { head } = opened;
        const fileSchema = Number(head.schemaVersion ?? 0) || 0;
        log(
          `Backup Info: App v${typeof head.appVersion === 'string' ? head.appVersion : 'Unknown'} (Schema ${fileSchema})`,
          'info',
        );
        log(`Current System: App v${APP_VERSION} (Schema ${DB_SCHEMA_VERSION})`, 'info');
        if (fileSchema > DB_SCHEMA_VERSION)
          log(
            `ADVERTENCIA: El backup es de una versión de esquema superior (${fileSchema} > ${DB_SCHEMA_VERSION}). Podría haber incompatibilidades.`,
            'warning',
          );
        const legacy = head.schemaVersion === undefined || head.schemaVersion === null;
        const has = (key: string) => head.keys.includes(key);
        if (kind === 'DATA') {
          if (!has('travelers') && !has('bookings') && !has('movements'))
            throw new Error('El JSON no contiene datos válidos (falta travelers, bookings, movements)');
          log(`Validación OK: ${head.keys.length} tablas encontradas`, 'ok');
          const result = await ports.importProjectDataOnly(opened, (p) => progress.update(progressText(p)));
          if (result.success) {
            if (legacy)
              log('Backup antiguo detectado (Schema 0). Se ha adaptado automáticamente.', 'warning');
            log('Datos restaurados correctamente.', 'ok');
            for (const [table, rows] of Object.entries(result.counts ?? {}))
              if (rows > 0) log(`   > ${table}: ${rows} registros`);
            const real = result.realCounts;
            log(`> viajeros: ${real?.travelers ?? 0}`);
            log(`> reservas: ${real?.bookings ?? 0}`);
            log(`> movimientos: ${real?.accounting ?? 0}`);
            notifyDataChanged('all');
            log('Restauración completada: Datos', 'ok');
            progress.success(
              `Restauración completada: datos importados. Reservas: ${amount(real?.bookings)} · Viajeros: ${amount(real?.travelers)} · Movimientos: ${amount(real?.accounting)}`,
            );
          } else {
            // The import is one transaction: a refused file or a failed table changed nothing.
            log('Importación rechazada: no se ha cambiado nada.', 'error');
            for (const [name, text] of Object.entries(result.errors ?? {}))
              log(`   Error en ${name}: ${text}`, 'error');
            progress.error(
              `No se ha importado nada: ${Object.values(result.errors ?? {})[0] ?? 'Error desconocido'}`,
            );
          }
        } else {
          if (!has('properties') && !has('apartments'))
            throw new Error('El JSON no contiene estructura válida (falta properties, apartments)');
          log('Validación OK: Estructura de proyecto válida', 'ok');
          const result = await ports.importProjectStructureOnly(opened);
          if (!result.success) throw new Error(result.error ?? 'Error desconocido');
          if (legacy) log('Backup antiguo detectado (Schema 0). Se ha adaptado la estructura.', 'warning');
          log('Estructura restaurada correctamente', 'ok');
          if (!result.properties) log('No se insertaron properties: revisar mapping del backup', 'warning');
          else {
            log(`> propiedades: ${result.properties}`);
            log(`> apartamentos: ${result.apartments ?? 0}`);
            if (result.settings) log(`> configuración: ${result.settings} registro asegurado`);
          }
          notifyDataChanged('all');
          log('Restauración completada: Estructura', 'ok');
          progress.success(
            `Restauración completada: estructura importada. Propiedades: ${amount(result.properties)} · Apartamentos: ${amount(result.apartments)}`,
          );
        }
      } catch (err) {
        log(`Error en restauración: ${message(err)} `, 'error');
        progress.error(`Error al restaurar: ${message(err)}`);
      } finally {
        opened?.close();
      }
    });
    input.value = '';
    readCounts();
  };

  const modeSwitch = (
    <label className="flex items-center gap-3">
      <input
        type="checkbox"
        role="switch"
        checked={mode === 'FLEXIBLE'}
        onChange={() => setMode((m) => (m === 'FLEXIBLE' ? 'STRICT' : 'FLEXIBLE'))}
        className="h-5 w-5 accent-indigo-600"
      />
      <span>
        <span className="block font-semibold text-slate-700">Modo Flexible</span>
        <span className="block text-xs text-slate-500">
          {mode === 'FLEXIBLE'
            ? 'Permite importar viajeros sin documento (pendientes).'
            : 'Solo importa viajeros con DNI/Pasaporte válido.'}
        </span>
      </span>
    </label>
  );

  return (
    <section data-page="Importers" className="space-y-4 p-4 sm:p-6">
      <header>
        <h1 className="text-2xl font-bold text-slate-800">Herramientas</h1>
        <p className="text-sm text-slate-500">Importación inteligente y copias de seguridad.</p>
      </header>
      <div role="tablist" className="flex flex-wrap gap-1 rounded-xl bg-slate-100 p-1">
        {TABS.map(({ key, label }) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            onClick={() => setTab(key)}
            className={`rounded-lg px-3 py-1.5 text-sm font-medium ${
              tab === key ? 'bg-white text-indigo-700 shadow' : 'text-slate-600 hover:text-slate-800'
            }`}
          >
            {label}
          </button>
        ))}
      </div>

      <div className="grid gap-4 lg:grid-cols-2">
        <div className="space-y-4">
          {tab === 'ACCOUNTING' && (
            <div className={card}>
              <h2 className="mb-1 flex items-center gap-2 text-lg font-semibold text-slate-800">
                <FileSpreadsheet className="h-5 w-5 text-indigo-600" aria-hidden />
                Contabilidad & Gastos
              </h2>
              <p className="mb-3 text-sm text-slate-500">
                Importa CSV de Ingresos/Gastos (Formato con punto y coma).
              </p>
              <FilePick
                label="Subir CSV de Movimientos"
                hint="Autodetecta: Fecha, Tipo, Importe (Bruto/Neto), IVA."
                accept=".csv"
                disabled={busy}
                onChange={(e) => void importFinancial(e)}
                testId="financial"
              />
            </div>
          )}

          {tab === 'TRAVELERS' && (
            <div className={card}>
              <h2 className="mb-1 flex items-center gap-2 text-lg font-semibold text-slate-800">
                <Users className="h-5 w-5 text-indigo-600" aria-hidden />
                Importador CRM Viajeros
              </h2>
              <p className="mb-3 text-sm text-slate-500">
                Enriquece tu base de datos con datos personales para Marketing.
              </p>
              <FilePick
                label="Subir CSV de Clientes"
                hint="Columnas: NOMBRE, APELLIDOS, DNI, EMAIL, CHECK IN..."
                accept=".csv"
                disabled={busy}
                onChange={(e) => void importTravelers(e)}
                testId="travelers"
              />
              {pending.length > 0 && (
                <div className="mt-4 rounded-xl border border-amber-200 bg-amber-50 p-3" data-pending>
                  <p className="font-semibold text-amber-800">{pending.length} Viajeros Pendientes</p>
                  <p className="mb-2 text-sm text-amber-700">
                    Se han importado pero les falta el Documento ID.
                  </p>
                  <button type="button" className={secondaryButton} onClick={exportPending}>
                    <Download className="h-4 w-4" aria-hidden /> Exportar CSV para completar
                  </button>
                </div>
              )}
            </div>
          )}

          {tab === 'BACKUP' && (
            <>
              <div className={card}>
                <h2 className="mb-2 flex items-center gap-2 text-lg font-semibold text-slate-800">
                  <Download className="h-5 w-5 text-indigo-600" aria-hidden /> Exportar
                </h2>
                <button
                  type="button"
                  className={primaryButton}
                  disabled={busy}
                  onClick={() => void fullBackup()}
                >
                  <Database className="h-4 w-4" aria-hidden /> Exportar TODO ahora
                </button>
                <p className="mt-1 text-xs text-slate-500">
                  Estructura + Datos + Configuración (.varnelo / .zip)
                </p>
                <div className="mt-3 flex flex-wrap gap-2">
                  <button
                    type="button"
                    className={secondaryButton}
                    disabled={busy}
                    onClick={simpleExport(() => ports.exportProjectDataOnly())}
                  >
                    Datos Operacionales
                  </button>
                  <button
                    type="button"
                    className={secondaryButton}
                    disabled={busy}
                    onClick={simpleExport(() => ports.exportProjectStructureOnly())}
                  >
                    Solo Estructura (Propiedades)
                  </button>
                </div>
              </div>
              <div className={card}>
                <h2 className="mb-2 flex items-center gap-2 text-lg font-semibold text-slate-800">
                  <Users className="h-5 w-5 text-indigo-600" aria-hidden /> Importar Viajeros
                </h2>
                {modeSwitch}
                <div className="mt-3">
                  <FilePick
                    label="Seleccionar CSV"
                    accept=".csv"
                    disabled={busy}
                    onChange={(e) => void importTravelers(e)}
                    testId="travelers-backup"
                  />
                </div>
              </div>
              <div className={card}>
                <h2 className="mb-2 flex items-center gap-2 text-lg font-semibold text-slate-800">
                  <FileJson className="h-5 w-5 text-indigo-600" aria-hidden /> Restaurar Copia
                </h2>
                <div className="grid gap-2 sm:grid-cols-2">
                  <FilePick
                    label="Cargar JSON de Datos"
                    accept=".json"
                    disabled={busy}
                    onChange={(e) => void restore('DATA')(e)}
                    testId="restore-data"
                  />
                  <FilePick
                    label="Cargar JSON de Estructura"
                    accept=".json"
                    disabled={busy}
                    onChange={(e) => void restore('STRUCTURE')(e)}
                    testId="restore-structure"
                  />
                </div>
              </div>
            </>
          )}

          {tab === 'HEALTH' && (
            <div className={card}>
              <h2 className="mb-3 flex items-center gap-2 text-lg font-semibold text-slate-800">
                <Activity className="h-5 w-5 text-indigo-600" aria-hidden /> Salud del Proyecto
              </h2>
              <div className="grid grid-cols-2 gap-2 sm:grid-cols-4" data-counts>
                {counts &&
                  Object.entries(counts).map(([name, value]) => (
                    <div key={name} className="rounded-lg bg-slate-50 p-3 text-center" data-count={name}>
                      <div className="text-2xl font-bold text-slate-800">{value}</div>
                      <div className="text-xs break-all text-slate-500">{name}</div>
                    </div>
                  ))}
              </div>
            </div>
          )}
        </div>

        <div className="flex min-w-0 flex-col rounded-xl bg-slate-900 p-3 text-slate-100 shadow-sm">
          <div className="mb-2 flex items-center justify-between gap-2">
            <h2 className="flex items-center gap-2 text-sm font-semibold">
              <Terminal className="h-4 w-4" aria-hidden />
              <RefreshCw className={`h-4 w-4 ${busy ? 'animate-spin' : ''}`} aria-hidden /> Terminal
            </h2>
            {busy && progress && (
              <span className="text-xs text-emerald-300" role="status" data-progress>
                Procesando línea {progress.done} de {progress.total}
              </span>
            )}
          </div>
          <ol className="max-h-[28rem] min-h-[12rem] overflow-auto font-mono text-xs" data-terminal>
            {lines.length === 0 ? (
              <li className="text-slate-300">Esperando acción...</li>
            ) : (
              lines.map((line) => {
                const mark = line.mark ? MARKS[line.mark] : null;
                return (
                  <li
                    key={line.id}
                    className="flex gap-1 break-words whitespace-pre-wrap"
                    data-mark={line.mark}
                  >
                    {mark && !mark.emoji && (
                      <mark.Icon className={`mt-0.5 h-3 w-3 shrink-0 ${mark.className}`} aria-hidden />
                    )}
                    <span className="min-w-0">{mark?.emoji ? `${mark.emoji} ${line.text}` : line.text}</span>
                  </li>
                );
              })
            )}
          </ol>
        </div>
      </div>
    </section>
  );
}
