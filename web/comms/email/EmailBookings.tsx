import { AlertTriangle, CheckCircle2, Loader2, Mail, RefreshCw, X, XCircle } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { formatAmount, formatUserDate, type SQLiteStore } from '../../store';
import { commsStore } from '../ports';
import type { InboundSyncResult } from '../provider';
import { emailChannelProvider } from './email-provider';
import type { EmailIngest } from './ingest-store';

export interface EmailBookingsProps {
  store?: () => SQLiteStore;
  sync?: () => Promise<InboundSyncResult | void>;
}

const NOT_RUN = {
  offline: 'Sin conexión: no se han buscado correos.',
  busy: 'Ya hay una búsqueda de correos en curso.',
} as const;

const BADGES: Record<string, { label: string; className: string; icon?: ReactNode }> = {
  LINKED: {
    label: 'ENLAZADO',
    className: 'bg-green-100 text-green-700',
    icon: <CheckCircle2 className="h-3.5 w-3.5" aria-hidden="true" />,
  },
  PARSED: { label: 'PARSEADO', className: 'bg-blue-100 text-blue-700' },
  NEEDS_MANUAL: {
    label: 'MANUAL',
    className: 'bg-amber-100 text-amber-700',
    icon: <AlertTriangle className="h-3.5 w-3.5" aria-hidden="true" />,
  },
  ERROR: {
    label: 'ERROR',
    className: 'bg-red-100 text-red-700',
    icon: <XCircle className="h-3.5 w-3.5" aria-hidden="true" />,
  },
};
const NEW_BADGE = { label: 'NUEVO', className: 'bg-slate-100 text-slate-600' };

