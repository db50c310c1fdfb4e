import { APP_VERSION } from '../store';

export const BUILD_DATE: string = __BUILD_DATE__;

/** The build time in the local zone, written in Spanish whatever the browser's language (25/02/26, 07:30). */
export function formatBuildStamp(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleString('es-ES', {
    day: '2-digit',
    month: '2-digit',
    year: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  });
}

export function VersionBadge() {
  return (
    <div className="text-[10px] leading-tight text-slate-400 tabular-nums">
      v{APP_VERSION} <span>•</span> {formatBuildStamp(BUILD_DATE)}
    </div>
  );
}
