// Rows read from an exchange file are checked whole against their tables before anything is
// written: a row of the wrong shape would otherwise replace the project's good rows and then
// never show on any page.
import { isKnownTable, tableDef, type ColumnDef } from './schema';

/** The rows one key of the file brings for one table. */
export interface ImportBatch {
  /** The file's key, as the user sees it in the file ("movements"). */
  readonly key: string;
  readonly table: string;
  readonly rows: readonly unknown[];
  /** Where `rows` start in the file's list, when they are one stretch of it. */
  readonly first?: number;
}

/** Columns whose rows mean nothing without them, beyond the primary key and NOT NULL columns. */
const REQUIRED: Readonly<Record<string, readonly string[]>> = {
  bookings: ['check_in', 'check_out'],
};

/** Day columns: "YYYY-MM-DD", optionally followed by a time. */
const DAYS: Readonly<Record<string, readonly string[]>> = {
  bookings: ['check_in', 'check_out'],
  stays: ['check_in', 'check_out'],
  calendar_events: ['start_date', 'end_date'],
  accounting_movements: ['date', 'check_in', 'check_out'],
  cleaning_tasks: ['due_date'],
};

const DAY = /^(\d{4})-(\d{2})-(\d{2})(?:[T ].*)?$/;

function isDay(text: string): boolean {
  const m = DAY.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d;
}

// Texts beyond these lengths are refused: one text of millions of characters holds the page
// for seconds wherever it is written or shown.
const MAX_TEXT = 65_536;
const MAX_DOCUMENT_TEXT = 10 * 1024 * 1024;
/** Columns that hold documents (notes, descriptions, message bodies, JSON, images as text). */
const DOCUMENT = /(_json|_blob|notes|description|^body$|^raw_data$|^sync_log$|^policy_snapshot$)/;

const count = new Intl.NumberFormat('es-ES');

function lengthProblem(column: ColumnDef, value: unknown): string | null {
  if (value === null || (typeof value !== 'object' && typeof value !== 'string')) return null;
  const text = typeof value === 'string' ? value : (JSON.stringify(value) ?? '');
  const max = DOCUMENT.test(column.name) ? MAX_DOCUMENT_TEXT : MAX_TEXT;
  if (text.length <= max) return null;
  return `'${column.name}' es demasiado largo: ${count.format(text.length)} caracteres, el máximo es ${count.format(max)}`;
}

const absent = (value: unknown) => value === undefined || value === null || value === '';

function shown(value: unknown): string {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 40 ? `${text.slice(0, 37)}...` : text;
}

/**
 * What is wrong with `value` for `column`, or null. Numbers may come as numeric text (SQLite
 * stores it as the number) and flags as booleans; a text column takes text, or a list or
 * object that is written as its JSON.
 */
function typeProblem(column: ColumnDef, value: unknown): string | null {
  if (absent(value)) return null;
  if (column.type === 'TEXT') {
    return typeof value === 'string' || typeof value === 'object' ? null : 'debe ser texto';
  }
  if (typeof value === 'number') return Number.isFinite(value) ? null : 'debe ser un número';
  if (typeof value === 'boolean' && column.type === 'INTEGER') return null;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return null;
  return 'debe ser un número';
}

function rowProblem(table: string, element: unknown): string | null {
  if (element === null || typeof element !== 'object' || Array.isArray(element)) return 'no es un objeto';
  const row = element as Record<string, unknown>;
  if (Object.keys(row).length === 0) return 'está vacía';
  const def = tableDef(table);
  const required = new Set([
    ...def.columns.filter((c) => c.primaryKey || c.notNull).map((c) => c.name),
    ...(REQUIRED[table] ?? []),
  ]);
  for (const name of required) {
    if (absent(row[name])) return `falta '${name}'`;
  }
  for (const column of def.columns) {
    const value = row[column.name];
    const problem = typeProblem(column, value);
    if (problem) return `'${column.name}' ${problem} (es ${shown(value)})`;
    const long = lengthProblem(column, value);
    if (long) return long;
  }
  for (const name of DAYS[table] ?? []) {
    const value = row[name];
    if (!absent(value) && !isDay(String(value))) {
      return `'${name}' no es una fecha AAAA-MM-DD (es ${shown(value)})`;
    }
  }
  return null;
}

/**
 * Throws, naming the first bad row, when any row of the batches does not fit its table:
 * not an object, empty, without its key or a required column, a value of the wrong type or
 * too long, or a day that is no date. Tables this schema does not describe are left to the
 * database.
 */
export function checkImportRows(batches: readonly ImportBatch[]): void {
  for (const { key, table, rows, first = 0 } of batches) {
    if (!isKnownTable(table)) continue;
    for (const [index, element] of rows.entries()) {
      const problem = rowProblem(table, element);
      if (problem) {
        throw new Error(
          `Archivo rechazado, no se ha cambiado nada: la fila ${String(first + index + 1)} de '${key}': ${problem}`,
        );
      }
    }
  }
}
