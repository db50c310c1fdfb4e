// Dates and times as the user's locale writes them (the language of the browser, or of the
// desktop session in the window). Every screen writes them through these, so one day never
// shows in two orders on the same screen.
export type DateLike = Date | number | string;

function valid(value: DateLike): Date | null {
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** The calendar day (25/2/2026 in Spain, 2/25/2026 in the US); "" for no valid date. */
export function formatLocaleDate(value: DateLike): string {
  return valid(value)?.toLocaleDateString() ?? '';
}

/** Day and time; `options` choose the fields and their width. "" for no valid date. */
export function formatLocaleDateTime(value: DateLike, options?: Intl.DateTimeFormatOptions): string {
  return valid(value)?.toLocaleString(undefined, options) ?? '';
}

/** The time of day; "" for no valid date. */
export function formatLocaleTime(value: DateLike): string {
  return valid(value)?.toLocaleTimeString() ?? '';
}
