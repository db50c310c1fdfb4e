import { APP_VERSION, formatLocaleDateTime } from '../store';

export const BUILD_DATE: string = __BUILD_DATE__;

/** The build time in the local zone, day first (25/02/26, 07:30). */
export function formatBuildStamp(iso: string): string {
  const stamp = formatLocaleDateTime(iso, {
    day: '2-digit',
    month: '2-digit',
    year: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  });
  return stamp || iso;
}

export function VersionBadge() {
  return (
    <div className="text-[10px] leading-tight text-slate-400 tabular-nums opacity-80">
      v{APP_VERSION} <span className="opacity-50">•</span> {formatBuildStamp(BUILD_DATE)}
    </div>
  );
}
