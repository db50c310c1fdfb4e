// The month grid and range logic of the pricing studio tab. Dates are "YYYY-MM-DD" texts and
// every step is calendar arithmetic on them, so a change of clocks never drops or repeats a day.
import { addDaysIso } from '../store';
import type { NightlyRate, ShortStayMode } from './studio-store';

export interface DayRange {
  start: string | null;
  end: string | null;
}

/** The range form: price and minimum stay may be left empty (none). */
export interface RangeForm {
  price: number | null;
  minNights: number | null;
  shortStayMode: ShortStayMode;
  surchargeType: 'PERCENT';
  surchargeValue: 0;
}

/** A price per weekday, 1 (Monday) to 7 (Sunday); null is no price. */
export type WeeklyPattern = Record<1 | 2 | 3 | 4 | 5 | 6 | 7, number | null>;

export const WEEKDAY_KEYS = [1, 2, 3, 4, 5, 6, 7] as const;

const MONTH_NAMES = [
  'enero',
  'febrero',
  'marzo',
  'abril',
  'mayo',
  'junio',
  'julio',
  'agosto',
  'septiembre',
  'octubre',
  'noviembre',
  'diciembre',
];

const pad = (v: number) => String(v).padStart(2, '0');

function parts(date: string): { y: number; m: number } {
  const [y, m] = date.split('-').map(Number);
  return { y: y ?? 1970, m: m ?? 1 };
}

/** "YYYY-MM-01" of the month that holds `date`. */
export function firstOfMonth(date: string): string {
  const { y, m } = parts(date);
  return `${String(y).padStart(4, '0')}-${pad(m)}-01`;
}

/** The first day of the month `delta` months after the one holding `date`. */
export function shiftMonth(date: string, delta: number): string {
  const { y, m } = parts(date);
  const index = y * 12 + (m - 1) + delta;
  return `${String(Math.floor(index / 12)).padStart(4, '0')}-${pad((index % 12) + 1)}-01`;
}

/** Monday 1 … Sunday 7 of a date. */
export function isoWeekday(date: string): 1 | 2 | 3 | 4 | 5 | 6 | 7 {
  const [y, m, d] = date.split('-').map(Number);
  const sundayZero = new Date(Date.UTC(y ?? 1970, (m ?? 1) - 1, d ?? 1)).getUTCDay();
  return (((sundayZero + 6) % 7) + 1) as 1 | 2 | 3 | 4 | 5 | 6 | 7;
}

/** Empty cells before the first day in a week that starts on Monday. */
export function leadingBlanks(date: string): number {
  return isoWeekday(firstOfMonth(date)) - 1;
}

/** Every date of the month holding `date`, in order. */
export function monthDates(date: string): string[] {
  const first = firstOfMonth(date);
  const next = shiftMonth(date, 1);
  const dates: string[] = [];
  for (let d = first; d < next; d = addDaysIso(d, 1)) dates.push(d);
  return dates;
}

/** "ENERO DE 2026". */
export function monthTitle(date: string): string {
  const { y, m } = parts(date);
  return `${MONTH_NAMES[m - 1] ?? ''} de ${y}`.toUpperCase();
}

/** What the tab loads for a month: from 8 days before its first up to the 14th of the next. */
export function loadWindow(date: string): { from: string; to: string } {
  return { from: addDaysIso(firstOfMonth(date), -8), to: addDaysIso(shiftMonth(date, 1), 13) };
}

/** The range after a click on `day`. */
export function selectDay(range: DayRange, day: string): DayRange {
  if (!range.start || range.end) return { start: day, end: null };
  if (day < range.start) return { start: day, end: range.start };
  return { start: range.start, end: day };
}

export function inRange(range: DayRange, day: string): boolean {
  return !!range.start && !!range.end && range.start <= day && day <= range.end;
}

/** The days of a range, both ends included, from today on. */
export function applyDates(range: DayRange, today: string): string[] {
  if (!range.start || !range.end) return [];
  const dates: string[] = [];
  for (let d = range.start; d <= range.end; d = addDaysIso(d, 1)) if (d >= today) dates.push(d);
  return dates;
}

/** The rates an apply writes: the form's values, the price from the form or the pattern. */
export function ratesFor(
  dates: readonly string[],
  mode: 'range' | 'pattern',
  form: RangeForm,
  pattern: WeeklyPattern,
): NightlyRate[] {
  return dates.map((date) => {
    const fromPattern = pattern[isoWeekday(date)] ?? null;
    return {
      date,
      price: mode === 'range' ? (form.price ?? fromPattern) : fromPattern,
      minNights: form.minNights,
      shortStayMode: form.shortStayMode,
      surchargeType: form.surchargeType,
      surchargeValue: form.surchargeValue,
    };
  });
}

/** The half-open span a clear deletes, or null when the whole range lies before today. */
export function clearSpan(range: DayRange, today: string): { from: string; to: string } | null {
  if (!range.start || !range.end) return null;
  const from = range.start > today ? range.start : today;
  if (from > range.end) return null;
  return { from, to: addDaysIso(range.end, 1) };
}