function StatusBadge({ status }: { status: string }) {
  const badge = BADGES[status] ?? NEW_BADGE;
  return (
    <span
      data-testid="ingest-status"
      className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-bold ${badge.className}`}
    >
      {'icon' in badge && badge.icon}
      {badge.label}
    </span>
  );
}

/** The parse as shown: only the fields the page reads, each checked for its type. */
function findings(row: EmailIngest) {
  const p = row.parsed_json;
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  const missing = Array.isArray(p.missing_fields)
    ? p.missing_fields.filter((f) => typeof f === 'string')
    : [];
  return {
    provider: text(p.provider) || row.provider || 'OTHER',
    guest: text(p.guest_name),
    code: text(p.provider_reservation_id),
    start: text(p.start_date),
    end: text(p.end_date),
    total: typeof p.total_price === 'number' ? p.total_price : 0,
    currency: text(p.currency),
    missing: missing as string[],
  };
}

function SummaryLine({
  label,
  value,
  keepWhole = false,
}: {
  label: string;
  value: string;
  keepWhole?: boolean;
}) {
  return (
    <div className="flex flex-wrap gap-x-2">
      <dt className="font-semibold text-slate-600">{label}</dt>
      <dd className={keepWhole ? 'whitespace-nowrap' : 'min-w-0 break-words'}>{value}</dd>
    </div>
  );
}

function Details({ row, onClose }: { row: EmailIngest; onClose: () => void }) {
  const f = findings(row);
  const structured = row.status === 'LINKED' || row.status === 'PARSED';
  return (
    <section
      aria-label="Detalles de Ingesta"
      className="space-y-4 rounded-xl border border-slate-200 bg-white p-4"
    >
      <div className="flex items-center justify-between">
        <h2 className="text-lg font-bold text-slate-900">Detalles de Ingesta</h2>
        <button
          type="button"
          aria-label="Cerrar"
          title="Cerrar"
          onClick={onClose}
          className="rounded-full p-1 text-slate-500 hover:bg-slate-100"
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      <div className="space-y-1 text-sm">
        <h3 className="text-xs font-bold uppercase tracking-wide text-slate-500">Resumen del Parser</h3>
        {structured ? (
          <dl className="space-y-1">
            <SummaryLine label="Huésped:" value={f.guest || 'N/A'} />
            <SummaryLine label="Localizador:" value={f.code || 'N/A'} />
            <SummaryLine
              label="Fechas:"
              value={`${formatUserDate(f.start)} / ${formatUserDate(f.end)}`}
              keepWhole
            />
            <SummaryLine label="Total:" value={formatAmount(f.total, f.currency)} keepWhole />
          </dl>
        ) : (
          <p className="text-slate-500">No se pudieron extraer datos estructurados.</p>
        )}
      </div>
      {row.error_message && (
        <div role="alert" className="rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-700">
          <p className="font-bold">Error detectado</p>
          <p className="break-words">{row.error_message}</p>
        </div>
      )}
      {f.missing.length > 0 && (
        <div className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800">
          <p className="font-bold">Campos Faltantes</p>
          <ul className="list-inside list-disc">
            {f.missing.map((field) => (
              <li key={field}>{field}</li>
            ))}
          </ul>
        </div>
      )}
      <div className="space-y-1">
        <h3 className="text-xs font-bold uppercase tracking-wide text-slate-500">Contenido del Correo</h3>
        <pre className="max-h-80 overflow-auto whitespace-pre-wrap break-words rounded-lg bg-slate-50 p-3 text-xs text-slate-700">
          {row.body_text}
        </pre>
      </div>
    </section>
  );
}

/** "Reservas por Email": the latest ingested e-mails and what the parser found in each. */
export function EmailBookings({
  store = commsStore,
  sync = () => emailChannelProvider.syncInbound(),
}: EmailBookingsProps) {
  const [rows, setRows] = useState<EmailIngest[]>([]);
  const [loading, setLoading] = useState(true);
  const [syncing, setSyncing] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const load = useCallback(
    () =>
      Promise.resolve()
        .then(() => store().getRecentEmailIngests(100))
        .then(setRows, (err: unknown) => {
          console.error('Error loading ingests:', err);
          toast.error('Error al cargar ingestas');
        })
        .finally(() => setLoading(false)),
    [store],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const fetchNew = async () => {
    setSyncing(true);
    try {
      const result = await sync();
      if (result && !result.ran) {
        toast.error(NOT_RUN[result.reason]);
        return;
      }
      await load();
      toast.success('Sincronización completada');
    } catch (err) {
      console.error('Sync error:', err);
      toast.error('Error en sincronización');
    } finally {
      setSyncing(false);
    }
  };

  const selected = rows.find((r) => r.id === selectedId) ?? null;

  return (
    <section data-page="EmailBookings" className="space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-black text-slate-900">
            <Mail className="h-6 w-6 text-indigo-600" aria-hidden="true" />
            Reservas por Email
          </h1>
          <p className="text-sm text-slate-500">Monitorea la ingesta automática de reservas desde Gmail</p>
        </div>
        <button
          type="button"
          onClick={() => void fetchNew()}
          disabled={syncing}
          className="inline-flex items-center gap-2 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white hover:bg-indigo-700 disabled:opacity-60"
        >
          <RefreshCw className={`h-4 w-4 ${syncing ? 'animate-spin' : ''}`} aria-hidden="true" />
          {syncing ? 'SINCRONIZANDO...' : 'BUSCAR NUEVOS EMAILS'}
        </button>
      </div>
      <div className="grid gap-6 lg:grid-cols-3">
        <div className="min-w-0 space-y-2 lg:col-span-2">
          {loading ? (
            <p className="flex items-center gap-2 text-slate-500">
              <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
              Cargando ingestas...
            </p>
          ) : rows.length === 0 ? (
            <p className="rounded-xl border border-dashed border-slate-300 p-8 text-center text-slate-500">
              No hay ingestas registradas aún.
            </p>
          ) : (
            <ul className="space-y-2" aria-label="Ingestas">
              {rows.map((row) => {
                const f = findings(row);
                const isSelected = row.id === selectedId;
                return (
                  <li key={row.id}>
                    <button
                      type="button"
                      data-testid="ingest-row"
                      aria-pressed={isSelected}
                      onClick={() => setSelectedId(row.id)}
                      className={`flex w-full min-w-0 items-start gap-3 rounded-xl border bg-white p-3 text-left hover:bg-slate-50 ${
                        isSelected ? 'border-indigo-500 ring-2 ring-indigo-200' : 'border-slate-200'
                      }`}
                    >
                      <Mail
                        className={`mt-0.5 h-5 w-5 shrink-0 ${f.provider === 'BOOKING' ? 'text-blue-600' : 'text-green-600'}`}
                        aria-hidden="true"
                      />
                      <span className="min-w-0 flex-1 space-y-0.5">
                        <span className="block text-xs font-semibold text-slate-500">
                          {`${f.provider} • ${formatUserDate(row.received_at)}`}
                        </span>
                        <span className="block truncate font-semibold text-slate-900">{row.subject}</span>
                        <span className="block truncate text-xs text-slate-500">{row.from_addr}</span>
                      </span>
                      <span className="flex shrink-0 flex-col items-end gap-1">
                        <StatusBadge status={String(row.status)} />
                        {f.missing.length > 0 && (
                          <span className="rounded-full bg-amber-50 px-2 py-0.5 text-xs font-semibold text-amber-700">
                            Datos Incompletos
                          </span>
                        )}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <div className="min-w-0">
          {selected ? (
            <Details row={selected} onClose={() => setSelectedId(null)} />
          ) : (
            <p className="rounded-xl border border-slate-200 bg-white p-6 text-center text-sm text-slate-500">
              Selecciona una ingesta para ver los detalles del parsing.
            </p>
          )}
        </div>
      </div>
    </section>
  );
}
