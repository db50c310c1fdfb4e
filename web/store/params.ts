/** A value as SQLite hands it back: NULL, number, text or blob. */
export type SqlValue = null | number | string | Uint8Array;
/** What callers may pass as a parameter. */
export type SqlParam = SqlValue | undefined | boolean;
export type Row = Record<string, SqlValue>;

/**
 * Converts a parameter list for binding: undefined becomes NULL, booleans 1/0. Anything
 * else that SQLite cannot store as it is (objects, arrays, bigints, functions…) is refused,
 * rather than being silently turned into "[object Object]" or NULL.
 */
export function toBindValues(params: readonly unknown[]): SqlValue[] {
  return params.map((value, index) => {
    if (value === undefined || value === null) return null;
    if (typeof value === 'boolean') return value ? 1 : 0;
    if (typeof value === 'number' || typeof value === 'string') return value;
    if (value instanceof Uint8Array) return value;
    const kind = Array.isArray(value)
      ? 'array'
      : typeof value === 'object'
        ? (value.constructor?.name ?? 'object')
        : typeof value;
    throw new TypeError(`Unsupported SQL parameter at position ${index + 1}: ${kind}`);
  });
}

/**
 * Whether a single statement's text holds a parameter placeholder (?, ?NNN, :name, @name,
 * $name) outside string literals, quoted identifiers and comments.
 */
export function hasPlaceholders(sql: string): boolean {
  let i = 0;
  const n = sql.length;
  while (i < n) {
    const ch = sql[i]!;
    if (ch === "'" || ch === '"' || ch === '`') {
      const close = ch;
      i++;
      while (i < n) {
        if (sql[i] === close) {
          if (sql[i + 1] === close) i += 2;
          else break;
        } else i++;
      }
      i++;
    } else if (ch === '[') {
      const end = sql.indexOf(']', i);
      i = end < 0 ? n : end + 1;
    } else if (ch === '-' && sql[i + 1] === '-') {
      const end = sql.indexOf('\n', i);
      i = end < 0 ? n : end + 1;
    } else if (ch === '/' && sql[i + 1] === '*') {
      const end = sql.indexOf('*/', i + 2);
      i = end < 0 ? n : end + 2;
    } else if (ch === '?') {
      return true;
    } else if ((ch === ':' || ch === '@' || ch === '$') && /[A-Za-z_]/.test(sql[i + 1] ?? '')) {
      return true;
    } else i++;
  }
  return false;
}

/** Statements that open or close a transaction; those run only through `transaction()`. */
export function isTransactionControl(sql: string): boolean {
  return /^\s*(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\b/i.test(sql);
}
