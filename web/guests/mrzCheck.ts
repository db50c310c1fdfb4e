// Check digits of the machine-readable zone, the control letter of Spanish DNI and NIE
// numbers, and the readings that OCR look-alike characters allow.

/** ICAO 9303 check digit: weights 7, 3, 1; letters A–Z count 10–35, "<" counts 0. */
export function checkDigit(field: string): number {
  const weights = [7, 3, 1];
  let sum = 0;
  for (let i = 0; i < field.length; i++) {
    const c = field.charCodeAt(i);
    const value = c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 90 ? c - 55 : 0;
    sum += value * weights[i % 3]!;
  }
  return sum % 10;
}

const CONTROL_LETTERS = 'TRWAGMYFPDXBNJZSQVHLCKE';

/** A DNI (8 digits and a letter) or NIE (X, Y or Z, 7 digits, a letter) whose letter is right. */
export function hasValidControlLetter(id: string): boolean {
  const m = /^([XYZ\d])(\d{7})([A-Z])$/.exec(id);
  if (!m) return false;
  const head = 'XYZ'.indexOf(m[1]!);
  const number = Number((head >= 0 ? String(head) : m[1]!) + m[2]!);
  return CONTROL_LETTERS[number % 23] === m[3];
}

/**
 * What a position may hold: n a digit, c a digit or filler, a a letter or filler, x a
 * letter, digit or filler, p the head of a DNI or NIE number (a digit, X, Y or Z).
 */
export type CharClass = 'n' | 'c' | 'a' | 'x' | 'p';

// The characters OCR takes for one another in the zone's typeface.
const DIGIT_FOR: Record<string, string> = { O: '0', Q: '0', D: '0', I: '1', Z: '2', S: '5', G: '6', B: '8' };
const LETTER_FOR: Record<string, string> = { '0': 'O', '1': 'I', '2': 'Z', '5': 'S', '6': 'G', '8': 'B' };
// A lower-case "l" (upper case once the line is normalised) where only a digit may stand is a
// 1; where a letter may stand it is the letter.
const DIGIT_ONLY_FOR: Record<string, string> = { ...DIGIT_FOR, L: '1' };

const isDigit = (c: string) => c >= '0' && c <= '9';
const isLetter = (c: string) => c >= 'A' && c <= 'Z';

/** The characters a position of that class may have held, the one as read first. */
function choices(c: string, cls: CharClass): string[] {
  const digit = DIGIT_FOR[c];
  const onlyDigit = DIGIT_ONLY_FOR[c];
  switch (cls) {
    case 'n':
      return isDigit(c) ? [c] : onlyDigit ? [onlyDigit] : [];
    case 'c':
      return isDigit(c) || c === '<' ? [c] : onlyDigit ? [onlyDigit] : [];
    case 'a':
      return isLetter(c) || c === '<' ? [c] : LETTER_FOR[c] ? [LETTER_FOR[c]] : [];
    case 'p':
      if (c === '2' || c === 'Z') return [c, c === '2' ? 'Z' : '2'];
      return isDigit(c) || c === 'X' || c === 'Y' ? [c] : onlyDigit ? [onlyDigit] : [];
    case 'x': {
      const other = digit ?? LETTER_FOR[c];
      return other ? [c, other] : [c];
    }
  }
}

/** Letters for the digits OCR puts in a field of letters (names, country codes). */
export const asLetters = (s: string) => s.replace(/[012568]/g, (c) => LETTER_FOR[c]!);

const MAX_READINGS = 4096;

export interface Readings {
  /** The field as read is well formed and passes its check. */
  verified: boolean;
  /** Other readings, by look-alike characters, that pass it (none when it was verified). */
  repairs: string[];
}

/**
 * Whether a field as read passes `passes`, and if not, which look-alike readings of it do.
 * A field of more readings than can be tried gets none.
 */
export function lookAlikeReadings(
  text: string,
  classes: string,
  passes: (reading: string) => boolean,
): Readings {
  const options = [...text].map((c, i) => choices(c, classes[i] as CharClass));
  const wellFormed = options.every((o, i) => o[0] === text[i]);
  if (wellFormed && passes(text)) return { verified: true, repairs: [] };
  if (options.some((o) => o.length === 0)) return { verified: false, repairs: [] };
  const total = options.reduce((n, o) => n * o.length, 1);
  if (total > MAX_READINGS) return { verified: false, repairs: [] };
  const repairs: string[] = [];
  for (let k = 0; k < total; k++) {
    let rest = k;
    let reading = '';
    for (const o of options) {
      reading += o[rest % o.length]!;
      rest = Math.floor(rest / o.length);
    }
    if (reading !== text && passes(reading)) repairs.push(reading);
  }
  return { verified: false, repairs };
}
