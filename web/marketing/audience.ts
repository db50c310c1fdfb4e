// The guest list seen as coming birthdays, segments and coupon codes.
import type { TravelerMarketingData } from './store';

/** A calendar date as year, month (1-12) and day. */
interface CivilDate {
  y: number;
  m: number;
  d: number;
}

const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const daysInMonth = (y: number, m: number) =>
  [31, isLeap(y) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];

/** Days since 1970-01-01 of a calendar date, by integer arithmetic (no clock, no time zone). */
function dayNumber({ y, m, d }: CivilDate): number {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

/** A "YYYY-MM-DD" text (anything may follow) as a real calendar date, else null. */
export function readCalendarDate(text: unknown): CivilDate | null {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!match) return null;
  const [y, m, d] = match.slice(1).map(Number);
  if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return null;
  return { y, m, d };
}

/** Today's date on the local calendar. */
export function localToday(now: Date = new Date()): CivilDate {
  return { y: now.getFullYear(), m: now.getMonth() + 1, d: now.getDate() };
}

/** The birthday's date in a year: 29 February is kept on 1 March when the year has none. */
function birthdayIn(year: number, birth: CivilDate): CivilDate {
  if (birth.m === 2 && birth.d === 29 && !isLeap(year)) return { y: year, m: 3, d: 1 };
  return { y: year, m: birth.m, d: birth.d };
}

export type UpcomingBirthday = TravelerMarketingData & {
  nextBirthday: Date;
  daysRemaining: number;
  turningAge: number;
};

interface NextBirthday {
  date: CivilDate;
  daysRemaining: number;
}

function nextBirthdayOf(birthText: unknown, today: CivilDate): (NextBirthday & { birth: CivilDate }) | null {
  if (typeof birthText !== 'string' || birthText.length <= 5) return null;
  const birth = readCalendarDate(birthText);
  if (!birth) return null;
  const todayN = dayNumber(today);
  let date = birthdayIn(today.y, birth);
  if (dayNumber(date) < todayN) date = birthdayIn(today.y + 1, birth);
  return { birth, date, daysRemaining: dayNumber(date) - todayN };
}

/** Every guest with a valid birth date, soonest birthday first (ties keep the list's order). */
export function upcomingBirthdays(
  guests: readonly TravelerMarketingData[],
  today: CivilDate = localToday(),
): UpcomingBirthday[] {
  const out: UpcomingBirthday[] = [];
  for (const guest of guests) {
    const next = nextBirthdayOf(guest.fecha_nacimiento, today);
    if (!next) continue;
    out.push({
      ...guest,
      nextBirthday: new Date(next.date.y, next.date.m - 1, next.date.d),
      daysRemaining: next.daysRemaining,
      turningAge: next.date.y - next.birth.y,
    });
  }
  // Array sort is stable, so equal days keep the guest order.
  return out.sort((a, b) => a.daysRemaining - b.daysRemaining);
}

/** Guests whose birthday falls today, by the same rule as the birthday list. */
export function countBirthdaysToday(
  guests: readonly TravelerMarketingData[],
  today: CivilDate = localToday(),
): number {
  return guests.filter((g) => nextBirthdayOf(g.fecha_nacimiento, today)?.daysRemaining === 0).length;
}

export type Segment = 'ALL' | 'NATIONAL' | 'INTERNATIONAL' | 'PROVINCE';

export const isNational = (g: { nacionalidad?: string | null }) => g.nacionalidad === 'ES';

export function guestsInSegment(
  guests: readonly TravelerMarketingData[],
  segment: Segment,
  province: string,
): TravelerMarketingData[] {
  switch (segment) {
    case 'NATIONAL':
      return guests.filter(isNational);
    case 'INTERNATIONAL':
      return guests.filter((g) => !!g.nacionalidad && g.nacionalidad !== 'ES');
    case 'PROVINCE':
      return province ? guests.filter((g) => g.provincia === province) : [];
    default:
      return [...guests];
  }
}

/** The distinct provinces of the guests, by character code. */
export function provincesOf(guests: readonly TravelerMarketingData[]): string[] {
  const set = new Set<string>();
  for (const g of guests) if (g.provincia) set.add(g.provincia);
  return [...set].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export function segmentHeading(segment: Segment, province: string): string {
  switch (segment) {
    case 'NATIONAL':
      return 'Público Nacional (España)';
    case 'INTERNATIONAL':
      return 'Público Internacional';
    case 'PROVINCE':
      return `Huéspedes de ${province || 'una Provincia'}`;
    default:
      return 'Todos los Huéspedes';
  }
}

const CODE_ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';

/** A coupon code "PROMO-" + five characters, each uniform over 0-9 and A-Z. */
export function generateCouponCode(
  fill: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b),
): string {
  // 252 is the largest multiple of 36 within a byte: bytes at or above it are drawn again.
  const limit = 256 - (256 % CODE_ALPHABET.length);
  let code = '';
  while (code.length < 5) {
    for (const byte of fill(new Uint8Array(8))) {
      if (byte >= limit) continue;
      code += CODE_ALPHABET[byte % CODE_ALPHABET.length];
      if (code.length === 5) break;
    }
  }
  return `PROMO-${code}`;
}
