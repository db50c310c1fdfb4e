// Reading CSV text into rows keyed by normalised column names. The text is only split,
// never evaluated; values keep their blanks.

import type { CsvField } from './fields';

/** One data line: normalised column name → the text of that column ("" when the line is short). */
export type CsvRow = Record<string, string>;

export interface CsvTable {
  /** The header line's fields as read (quotes resolved, not normalised). */
  headers: string[];
  rows: CsvRow[];
  /** For each row, the file line (from 1) where it starts. */
  lines: number[];
}

export interface CsvMapping {
  /** Field key → the normalised name of the column that feeds it. */
  mapping: Record<string, string>;
  /** Labels of the required fields no column feeds, in table order. */
  missing: string[];
}

const MARKS = /[\u0300-\u036f]/g;

/** "Forma de pago" → FORMA_DE_PAGO, "Categoría" → CATEGORIA, "Check-in" → CHECKIN, "Nº" → N. */
export function normalizeHeader(text: string): string {
  return String(text ?? '')
    .normalize('NFD')
    .replace(MARKS, '')
    .toUpperCase()
    .trim()
    .replace(/\s+/g, '_')
    .replace(/[^A-Z0-9_]/g, '');
}

/** The form in which the imports compare names, keys and documents. */
export function normalizeText(text: unknown): string {
  if (text === null || text === undefined || text === '') return '';
  return String(text).normalize('NFD').replace(MARKS, '').toLowerCase().trim();
}

const QUOTE = 34;
const LF = 10;
const CR = 13;

/** First index at or after `from` holding the separator or a line feed; the length when none. */
function fieldEnd(text: string, from: number, sep: number): number {
  for (let i = from; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === sep || c === LF) return i;
  }
  return text.length;
}

/** `stop` less a carriage return just before the line feed at `stop`. */
function withoutCr(text: string, from: number, stop: number): number {
  return stop > from && text.charCodeAt(stop) === LF && text.charCodeAt(stop - 1) === CR ? stop - 1 : stop;
}

/** The quoted text opened just before `start`, with "" read as "; null when it never closes. */
function readQuoted(text: string, start: number): { value: string; end: number } | null {
  let value = '';
  let from = start;
  for (;;) {
    const q = text.indexOf('"', from);
    if (q < 0) return null;
    value += text.slice(from, q);
    if (text.charCodeAt(q + 1) !== QUOTE) return { value, end: q + 1 };
    value += '"';
    from = q + 2;
  }
}

/**
 * One record from `pos`, whose fields may be quoted: a quoted field keeps separators, line
 * breaks and "" as ". Text after a closing quote joins the field; a quote that never closes
 * is taken as a stray one and dropped, and the field ends at the separator or line end.
 * Answers the fields and the position after the record's line feed.
 */
function readRecord(text: string, pos: number, sep: number): [string[], number] {
  const fields: string[] = [];
  for (;;) {
    let value: string;
    let stop: number;
    const quoted = text.charCodeAt(pos) === QUOTE ? readQuoted(text, pos + 1) : null;
    if (quoted) {
      stop = fieldEnd(text, quoted.end, sep);
      value = quoted.value + text.slice(quoted.end, withoutCr(text, quoted.end, stop));
    } else {
      stop = fieldEnd(text, pos, sep);
      value = text.slice(pos, withoutCr(text, pos, stop));
      if (text.charCodeAt(pos) === QUOTE) value = value.slice(1, value.endsWith('"') ? -1 : undefined);
    }
    fields.push(value);
    if (stop < text.length && text.charCodeAt(stop) === sep) pos = stop + 1;
    else return [fields, stop + 1];
  }
}

/**
 * ";" when the header line holds one outside quotes, else ",". A quote opens at the line's
 * start or after either separator, as the reader will take it with either one.
 */
function separatorOf(text: string, pos: number): ';' | ',' {
  let quoted = false;
  for (let i = pos; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') i++;
        else quoted = false;
      }
    } else if (c === '"' && (i === pos || text[i - 1] === ';' || text[i - 1] === ',')) quoted = true;
    else if (c === ';') return ';';
    else if (c === '\n') break;
  }
  return ',';
}

/** Line feeds in text[from, to). */
function lineFeeds(text: string, from: number, to: number): number {
  let count = 0;
  for (let i = text.indexOf('\n', from); i >= 0 && i < to; i = text.indexOf('\n', i + 1)) count++;
  return count;
}

/** Every non-blank record of the text, the header first, with the file line each starts on. */
function readRecords(text: string): { records: string[][]; lines: number[] } {
  const records: string[][] = [];
  const lines: number[] = [];
  const n = text.length;
  let pos = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  let line = 1;
  let sep: ';' | ',' | null = null;
  while (pos < n) {
    let eol = text.indexOf('\n', pos);
    if (eol < 0) eol = n;
    const body = text.slice(pos, withoutCr(text, pos, eol));
    if (!body.includes('"')) {
      // The common line: no quotes, so a plain split reads it.
      if (body.trim() !== '') {
        sep ??= body.includes(';') ? ';' : ',';
        records.push(body.split(sep));
        lines.push(line);
      }
      pos = eol + 1;
      line++;
    } else {
      sep ??= separatorOf(text, pos);
      const [fields, next] = readRecord(text, pos, sep.charCodeAt(0));
      records.push(fields);
      lines.push(line);
      // a quoted field may hold line breaks: the next record starts that many lines further
      line += lineFeeds(text, pos, next);
      pos = next;
    }
  }
  return { records, lines };
}

/** The header fields and the data rows of a CSV text (UTF-8 already decoded). */
export function parseCsv(text: string): CsvTable {
  const { records, lines } = readRecords(String(text ?? ''));
  const [headers = [], ...data] = records;
  const names = headers.map(normalizeHeader);
  const rows = data.map((fields) => {
    const row: CsvRow = {};
    // Equal names: the later column's value stands.
    for (let c = 0; c < names.length; c++) row[names[c]!] = fields[c] ?? '';
    return row;
  });
  return { headers, rows, lines: lines.slice(1) };
}

export function parseCsvRows(text: string): CsvRow[] {
  return parseCsv(text).rows;
}

/** For each field in table order, the leftmost column named by one of its aliases. */
export function mapCsvColumns(headers: readonly string[], fields: readonly CsvField[]): CsvMapping {
  const names = headers.map((h) => normalizeHeader(String(h ?? '').trim()));
  const mapping: Record<string, string> = {};
  const missing: string[] = [];
  for (const f of fields) {
    const column = names.find((name) => f.aliases.includes(name));
    if (column !== undefined) mapping[f.key] = column;
    else if (f.required) missing.push(f.label);
  }
  return { mapping, missing };
}

/** A field's value in a row: the text of its mapped column, else "". */
export function csvValue(row: CsvRow, mapping: Readonly<Record<string, string>>, key: string): string {
  const column = mapping[key];
  return column === undefined ? '' : (row[column] ?? '');
}
