import { formatUserDate } from '../store';

const pad = (n: number) => String(n).padStart(2, '0');

/** The calendar day of `now` on this machine's clock, "YYYY-MM-DD" (not the UTC day). */
export function localDateIso(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * A "YYYY-MM-DD" day in the user's date format, as that calendar day (never shifted by the
 * zone). Other text is shown as it is.
 */
export function formatDay(day: string | null | undefined): string {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day ?? '')) return day ?? '';
  return formatUserDate(day);
}
