// Dates and amounts as people write them in spreadsheets, Spanish and international.

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;
const DIGITS = /^\d{1,2}$/;
// A day followed by the time of day ("05 10:30", "05T10:30").
const DAY_AND_TIME = /^(\d{1,2})([\sT].*)?$/;

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function isCalendarDay(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return day <= MONTH_DAYS[month - 1]! + (month === 2 && leap ? 1 : 0);
}

const pad = (text: string) => text.padStart(2, '0');

function day(year: string, month: string, dayText: string, time = ''): string {
  if (!/^\d{4}$/.test(year) || !DIGITS.test(month) || !DIGITS.test(dayText)) return '';
  if (!isCalendarDay(Number(year), Number(month), Number(dayText))) return '';
  return `${year}-${pad(month)}-${pad(dayText)}${time}`;
}

/**
 * "YYYY-MM-DD" from 2024-03-05, 5/3/2024, 05-03-2024, 5.3.2024 or 2024/3/5; a time after the
 * day of a year-first date is kept. "" when the text names no real calendar day.
 */
export function parseImportDate(text: unknown): string {
  if (text === null || text === undefined || text === '') return '';
  const t = String(text).trim();
  if (ISO_DAY.test(t)) return day(t.slice(0, 4), t.slice(5, 7), t.slice(8, 10));
  const pieces = t.split(/[/.-]/).filter((p) => p !== '');
  if (pieces.length < 3) return '';
  const [a, b, c] = pieces as [string, string, string];
  if (c.length === 4) return day(c, b, a);
  if (a.length === 4) {
    const m = DAY_AND_TIME.exec(c);
    return m ? day(a, b, m[1]!, m[2] ?? '') : '';
  }
  return '';
}

const LEADING_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

/**
 * The separators of the number the text starts with: the last "." or "," followed by one
 * or two digits at its end is the decimal mark, and so is a lone one after a leading 0;
 * every other is grouping. "1.234,56" and "1,234.56" → "1234.56", "1.234" → "1234".
 */
function decimalPoint(text: string): string {
  const lead = /^[+-]?[\d.,]*/.exec(text)![0];
  const rest = text.slice(lead.length);
  const marks = lead.match(/[.,]/g)?.length ?? 0;
  if (marks === 0) return text;
  let mark = -1;
  const tail = /[.,]\d{1,2}$/.exec(lead);
  if (tail) mark = tail.index;
  else if (marks === 1 && /^[+-]?0+[.,]/.test(lead)) mark = lead.search(/[.,]/);
  let out = '';
  for (let i = 0; i < lead.length; i++) {
    const ch = lead[i]!;
    if (i === mark) out += '.';
    else if (ch !== '.' && ch !== ',') out += ch;
  }
  return out + rest;
}

/** An amount as written ("1.234,56 €", "1,234.56", "-80", "€ 100"); 0 when no number leads it. */
export function parseImportAmount(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  if (typeof value === 'number') return value;
  const text = decimalPoint(
    String(value)
      .trim()
      .replace(/[€$£\s]/g, ''),
  );
  const m = LEADING_NUMBER.exec(text);
  return m ? Number(m[0]) : 0;
}

const PLACEHOLDER_NAMES = ['huesped', 'huésped', 'guest', 'cliente', 'sin nombre'];

/** True for no name and for the stand-ins platforms and spreadsheets put in its place. */
export function isPlaceholderGuestName(text: unknown): boolean {
  if (text === null || text === undefined || text === '') return true;
  const t = String(text).trim().toLowerCase();
  return t === '' || PLACEHOLDER_NAMES.some((p) => t.startsWith(p));
}
