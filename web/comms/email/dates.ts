// Reading the dates booking e-mails write, in English and in Spanish. The calendar day named in
// the text is the day kept, whatever the time zone: no Date object is built from the text.

const MONTHS: Record<string, number> = {
  jan: 1,
  january: 1,
  ene: 1,
  enero: 1,
  feb: 2,
  february: 2,
  febrero: 2,
  mar: 3,
  march: 3,
  marzo: 3,
  apr: 4,
  april: 4,
  abr: 4,
  abril: 4,
  may: 5,
  mayo: 5,
  jun: 6,
  june: 6,
  junio: 6,
  jul: 7,
  july: 7,
  julio: 7,
  aug: 8,
  august: 8,
  ago: 8,
  agosto: 8,
  sep: 9,
  sept: 9,
  september: 9,
  septiembre: 9,
  setiembre: 9,
  oct: 10,
  october: 10,
  octubre: 10,
  nov: 11,
  november: 11,
  noviembre: 11,
  dec: 12,
  december: 12,
  dic: 12,
  diciembre: 12,
};

const WEEKDAYS = [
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
  'lun',
  'lunes',
  'mar',
  'martes',
  'mié',
  'mie',
  'miércoles',
  'miercoles',
  'jue',
  'jueves',
  'vie',
  'viernes',
  'sáb',
  'sab',
  'sábado',
  'sabado',
  'dom',
  'domingo',
];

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

const byLength = (words: string[]) => [...words].sort((a, b) => b.length - a.length).join('|');
const MONTH = `(${byLength(Object.keys(MONTHS))})`;
const WEEKDAY = `(?:${byLength(WEEKDAYS)})`;
const END = '(?![\\p{L}\\p{N}])';
// A day and a month in words, either order, with an optional weekday before and year after:
// "Fri, Mar 13", "FRIDAY, 13 MARCH 2026", "vie, 13 mar", "viernes, 13 de marzo de 2026".
const WORDED = new RegExp(
  `^(?:${WEEKDAY}\\.?,?\\s+)?(?:(\\d{1,2})(?:st|nd|rd|th|º)?\\.?\\s+(?:de\\s+)?${MONTH}\\.?(?:,?\\s+(?:de\\s+)?(\\d{4}))?|${MONTH}\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:,?\\s+(\\d{4}))?)${END}`,
  'u',
);
const ISO = /^(\d{4})-(\d{1,2})-(\d{1,2})(?!\d)/;
const SLASHED = /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?!\d)/;

/** A date read at the start of a text: the day, or null for one written without a year. */
interface Leading {
  year: number | null;
  month: number;
  day: number;
  length: number;
}

function leading(text: string): Leading | null {
  const t = text.toLowerCase();
  let m = SLASHED.exec(t);
  if (m) return { year: Number(m[3]), month: Number(m[2]), day: Number(m[1]), length: m[0].length };
  m = ISO.exec(t);
  if (m) return { year: Number(m[1]), month: Number(m[2]), day: Number(m[3]), length: m[0].length };
  m = WORDED.exec(t);
  if (!m) return null;
  const [day, month, year] = m[1] ? [m[1], m[2], m[3]] : [m[5], m[4], m[6]];
  return {
    year: year ? Number(year) : null,
    month: MONTHS[month!]!,
    day: Number(day),
    length: m[0].length,
  };
}

/**
 * The calendar day the text names, as "YYYY-MM-DD": D/M/YYYY, YYYY-MM-DD, and English or
 * Spanish month names or abbreviations with the day before or after, with or without a leading
 * weekday, in any letter case. Null for anything else, for a date without a year, or for a
 * day the calendar does not have (31/02/2024).
 */
export function readDay(text: string): string | null {
  const t = text.trim();
  if (t.length > 64) return null;
  const found = leading(t);
  if (!found || found.length !== t.length || found.year === null) return null;
  return isoDay(found.year, found.month, found.day);
}

/**
 * The day a text begins with (what follows it, a time say, is left alone). A date without a
 * year is the first such day on or after `from` ("YYYY-MM-DD"); none without `from`.
 */
export function leadingDay(text: string, from?: string): string | null {
  const found = leading(text.trimStart().slice(0, 64));
  if (!found) return null;
  if (found.year !== null) return isoDay(found.year, found.month, found.day);
  if (!from) return null;
  const year = Number(from.slice(0, 4));
  // 29 February waits for the next leap year
  for (let y = year; y <= year + 8; y++) {
    const day = isoDay(y, found.month, found.day);
    if (day && day >= from) return day;
  }
  return null;
}

/**
 * The dates a line is made of, each as written, when the line holds dates only, one after
 * another ("THU, JUN 27, 2024 MON, JUL 1, 2024"); null for a line with anything else.
 */
export function datesOfLine(line: string): string[] | null {
  const dates: string[] = [];
  let rest = line.trim();
  while (rest) {
    const found = leading(rest.slice(0, 64));
    if (!found) return null;
    dates.push(rest.slice(0, found.length));
    rest = rest.slice(found.length).trimStart();
  }
  return dates.length > 0 ? dates : null;
}

/** The local calendar day of a moment, as "YYYY-MM-DD". */
export function localDay(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
