// What the calendar page shows of the loaded rows: which rows are real, which blocks are
// covered by a real stay, the bars' colours and labels, the next arrivals. No React here.
import { isBlockOrProvisional, isRealBooking, overlapsAny } from '../../store';
import type { Apartment } from '../../pricing';
import type { NamedTraveler } from '../named-travelers';
import type { Booking } from '../booking';
import { getBookingDisplayName } from '../display';
import { parseDayIndex, type LayoutInput } from './layout';

export type CalendarView = 'weekly' | 'monthly' | 'yearly';

export const DEFAULT_COLOR = '#4f46e5';
export const BLOCK_COLOR = '#94a3b8';
export const CONFLICT_COLOR = '#ef4444';

export type CalendarRow = Booking;
export type CalendarInput = LayoutInput & { booking: CalendarRow };

const skippedLogged = new Set<string>();

/**
 * The rows whose dates the layouts can read. Each other row is logged once (per id and cause)
 * and left out, so one malformed imported date does not take the whole calendar down.
 */
export function readableRows(rows: readonly CalendarRow[]): CalendarRow[] {
  const out: CalendarRow[] = [];
  for (const row of rows) {
    try {
      parseDayIndex(String(row.check_in ?? ''));
      parseDayIndex(String(row.check_out ?? ''));
      out.push(row);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      const key = `${row.id}\u0000${message}`;
      if (!skippedLogged.has(key)) {
        skippedLogged.add(key);
        console.warn(`[Calendar] skipped booking ${row.id}: ${message}`);
      }
    }
  }
  return out;
}

export interface DerivedRows {
  real: CalendarRow[];
  provisional: CalendarRow[];
  covered: CalendarRow[];
  notCovered: CalendarRow[];
}

/** Splits the loaded rows; cancelled rows are loaded but never shown. */
export function deriveRows(rows: readonly CalendarRow[]): DerivedRows {
  const live = rows.filter((r) => r.status !== 'cancelled');
  const real = live.filter((r) => isRealBooking(r));
  const provisional = live.filter((r) => isBlockOrProvisional(r));
  const covered: CalendarRow[] = [];
  const notCovered: CalendarRow[] = [];
  for (const p of provisional) (overlapsAny(p, real) ? covered : notCovered).push(p);
  return { real, provisional, covered, notCovered };
}

export function visibleRows(derived: DerivedRows, showCovered: boolean, propertyId: string): CalendarRow[] {
  const list = [...derived.real, ...derived.notCovered, ...(showCovered ? derived.covered : [])];
  return propertyId === 'all' ? list : list.filter((r) => r.property_id === propertyId);
}

export function toLayoutInput(row: CalendarRow): CalendarInput {
  return {
    id: row.id,
    apartmentId: row.apartment_id,
    checkIn: String(row.check_in ?? ''),
    checkOut: String(row.check_out ?? ''),
    status: row.status === 'blocked' ? 'blocked' : row.status === 'cancelled' ? 'cancelled' : 'booked',
    booking: row,
  };
}

export function shownApartments(apartments: readonly Apartment[], propertyId: string): Apartment[] {
  const list =
    propertyId === 'all' ? [...apartments] : apartments.filter((a) => a.property_id === propertyId);
  return list.sort((a, b) => (a.name ?? '').localeCompare(b.name ?? ''));
}

export const hasConflict = (row: CalendarRow) => !!row.conflict_detected;

export function barColor(row: CalendarRow, apartment: Apartment | undefined): string {
  if (isBlockOrProvisional(row)) return BLOCK_COLOR;
  return apartment?.color || DEFAULT_COLOR;
}

const channel = (hex: string) => {
  const c = parseInt(hex, 16) / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};

/** Black or white, whichever reads better on `color` (black on a colour it cannot read). */
export function textColorOn(color: string): string {
  let hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color.trim())?.[1];
  if (!hex) return '#000000';
  if (hex.length === 3) hex = [...hex].map((d) => d + d).join('');
  const lum =
    0.2126 * channel(hex.slice(0, 2)) + 0.7152 * channel(hex.slice(2, 4)) + 0.0722 * channel(hex.slice(4, 6));
  // contrast with white is 1.05 / (lum + 0.05), with black (lum + 0.05) / 0.05
  return 1.05 / (lum + 0.05) > (lum + 0.05) / 0.05 ? '#ffffff' : '#000000';
}

export function displayName(row: CalendarRow, travelers: ReadonlyMap<string, NamedTraveler>): string {
  return getBookingDisplayName(row, row.traveler_id ? travelers.get(row.traveler_id) : undefined);
}

export function barLabel(row: CalendarRow, travelers: ReadonlyMap<string, NamedTraveler>): string {
  if (row.event_kind === 'BLOCK') return 'Bloqueo OTA';
  if (isBlockOrProvisional(row)) return 'BLOQUEO';
  return displayName(row, travelers);
}

export function barTooltip(
  row: CalendarRow,
  apartment: Apartment | undefined,
  travelers: ReadonlyMap<string, NamedTraveler>,
): string {
  const name = isBlockOrProvisional(row) ? 'BLOQUEO' : displayName(row, travelers);
  // a stay of an unlisted apartment (only the month view draws those) names none
  const apt = apartment ? ` - ${apartment.name}` : '';
  return `${name}${apt} (${row.check_in} → ${row.check_out})`;
}

/** The next five real arrivals from today on, among the loaded rows. */
export function nextArrivals(real: readonly CalendarRow[], today: string): CalendarRow[] {
  return real
    .filter((r) => String(r.check_in ?? '') >= today)
    .sort((a, b) =>
      String(a.check_in) < String(b.check_in) ? -1 : String(a.check_in) > String(b.check_in) ? 1 : 0,
    )
    .slice(0, 5);
}

/** The same day of the month `delta` months away, or that month's last day when it is shorter. */
export function shiftMonth(date: Date, delta: number): Date {
  const y = date.getFullYear();
  const m = date.getMonth() + delta;
  const last = new Date(y, m + 1, 0).getDate();
  return new Date(y, m, Math.min(date.getDate(), last), date.getHours(), date.getMinutes());
}

export const WEEKDAYS = ['LUN', 'MAR', 'MIÉ', 'JUE', 'VIE', 'SÁB', 'DOM'] as const;
export const MONTHS_SHORT = [
  'ene',
  'feb',
  'mar',
  'abr',
  'may',
  'jun',
  'jul',
  'ago',
  'sep',
  'oct',
  'nov',
  'dic',
] as const;
export const MONTHS_LONG = [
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
] as const;
