// The diagnostics page's scan of the open project, its fix log and its report. Every table
// named here is a fixed name of this file, never one read from the database or the user.
import { APP_VERSION, formatUserTime } from '../store';
import type { DiagnosticsManager } from './ports';

export type CheckStatus = 'ok' | 'warn' | 'fail';
export interface Check {
  label: string;
  status: CheckStatus;
  msg: string;
}

export interface ScanCounts {
  bookings: number;
  accounting_movements: number;
  travelers: number;
  cleaning_tasks: number;
  messages: number;
  conversations_total: number;
  conversations_open: number;
}

export interface ScanMetrics {
  arrivals: number;
  departures: number;
  active: number;
  pending: number;
  upcoming: number;
}

export interface ScanResult {
  project_id: string;
  storage_mode: string;
  save_state: string;
  last_saved_at: number;
  timezone: string;
  tables: string[];
  counts: ScanCounts;
  metrics: ScanMetrics;
  fallback: boolean;
  checks: Check[];
}

const COUNTED = [
  'bookings',
  'accounting_movements',
  'travelers',
  'cleaning_tasks',
  'messages',
  'conversations',
] as const;
/** Tables whose presence the checks report. */
export const REQUIRED_TABLES = [
  'bookings',
  'accounting_movements',
  'media_assets',
  'conversations',
  'cleaning_tasks',
];
export const STUCK_SAVE_MS = 15_000;
export const FIX_LOG_LINES = 10;

/** Open when the page's own query (before the hash) has diag=1, or the storage key is "1". */
export function diagnosticsGateOpen(location: Pick<Location, 'search'> = window.location): boolean {
  try {
    if (new URLSearchParams(location.search).get('diag') === '1') return true;
    return globalThis.localStorage?.getItem('vn_enable_diagnostics') === '1';
  } catch {
    return false;
  }
}

function storedProjectId(): string | null {
  try {
    return globalThis.localStorage?.getItem('varnelo_last_project') ?? null;
  } catch {
    return null;
  }
}

