// What a receipt's recognised text gives the expense form: its date and its total.
import { parseImportAmount, parseImportDate } from './csv';

const DATE = /(\d{2})[/.-](\d{2})[/.-](\d{4})/g;
// A number with grouping ("1.234,56", "1,234.56") is one amount; so is a plain "12,50". A
// piece of a date ("07.03.2025") is none.
const AMOUNT =
  /(?<!\d[./-])(?:\d{1,3}(?:([.,])\d{3})(?:\1\d{3})*(?!\1)[.,]\d{2}|\d+[.,]\d{2})(?!\d|[./-]\d)/g;

/** The first day-month-year in the text that is a real calendar day, as "YYYY-MM-DD". */
export function readReceiptDate(text: string): string | null {
  for (const m of text.matchAll(DATE)) {
    const day = parseImportDate(`${m[1]}/${m[2]}/${m[3]}`);
    if (day) return day;
  }
  return null;
}

/** The largest amount with two decimals in the text, as a form value ("15.7"); null without one. */
export function readReceiptAmount(text: string): string | null {
  let best: number | null = null;
  for (const m of text.matchAll(AMOUNT)) {
    const value = parseImportAmount(m[0]);
    if (best === null || value > best) best = value;
  }
  return best === null ? null : String(best);
}

/** Today's local calendar day as "YYYY-MM-DD". */
export function localToday(now = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}
