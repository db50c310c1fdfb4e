import { Building2, Globe, Home } from 'lucide-react';
import type { ReactNode } from 'react';
import { connectionStatus, type StatusTone } from './page-model';
import { channelDates } from './ports';
import type { ChannelConnection } from './store';

/** The icon of a channel. */
export function ChannelIcon({ channel, className }: { channel: string; className?: string }) {
  if (channel === 'AIRBNB') return <Home aria-hidden className={className} />;
  if (channel === 'BOOKING') return <Building2 aria-hidden className={className} />;
  return <Globe aria-hidden className={className} />;
}

const CHANNEL_LABEL: Record<string, string> = { AIRBNB: ' Airbnb', BOOKING: ' Booking' };

export function ChannelBadge({ channel }: { channel: string }) {
  const tone =
    channel === 'AIRBNB'
      ? 'bg-rose-50 text-rose-700'
      : channel === 'BOOKING'
        ? 'bg-blue-50 text-blue-700'
        : 'bg-slate-100 text-slate-700';
  return (
    <span className={`inline-flex items-center rounded-full px-2 py-0.5 text-xs font-bold ${tone}`}>
      <ChannelIcon channel={channel} className="h-3 w-3" />
      {CHANNEL_LABEL[channel] ?? ` ${channel}`}
    </span>
  );
}

const TONES: Record<StatusTone, string> = {
  paused: 'bg-slate-200 text-slate-600',
  ok: 'bg-emerald-100 text-emerald-700',
  error: 'bg-red-100 text-red-700',
  offline: 'bg-amber-100 text-amber-800',
  blocked: 'bg-slate-700 text-white',
  token: 'bg-red-800 text-white',
  pending: 'bg-slate-100 text-slate-500',
  stale: 'bg-amber-50 text-amber-600',
  incomplete: 'bg-amber-100 text-amber-800',
};

export function ConnectionStatusBadge({
  connection,
  now,
}: {
  connection: Pick<ChannelConnection, 'last_status' | 'enabled' | 'last_sync'>;
  now?: number;
}) {
  const { label, tone } = connectionStatus(connection, now);
  return (
    <span data-status={tone} className="inline-flex flex-col items-end gap-0.5">
      <span className={`rounded-full px-2 py-0.5 text-xs font-bold whitespace-pre-wrap ${TONES[tone]}`}>
        {label}
      </span>
      {tone !== 'paused' && (connection.last_sync ?? 0) > 0 && (
        <span className="text-[11px] text-slate-400">
          {channelDates().formatTimestampForUser(connection.last_sync)}
        </span>
      )}
    </span>
  );
}

export function StatTile({
  label,
  value,
  icon,
  color = 'text-slate-900',
}: {
  label: string;
  value: ReactNode;
  icon?: ReactNode;
  color?: string;
}) {
  return (
    <div className="rounded-xl border border-slate-200 bg-white p-3">
      <p className="flex items-center gap-1 text-[11px] font-bold uppercase tracking-wide text-slate-500">
        {icon}
        {label}
      </p>
      <p className={`text-xl font-black ${color}`}>{value}</p>
    </div>
  );
}
