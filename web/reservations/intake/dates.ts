// Dates written in a free text: "12/03/2025", "12-3-2025", "12 de marzo de 2025", "3 Mar 2025".

const MONTHS: Record<string, number> = {};
const NAMES: [number, string[]][] = [
  [1, ['enero', 'january']],
  [2, ['febrero', 'february']],
  [3, ['marzo', 'march']],
  [4, ['abril', 'april']],
  [5, ['mayo', 'may']],
  [6, ['junio', 'june']],
  [7, ['julio', 'july']],
  [8, ['agosto', 'august']],
  [9, ['septiembre', 'setiembre', 'september']],
  [10, ['octubre', 'october']],
  [11, ['noviembre', 'november']],
  [12, ['diciembre', 'december']],
];
for (const [n, words] of NAMES)
  for (const w of words) {
    MONTHS[w] = n;
    MONTHS[w.slice(0, 3)] = n;
  }

const fold = (s: string) => s.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');

/** The month a word or a number names; null when it names none. */
export function monthNumber(word: string): number | null {
  if (/^\d{1,2}$/.test(word)) return Number(word);
  return MONTHS[fold(word)] ?? null;
}

const pad = (v: number) => String(v).padStart(2, '0');

/** "YYYY-MM-DD" when the three fields make a real calendar day, else null. */
export function calendarDay(year: number, month: number, day: number): string | null {
  if (month < 1 || month > 12 || day < 1) return null;
  const last = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (day > last) return null;
  return `${String(year).padStart(4, '0')}-${pad(month)}-${pad(day)}`;
}

// day first; then day, optional "de", a month word (or number), optional "de", year
const NUMERIC = /(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})/g;
const WORDED = /(\d{1,2})\s+(?:de\s+)?([\p{L}\d]+)\s+(?:de\s+)?(\d{4})/giu;

export interface FoundDate {
  date: string;
  /** The text the date was read from. */
  match: string;
}

/** The first real calendar day in the text: the numeric form first, then the worded one. */
export function findDate(text: string): FoundDate | null {
  for (const m of text.matchAll(NUMERIC)) {
    const date = calendarDay(Number(m[3]), Number(m[2]), Number(m[1]));
    if (date) return { date, match: m[0] };
  }
  for (const m of text.matchAll(WORDED)) {
    const month = monthNumber(m[2]!);
    const date = month ? calendarDay(Number(m[3]), month, Number(m[1])) : null;
    if (date) return { date, match: m[0] };
  }
  return null;
}