/** The local calendar date of the machine, YYYY-MM-DD. */
export function localToday(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** The "Estado Guardado" check, for a project kept in a linked file only. */
export function saveStateCheck(manager: DiagnosticsManager, now = Date.now()): Check | null {
  if (manager.storageMode !== 'file') return null;
  const label = 'Estado Guardado';
  if (!manager.isSavingToFile) return { label, status: 'ok', msg: 'Sistema de persistencia en reposo.' };
  // The running write is timed from its own start: a long rest before it is no lock.
  const started = manager.fileSaveStartedAt ?? now;
  if (now - started > STUCK_SAVE_MS) {
    return { label, status: 'fail', msg: 'Posible bloqueo: guardado dura > 15s.' };
  }
  return { label, status: 'warn', msg: 'Operación de guardado en curso...' };
}

/**
 * Runs the scan. Failing counts and metrics do not stop it; a failure of the whole scan is
 * thrown to the caller, which keeps the previous result.
 */
export async function runScan(manager: DiagnosticsManager, now = new Date()): Promise<ScanResult> {
  const store = manager.getStore();
  const settings = await store.getSettings().catch(() => null);
  const timezone =
    typeof settings?.default_timezone === 'string' && settings.default_timezone
      ? settings.default_timezone
      : 'UTC';
  const tables = (await store.query("SELECT name FROM sqlite_master WHERE type='table'")).map((r) =>
    String(r.name),
  );

  const countOf = async (sql: string) => {
    try {
      return Number((await store.query(sql))[0]?.c ?? 0) || 0;
    } catch {
      return 0;
    }
  };
  const [bookings, movements, travelers, cleaning, messages, conversations] = await Promise.all(
    COUNTED.map((t) => countOf(`SELECT COUNT(*) as c FROM ${t}`)),
  );
  // Metric counts fail loudly: the metrics step keeps what it reached.
  const exact = async (sql: string, params: unknown[]) =>
    Number((await store.query(sql, params))[0]?.c ?? 0) || 0;
  const open = await countOf("SELECT COUNT(*) as c FROM conversations WHERE status = 'OPEN'");
  const counts: ScanCounts = {
    bookings,
    accounting_movements: movements,
    travelers,
    cleaning_tasks: cleaning,
    messages,
    conversations_total: conversations,
    conversations_open: open,
  };

  const metrics: ScanMetrics = { arrivals: 0, departures: 0, active: 0, pending: 0, upcoming: 0 };
  const fallback = bookings > 0 && movements === 0;
  try {
    const zone = settings?.default_timezone ? String(settings.default_timezone) : 'Europe/Madrid';
    const property = manager.getActivePropertyId();
    const today = localToday(now);
    metrics.arrivals = (await store.getUpcomingArrivals(0, property, zone)).length;
    metrics.departures = await exact('SELECT COUNT(*) as c FROM bookings WHERE check_out = ?', [today]);
    metrics.active = await exact('SELECT COUNT(*) as c FROM bookings WHERE check_in <= ? AND check_out > ?', [
      today,
      today,
    ]);
    metrics.pending = (await store.getPendingCheckins(1, property, zone)).length;
    metrics.upcoming = (await store.getUpcomingArrivals(7, property, zone)).length;
  } catch (err) {
    console.warn('Heuristics failed', err);
  }

  const checks: Check[] = [];
  if (fallback) {
    checks.push({
      label: 'Coherencia de Métricas',
      status: 'warn',
      msg: 'Contabilidad vacía con reservas existentes. Modo fallback activo.',
    });
  } else if (bookings > 0 && Number.isNaN(metrics.arrivals)) {
    checks.push({
      label: 'Coherencia de Métricas',
      status: 'fail',
      msg: 'Error de cálculo en llegadas (NaN).',
    });
  } else {
    checks.push({
      label: 'Coherencia de Métricas',
      status: 'ok',
      msg: 'Datos de reservas y contabilidad sincronizados.',
    });
  }
  for (const name of REQUIRED_TABLES) {
    checks.push(
      tables.includes(name)
        ? { label: `Tabla: ${name}`, status: 'ok', msg: 'Presente en el esquema.' }
        : { label: `Tabla: ${name}`, status: 'fail', msg: 'Falta en el esquema. Requiere migración.' },
    );
  }
  const saveCheck = saveStateCheck(manager, now.getTime());
  if (saveCheck) checks.push(saveCheck);

  return {
    project_id: storedProjectId() || manager.currentProjectId || 'Unknown',
    storage_mode: manager.storageMode || 'Unknown',
    save_state: manager.fileSaveState || 'idle',
    last_saved_at: manager.lastSyncedAt ?? 0,
    timezone,
    tables,
    counts,
    metrics,
    fallback,
    checks,
  };
}

/** The fix log with one more line, keeping the last ten. */
export function appendFixLog(log: readonly string[], text: string, now = new Date()): string[] {
  return [...log, `[${formatUserTime(now, { seconds: true })}] ${text}`].slice(-FIX_LOG_LINES);
}

export function scanFailureLine(err: unknown): string {
  return `Error en ejecución de diagnósticos: ${messageOf(err)}`;
}

/** The copyable report; it never carries the settings row. */
export function buildReport(scan: ScanResult | null, fixLogs: readonly string[], now = new Date()) {
  return {
    timestamp: now.toISOString(),
    app_version: APP_VERSION,
    project_id: scan?.project_id ?? 'Unknown',
    storage_mode: scan?.storage_mode ?? 'Unknown',
    timezone: scan?.timezone ?? 'UTC',
    counts: scan?.counts ?? null,
    metrics: scan?.metrics ?? null,
    checks: scan?.checks ?? [],
    tables: scan?.tables ?? [],
    fix_logs: [...fixLogs],
  };
}

/** The verdict of "Analizar Bloqueos". */
export function navigationVerdict(manager: DiagnosticsManager): string {
  if (!manager.currentProjectId) return 'BLOQUEO: No hay project_id activo en ProjectManager.';
  if (!manager.getStore().isReady()) return 'BLOQUEO: El almacén de datos (Store) no está inicializado.';
  return 'Contexto actual OK.';
}

export const MEDIA_ASSETS_DDL =
  'CREATE TABLE IF NOT EXISTS media_assets (id TEXT PRIMARY KEY, site_id TEXT, filename TEXT, mime_type TEXT, size INTEGER, data_base64 TEXT, width INTEGER, height INTEGER, created_at INTEGER)';

/** A tile value: longer than 20 characters shows its first 20 and "...". */
export const tileText = (value: string) => (value.length > 20 ? `${value.slice(0, 20)}...` : value);
