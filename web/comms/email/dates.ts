// Reading the dates booking e-mails write. The calendar day named in the text is the day kept,
// whatever the time zone: no Date object is built from the text.

const MONTHS: Record<string, number> = {
  jan: 1,
  january: 1,
  feb: 2,
  february: 2,
  mar: 3,
  march: 3,
  apr: 4,
  april: 4,
  may: 5,
  jun: 6,
  june: 6,
  jul: 7,
  july: 7,
  aug: 8,
  august: 8,
  sep: 9,
  sept: 9,
  september: 9,
  oct: 10,
  october: 10,
  nov: 11,
  november: 11,
  dec: 12,
  december: 12,
};

const WEEKDAYS = new Set([
  'mon',
  'monday',
  'tue',
  'tues',
  'tuesday',
  'wed',
  'wednesday',
  'thu',
  'thur',
  'thurs',
  'thursday',
  'fri',
  'friday',
  'sat',
  'saturday',
  'sun',
  'sunday',
]);

const pad = (n: number) => String(n).padStart(2, '0');

function daysIn(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** "YYYY-MM-DD" for a real calendar day, else null. */
export function isoDay(year: number, month: number, day: number): string | null {
  if (!Number.isInteger(year) || year < 1 || year > 9999) return null;
  if (!Number.isInteger(month) || month < 1 || month > 12) return null;
  if (!Number.isInteger(day) || day < 1 || day > daysIn(year, month)) return null;
  return `${String(year).padStart(4, '0')}-${pad(month)}-${pad(day)}`;
}

const ISO = /^(\d{4})-(\d{1,2})-(\d{1,2})$/;
const SLASHED = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;
const DAY_FIRST = /^(\d{1,2})(?:st|nd|rd|th)?\s+([a-z]+)\.?,?\s+(\d{4})$/;
const MONTH_FIRST = /^([a-z]+)\.?\s+(\d{1,2})(?:st|nd|rd|th)?,?\s+(\d{4})$/;
const WEEKDAY = /^([a-z]+)\.?,?\s+/;

/**
 * The calendar day the text names, as "YYYY-MM-DD": D/M/YYYY, YYYY-MM-DD, and English month
 * names or abbreviations with the day before or after, with or without a leading weekday.
 * Null for anything else, or for a day the calendar does not have (31/02/2024).
 */
export function readDay(text: string): string | null {
  const t = text.trim().toLowerCase();
  if (t.length > 64) return null;
  let m = SLASHED.exec(t);
  if (m) return isoDay(Number(m[3]), Number(m[2]), Number(m[1]));
  m = ISO.exec(t);
  if (m) return isoDay(Number(m[1]), Number(m[2]), Number(m[3]));
  let rest = t;
  const weekday = WEEKDAY.exec(rest);
  if (weekday && WEEKDAYS.has(weekday[1]!)) rest = rest.slice(weekday[0].length);
  m = DAY_FIRST.exec(rest);
  if (m) {
    const month = MONTHS[m[2]!];
    return month ? isoDay(Number(m[3]), month, Number(m[1])) : null;
  }
  m = MONTH_FIRST.exec(rest);
  if (m) {
    const month = MONTHS[m[1]!];
    return month ? isoDay(Number(m[3]), month, Number(m[2])) : null;
  }
  return null;
}
