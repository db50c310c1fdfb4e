// Booking predicates and date helpers shared by the calendar, the booking pages, the channel
// manager and the dashboard. Dates are "YYYY-MM-DD" texts compared as texts.
import { StaysByCheckIn } from './stay-overlaps';

type Maybe<T> = T | null | undefined;

export const BLOCK_WORDS = [
  'blocked',
  'unavailable',
  'bloqueado',
  'no disponible',
  'occupied',
  'reservado',
  'cierre',
  'bloqueo',
  // what the platforms' feeds write on a blocked night: "Airbnb (Not available)",
  // "CLOSED - Not available", "Cerrado", "Indisponible"
  'not available',
  'closed',
  'cerrado',
  'cerrada',
  'bloqueada',
  'indisponible',
] as const;

// Words no one is named after mark a block wherever they stand as words ("Blocked (Owner
// Stay)", "Apartment NOT AVAILABLE"); the others ("Cerrada", "Bloqueo") are surnames too, so
// they mark a block only as a whole part of the text.
const BLOCK_PHRASES =
  /(?<![\p{L}\p{N}])(?:not available|unavailable|blocked|closed|no disponible|indisponible|bloquead[oa]|occupied|reservado|cierre)(?![\p{L}\p{N}])/u;
const WHOLE_BLOCK_TEXTS = new Set<string>([...BLOCK_WORDS, 'bloqueo ota']);

// Owners write the block word first and its reason after it ("Bloqueo propietario", "Bloqueo;
// mantenimiento caldera"); a guest carries such a word last ("María Cerrada") or leads a
// surname-first name with it ("Bloqueo Martínez, Ana").
const LEADING_BLOCK_WORD = /^(?:bloqueo|cerrad[oa])(?![\p{L}\p{N}])(.*)$/iu;
const SURNAME_FIRST = /^\s+\p{Lu}[\p{L}'’-]*(?:\s+\p{Lu}[\p{L}'’-]*)*\s*,\s*\p{Lu}/u;

function startsWithBlockReason(text: string): boolean {
  const m = LEADING_BLOCK_WORD.exec(text);
  return !!m && !SURNAME_FIRST.test(m[1] ?? '');
}

// The parts a platform joins its name and its block word with: "Airbnb (Cerrado)",
// "Booking.com - Cerrado", "Vrbo: Bloqueo".
const PARTS = /[()[\]:|/]|\s[-–—]\s|^[-–—]\s|\s[-–—]$/;

/**
 * Whether a summary or a guest name is one of the texts written on a blocked night (empty, a
 * block word, one as its own part beside the platform's name, or one leading its reason),
 * never a word ending a guest's name: "María Cerrada" and "Juan Bloqueo" are guests.
 */
export function isBlockLikeText(text: Maybe<string>): boolean {
  const n = (text ?? '').trim().toLowerCase().replace(/\s+/g, ' ');
  if (n === '') return true;
  if (BLOCK_PHRASES.test(n)) return true;
  if (startsWithBlockReason((text ?? '').trim().replace(/\s+/g, ' '))) return true;
  return n.split(PARTS).some((p) => WHOLE_BLOCK_TEXTS.has(p.trim()));
}

export interface BookingLike {
  guest_name?: string | null;
  total_price?: number | string | null;
  event_kind?: string | null;
  event_state?: string | null;
  provisional_id?: string | null;
  check_in?: string | null;
  check_out?: string | null;
}

export function isBlockLikeGuestName(name: Maybe<string>): boolean {
  return isBlockLikeText(name);
}

export function hasGuestName(b: Maybe<BookingLike>): boolean {
  return !!b && !isBlockLikeGuestName(b.guest_name);
}

export function hasPositivePrice(b: Maybe<BookingLike>): boolean {
  return !!b && Number(b.total_price ?? 0) > 0;
}

export function isRealBooking(b: Maybe<BookingLike>): boolean {
  if (!b || b.event_kind === 'BLOCK' || b.event_state === 'provisional') return false;
  return hasGuestName(b) || hasPositivePrice(b);
}

export function isBlockOrProvisional(b: Maybe<BookingLike>): boolean {
  if (!b) return false;
  if (b.event_kind === 'BLOCK' || b.event_state === 'provisional') return true;
  return !hasGuestName(b) && !hasPositivePrice(b);
}

