// Dates and times as the browser's locale writes them (the language of the browser, or of the
// desktop session in the window), kept only for the few texts meant to read the browser's way
// (the project library's dates, for one). Everything else uses the user's helpers below.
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

// Dates, times and amounts the user's way: the day in the date format of the open project's
// settings, times on the 24-hour clock, amounts in euros the Spanish way. None of these reads
// the browser's language.

export type UserDateFormat = 'DD/MM/YYYY' | 'MM/DD/YYYY' | 'YYYY-MM-DD';

let userDateFormat = 'DD/MM/YYYY';

/** The date format every screen writes days in ("DD/MM/YYYY" until a project says otherwise). */
export function getUserDateFormat(): string {
  return userDateFormat;
}

/** Takes the open project's `date_format`; an empty value is the default. */
export function setUserDateFormat(format: string | null | undefined): void {
  userDateFormat = format || 'DD/MM/YYYY';
}

const pad = (n: number) => String(n).padStart(2, '0');
const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A "YYYY-MM-DD" text in the user's format: the parts only rearranged, never validated. */
export function formatDayForUser(day: string | null | undefined, format: string = userDateFormat): string {
  if (!day) return '';
  const [y, m, d] = day.split('-');
  if (!y || !m || !d) return day;
  if (format === 'MM/DD/YYYY') return `${m}/${d}/${y}`;
  if (format === 'YYYY-MM-DD') return `${y}-${m}-${d}`;
  return `${d}/${m}/${y}`;
}

const localIsoDay = (t: Date) =>
  `${String(t.getFullYear()).padStart(4, '0')}-${pad(t.getMonth() + 1)}-${pad(t.getDate())}`;

/**
 * A day in the user's format: a "YYYY-MM-DD" text as that calendar day (never shifted by the
 * zone), anything else as the local day of that moment. "" for no valid date.
 */
export function formatUserDate(value: DateLike | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'string' && ISO_DAY.test(value)) return formatDayForUser(value);
  const t = valid(value);
  return t ? formatDayForUser(localIsoDay(t)) : '';
}

/** The local time of day on the 24-hour clock, "HH:MM" (with `seconds`, "HH:MM:SS"). */
export function formatUserTime(value: DateLike | null | undefined, { seconds = false } = {}): string {
  const t = value === null || value === undefined || value === '' ? null : valid(value);
  if (!t) return '';
  const hm = `${pad(t.getHours())}:${pad(t.getMinutes())}`;
  return seconds ? `${hm}:${pad(t.getSeconds())}` : hm;
}

/** The local day in the user's format, a blank and the time "HH:MM". "" for no valid date. */
export function formatUserDateTime(value: DateLike | null | undefined): string {
  const t = value === null || value === undefined || value === '' ? null : valid(value);
  return t ? `${formatUserDate(t)} ${formatUserTime(t)}` : '';
}

/**
 * An amount the Spanish way: points between thousands, a decimal comma, two decimals and the
 * currency after a no-break space, the euro as its sign ("1.710,00 €", "-45,50 €", "12,00 USD").
 */
export function formatAmount(amount: number | null | undefined, currency: string = 'EUR'): string {
  const n = Number(amount);
  const value = Number.isFinite(n) ? n : 0;
  const [whole, cents] = Math.abs(value).toFixed(2).split('.') as [string, string];
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  const sign = value < 0 && Number(`${whole}.${cents}`) !== 0 ? '-' : '';
  const unit = !currency || currency.toUpperCase() === 'EUR' ? '€' : currency;
  return `${sign}${grouped},${cents}\u00a0${unit}`;
}

/** An amount in euros the Spanish way ("1.710,00 €"). */
export const formatEuros = (amount: number | null | undefined): string => formatAmount(amount, 'EUR');
