// Amounts as people write them: "1.200,50", "1,234.56", "1.200", "450".

/** A numeric token: digits with "." and "," inside, never at either end. */
export const AMOUNT_TOKEN = String.raw`\d(?:[\d.,]*\d)?`;

/**
 * The value of a numeric token: the last "." or "," followed by one or two digits at the end
 * is the decimal mark, every other one groups thousands.
 */
export function parseAmount(token: string): number {
  const decimal = /[.,](\d{1,2})$/.exec(token);
  const whole = (decimal ? token.slice(0, decimal.index) : token).replace(/[.,]/g, '');
  const value = Number(decimal ? `${whole}.${decimal[1]}` : whole);
  return Number.isFinite(value) ? value : 0;
}