export function hasProvisionalId(b: Maybe<BookingLike>): boolean {
  return !!b && !!b.provisional_id;
}

/** Half-open ranges [aIn, aOut) and [bIn, bOut). */
export function rangesOverlap(aIn: string, aOut: string, bIn: string, bOut: string): boolean {
  return aIn < bOut && aOut > bIn;
}

export function overlapsAny(stay: Maybe<BookingLike>, bookings: readonly BookingLike[]): boolean {
  if (!stay?.check_in || !stay.check_out) return false;
  const { check_in, check_out } = stay;
  return bookings.some(
    (b) => !!b.check_in && !!b.check_out && rangesOverlap(check_in, check_out, b.check_in, b.check_out),
  );
}

/** A stay that may take part in a double booking: its apartment and its conflict flag. */
export interface PairedStay extends BookingLike {
  id: string;
  apartment_id?: string | null;
  conflict_detected?: unknown;
}

/** Two stays of one apartment that overlap, at least one of them flagged as in conflict. */
export interface FlaggedPair<T extends PairedStay> {
  apartmentId: string;
  first: T;
  second: T;
}

/**
 * Each pair of overlapping stays of one apartment where either side is flagged, in the order
 * the stays are given. The caller picks the stays (the active real bookings): the channel
 * manager shows these pairs and the home page counts them.
 */
export function flaggedPairs<T extends PairedStay>(stays: readonly T[]): FlaggedPair<T>[] {
  const byApartment = new Map<string, T[]>();
  for (const b of stays) {
    const key = b.apartment_id ?? '';
    const list = byApartment.get(key);
    if (list) list.push(b);
    else byApartment.set(key, [b]);
  }
  const pairs: FlaggedPair<T>[] = [];
  for (const [apartmentId, list] of byApartment) {
    if (!list.some((b) => b.conflict_detected)) continue;
    // Found from each flagged side through the order by check-in, not pair by pair: an
    // apartment fed by a large calendar holds tens of thousands of stays.
    const place = new Map(list.map((b, i) => [b, i]));
    const ordered = new StaysByCheckIn(list);
    const found = new Map<number, [number, number]>();
    list.forEach((flagged, i) => {
      if (!flagged.conflict_detected) return;
      for (const other of ordered.overlapping(flagged.check_in, flagged.check_out)) {
        const j = place.get(other)!;
        if (j === i) continue;
        const [a, b] = i < j ? [i, j] : [j, i];
        found.set(a * list.length + b, [a, b]);
      }
    });
    for (const [a, b] of [...found.values()].sort((x, y) => x[0] - y[0] || x[1] - y[1]))
      pairs.push({ apartmentId, first: list[a]!, second: list[b]! });
  }
  return pairs;
}

export function isDateInStay(checkIn: Maybe<string>, checkOut: Maybe<string>, date: string): boolean {
  if (!checkIn || !checkOut) return false;
  return checkIn <= date && date < checkOut;
}

/** Calendar arithmetic on "YYYY-MM-DD" (no time zone involved). */
export function addDaysIso(date: Maybe<string>, days: number): string {
  if (!date) return '';
  const [y, m, d] = date.split('-').map(Number);
  const t = new Date(Date.UTC(y ?? 1970, (m ?? 1) - 1, d ?? 1));
  t.setUTCDate(t.getUTCDate() + Math.trunc(days));
  const pad = (v: number) => String(v).padStart(2, '0');
  return `${String(t.getUTCFullYear()).padStart(4, '0')}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())}`;
}

export interface DateGuardResult {
  checkIn: string;
  checkOut: string;
  corrected: boolean;
}

export function applyDateGuard(checkIn: Maybe<string>, checkOut: Maybe<string>): DateGuardResult {
  if (!checkIn) return { checkIn: checkIn ?? '', checkOut: checkOut ?? '', corrected: false };
  if (checkOut && checkOut > checkIn) return { checkIn, checkOut, corrected: false };
  const fixed = addDaysIso(checkIn, 1);
  console.warn(
    `[DateGuard] Invalid stay detected: ${checkIn} -> ${checkOut ?? ''}. Auto-corrected to ${fixed}.`,
  );
  return { checkIn, checkOut: fixed, corrected: true };
}
