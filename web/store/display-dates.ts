// Dates and times as Spanish writes them (day first, 24-hour clock), whatever the language
// of the browser or of the desktop session: the interface is Spanish. Every screen writes
// them through these, so one day never shows in two orders on the same screen.
export type DateLike = Date | number | string;

const LOCALE = 'es-ES';

function valid(value: DateLike): Date | null {
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** The calendar day (25/2/2026); "" for no valid date. */
export function formatLocaleDate(value: DateLike): string {
  return valid(value)?.toLocaleDateString(LOCALE) ?? '';
}

/** Day and time; `options` choose the fields and their width. "" for no valid date. */
export function formatLocaleDateTime(value: DateLike, options?: Intl.DateTimeFormatOptions): string {
  return valid(value)?.toLocaleString(LOCALE, options) ?? '';
}

/** The time of day; "" for no valid date. */
export function formatLocaleTime(value: DateLike): string {
  return valid(value)?.toLocaleTimeString(LOCALE) ?? '';
}
