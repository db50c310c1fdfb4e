import { AlertTriangle, RefreshCw } from 'lucide-react';
import { ChannelIcon, StatTile } from './badges';
import { CloseButton } from './dialog-parts';
import { feedStats, proxyUsed } from './page-model';
import { channelDates } from './ports';
import type { CalendarEvent, ChannelConnection } from './store';
import { ModalDialog } from '../dialog';

const FAILED = new Set(['ERROR', 'INVALID_TOKEN', 'TOKEN_CADUCADO', 'BLOCKED']);

function alertText(c: ChannelConnection): string {
  if (c.last_status === 'BLOCKED')
    return (
      c.sync_log || 'El proveedor devolvio HTML/Captcha en lugar del iCal. Reintento automatico pausado.'
    );
  if (c.last_status === 'INVALID_TOKEN' || c.last_status === 'TOKEN_CADUCADO')
    return 'Token inválido/caducado. Pega un nuevo enlace.';
  return c.sync_log || 'Error desconocido durante la sincronización.';
}

/** One connection in full: its failure, feed, last sync, what the feed carries and its log. */
export function ConnectionDetailModal({
  connection,
  events,
  onClose,
  onRetry,
}: {
  connection: ChannelConnection;
  events: readonly CalendarEvent[];
  onClose: () => void;
  onRetry: () => void | Promise<void>;
}) {
  const stats = feedStats(events);
  const status = connection.last_status ?? '';
  const lastSync = connection.last_sync
    ? channelDates().formatTimestampForUser(connection.last_sync)
    : 'Nunca';

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-2 sm:p-4">
      <ModalDialog
        label="Detalle de conexión"
        onClose={onClose}
        className="max-h-full w-full max-w-2xl space-y-4 overflow-y-auto rounded-2xl bg-white p-4 shadow-xl sm:p-5"
      >
        <div className="flex items-start gap-3">
          <ChannelIcon channel={connection.channel_name} className="mt-1 h-6 w-6 flex-none text-slate-600" />
          <div className="min-w-0 flex-1">
            <h3 className="truncate text-lg font-black text-slate-900">
              {connection.alias || connection.channel_name}
            </h3>
            <p className="text-xs font-bold whitespace-pre-wrap text-slate-500">
              {connection.channel_name}
              {connection.force_direct ? ' Directo' : ''}
            </p>
          </div>
          <CloseButton onClick={onClose} />
        </div>

        {FAILED.has(status) && (
          <div role="alert" className="rounded-xl border border-red-200 bg-red-50 p-3 text-sm text-red-800">
            <p className="flex items-center gap-2 font-black">
              <AlertTriangle aria-hidden className="h-4 w-4" />
              {status === 'BLOCKED' ? 'Bloqueado por proveedor' : 'Error detectado'}
            </p>
            <p className="mt-1 break-words whitespace-pre-wrap">{alertText(connection)}</p>
            {status !== 'BLOCKED' && (
              <button
                type="button"
                onClick={() => void onRetry()}
                className="mt-2 inline-flex items-center rounded-lg bg-red-600 px-3 py-1.5 text-xs font-bold whitespace-pre-wrap text-white"
              >
                <RefreshCw aria-hidden className="h-3 w-3" /> Reintentar Ahora
              </button>
            )}
          </div>
        )}

        <section className="space-y-1">
          <h4 className="text-xs font-bold uppercase text-slate-500">URL iCal Source</h4>
          <p className="text-xs font-bold text-slate-600">{connection.connection_type ?? 'ICAL'}</p>
          <p className="rounded-lg bg-slate-50 p-2 font-mono text-xs break-all text-slate-700">
            {connection.ical_url}
          </p>
        </section>

        <div className="grid gap-3 sm:grid-cols-2">
          <section className="space-y-1 rounded-xl border border-slate-200 p-3 text-sm">
            <h4 className="text-xs font-bold whitespace-pre-wrap text-slate-500 uppercase">
              {' '}
              Estado Sincronización
            </h4>
            <p>
              Último Sync: <strong>{lastSync}</strong>
            </p>
            <p>
              Estado: <strong>{status === 'INVALID_TOKEN' ? 'TOKEN INVÁLIDO' : status}</strong>
            </p>
            <p>
              Proxy Usado: <strong>{proxyUsed(connection)}</strong>
            </p>
          </section>
          <section className="space-y-1 rounded-xl border border-slate-200 p-3 text-sm">
            <h4 className="text-xs font-bold whitespace-pre-wrap text-slate-500 uppercase">
              {' '}
              Capacidad Detectada
            </h4>
            {stats.enriched ? (
              <>
                <p className="flex items-center gap-1 font-bold">✨ iCal Enriquecido</p>
                <p className="text-xs text-slate-600">
                  Detectamos descripciones detalladas o nombres de huéspedes. Varnelo puede importar algunos
                  datos extra.
                </p>
              </>
            ) : (
              <>
                <p className="flex items-center gap-1 font-bold">📅 Disponibilidad Simple</p>
                <p className="text-xs text-slate-600">
                  Este iCal parece contener solo bloqueos de fechas sin detalles de huésped o precio.
                </p>
              </>
            )}
          </section>
        </div>

        <section className="space-y-2">
          <h4 className="text-xs font-bold uppercase text-slate-500">Estadísticas del Último Pull</h4>
          <div data-stats className="grid grid-cols-2 gap-2 sm:grid-cols-4">
            <StatTile label="Total Eventos" value={stats.total} />
            <StatTile label="Confirmados" value={stats.confirmed} color="text-emerald-700" />
            <StatTile label="Cancelados" value={stats.cancelled} color="text-red-700" />
            <StatTile label="All Day" value={stats.allDay} />
            <StatTile label="Con Timezone" value={stats.withTimezone} />
            <StatTile label="Con Duration" value={stats.withDuration} />
            <StatTile label="Recurrentes" value={stats.recurrent} />
          </div>
        </section>

        <section className="space-y-1">
          <h4 className="text-xs font-bold uppercase text-slate-500">Sync Log Completo</h4>
          <pre
            data-sync-log
            className="max-h-48 overflow-auto rounded-lg bg-slate-900 p-3 text-xs break-words whitespace-pre-wrap text-slate-100"
          >
            {connection.sync_log || 'No hay logs disponibles.'}
          </pre>
        </section>
      </ModalDialog>
    </div>
  );
}
