import { formatLocaleDate } from '../store';

const pad = (n: number) => String(n).padStart(2, '0');

/** The calendar day of `now` on this machine's clock, "YYYY-MM-DD" (not the UTC day). */
export function localDateIso(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * A "YYYY-MM-DD" day as the user's locale writes it. The day is read as a local date: read
 * as UTC midnight it would show the day before west of Greenwich. Other text is shown as it is.
 */
export function formatDay(day: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day ?? '');
  if (!m) return day ?? '';
  return formatLocaleDate(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))) || (day ?? '');
}
