// The labels each platform writes in its host e-mails, in English and in Spanish (the
// platforms send Spanish versions to Spanish hosts), and the reading of the value that follows
// a label: on its line, or on the next line when the label stands alone.
import { datesOfLine } from './dates';

export type LabelField = 'code' | 'guest' | 'check_in' | 'check_out' | 'amount' | 'notes' | 'other';
export type LabelTable = Readonly<Record<Exclude<LabelField, 'other'>, readonly string[]>> & {
  /** Labels of fields the parser does not read, known so that they are never taken for values. */
  other: readonly string[];
};

export const AIRBNB_LABELS: LabelTable = {
  code: ['Reservation code', 'Confirmation code', 'Código de confirmación', 'Código de reserva'],
  guest: ['Guest', 'Arrive', 'Huésped'],
  check_in: ['Check-in', 'Check in', 'Llegada'],
  check_out: ['Checkout', 'Check-out', 'Check out', 'Salida'],
  amount: ['Total'],
  notes: [],
  other: [
    'Guests',
    'Guest paid',
    'Guest service fee',
    'Host payout',
    'Host service fee',
    'Cleaning fee',
    'You earn',
    'Identity verified',
    'Huéspedes',
    'El huésped ha pagado',
    'Comisión de servicio',
    'Cobro del anfitrión',
    'Tarifa de limpieza',
    'Ganas',
    'Identidad verificada',
  ],
};

export const BOOKING_LABELS: LabelTable = {
  code: ['Booking number', 'Reservation number', 'Número de reserva', 'Numero de reserva', 'Nº de reserva'],
  guest: ['Guest name', 'Guest', 'Booker name', 'Nombre del cliente', 'Nombre del huésped', 'Huésped'],
  check_in: ['Check-in', 'Check in', 'Arrival', 'Entrada', 'Llegada', 'Fecha de entrada', 'Fecha de llegada'],
  check_out: ['Check-out', 'Check out', 'Departure', 'Salida', 'Fecha de salida'],
  amount: ['Price', 'Total price', 'Precio', 'Precio total', 'Importe total'],
  notes: ['Notes', 'Special requests', 'Notas', 'Peticiones especiales'],
  other: [
    'Number of guests',
    'Guests',
    'Property name',
    'Property',
    'Commission',
    'Número de huéspedes',
    'Huéspedes',
    'Nombre del alojamiento',
    'Alojamiento',
    'Comisión',
  ],
};

export const VRBO_LABELS: LabelTable = {
  code: ['Reservation ID', 'ID de reserva'],
  guest: [
    'Guest Name',
    'Traveler',
    'Traveler name',
    'Traveller',
    'Traveller name',
    'Nombre del viajero',
    'Viajero',
    'Nombre del huésped',
  ],
  check_in: ['Check-in', 'Check in', 'Arrive', 'Arrival', 'Llegada', 'Entrada'],
  check_out: ['Check-out', 'Check out', 'Depart', 'Departure', 'Salida'],
  amount: ['Total', 'Total amount', 'Importe total'],
  notes: [],
  other: ['Guests', 'Property', 'Payment schedule', 'Huéspedes', 'Alojamiento', 'Calendario de pagos'],
};

export const ESCAPADA_LABELS: LabelTable = {
  code: ['Reserva', 'Solicitud'],
  guest: ['Nombre cliente', 'Nombre del cliente'],
  check_in: ['Fecha entrada', 'Fecha de entrada', 'Fecha llegada', 'Fecha de llegada'],
  check_out: ['Fecha salida', 'Fecha de salida'],
  amount: ['Importe total', 'Precio total'],
  notes: [],
  other: ['Número de personas', 'Teléfono', 'Alojamiento'],
};

const TABLES = [AIRBNB_LABELS, BOOKING_LABELS, VRBO_LABELS, ESCAPADA_LABELS];

/**
 * Words of the platforms' labels: a guest label followed by one of them ("Guest paid",
 * "Guest name") is the start of another label, not a name. Particles ("de", "el") are left
 * out: names have them too.
 */
const LABEL_WORDS = new Set(
  TABLES.flatMap((t) => Object.values(t).flat())
    .flatMap((label) => label.toLowerCase().split(/[\s-]+/))
    .filter((w) => w.length >= 3),
);

export function isLabelWord(word: string): boolean {
  return LABEL_WORDS.has(word.toLowerCase());
}

const escapeRe = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

/** A value as found after a label. */
export interface LabelValue {
  text: string;
  /** What stood in brackets between the label and the value ("EUR" in "Total (EUR)"). */
  bracket?: string;
  /** Set apart from its label by a colon, a dash or a line break, not just by a space. */
  separated: boolean;
}

/**
 * The labels of one platform over one e-mail. Labels are found whole, the longest first, so
 * "Guest paid" is never read as "Guest" and "Total price" never as "Price".
 */
interface CompiledTable {
  pattern: RegExp;
  lineStart: RegExp;
  whole: RegExp;
  fieldOf: Map<string, LabelField>;
}

const compiled = new WeakMap<LabelTable, CompiledTable>();

function compile(table: LabelTable): CompiledTable {
  const known = compiled.get(table);
  if (known) return known;
  const fieldOf = new Map<string, LabelField>();
  const labels: string[] = [];
  for (const [field, list] of Object.entries(table) as [LabelField, readonly string[]][]) {
    for (const label of list) {
      fieldOf.set(label.toLowerCase(), field);
      labels.push(label);
    }
  }
  const alternatives = labels
    .sort((a, b) => b.length - a.length)
    .map((l) => escapeRe(l).replace(/ /g, '[ \\t]+'))
    .join('|');
  const made = {
    pattern: new RegExp(alternatives, 'giu'),
    lineStart: new RegExp(`^(?:${alternatives})(?![\\p{L}\\p{N}])`, 'iu'),
    whole: new RegExp(`^(?:${alternatives})$`, 'iu'),
    fieldOf,
  };
  compiled.set(table, made);
  return made;
}

/**
 * The labels of one platform over one e-mail. Labels are found whole, the longest first, so
 * "Guest paid" is never read as "Guest" and "Total price" never as "Price".
 */
export class LabelledText {
  private readonly pattern: RegExp;
  private readonly fieldOf: Map<string, LabelField>;
  private readonly lineStart: RegExp;
  private readonly whole: RegExp;

  /** `colonGap`: the value follows the first ":" after the label on its line ("Reserva nº: 7"). */
  constructor(
    private readonly text: string,
    table: LabelTable,
    private readonly colonGap = false,
  ) {
    const { pattern, lineStart, whole, fieldOf } = compile(table);
    // a copy of its own: the pattern keeps its place in this text
    this.pattern = new RegExp(pattern);
    this.lineStart = lineStart;
    this.whole = whole;
    this.fieldOf = fieldOf;
  }

  private field(label: string): LabelField | undefined {
    return this.fieldOf.get(label.toLowerCase().replace(/[ \t]+/g, ' '));
  }

  /** Whether a line begins with one of the platform's labels. */
  startsWithLabel(line: string): boolean {
    return this.lineStart.test(line.trimStart());
  }

  /** The first value of the field that `accept` takes, label by label in the text's order. */
  find<T>(field: LabelField, accept: (value: LabelValue) => T | undefined): T | undefined {
    const { text, pattern } = this;
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
      const at = m.index;
      const end = at + m[0].length;
      if ((at > 0 && LETTER_OR_DIGIT.test(text[at - 1]!)) || LETTER_OR_DIGIT.test(text[end] ?? '')) {
        pattern.lastIndex = at + 1;
        continue;
      }
      if (this.field(m[0]) !== field) continue;
      const column = this.columnValue(at);
      const value = column === undefined ? this.valueAfter(end) : column;
      if (!value) continue;
      const taken = accept(value);
      if (taken !== undefined) return taken;
    }
    return undefined;
  }

  /**
   * The value of a label that shares its line with other labels only, set apart in columns
   * ("Check-in      Checkout"): the cell under it on the next line with text. Values that do
   * not line up one to one are not found (null): a neighbour's value is never taken.
   * Undefined when the label's line is no row of labels.
   */
  private columnValue(at: number): LabelValue | null | undefined {
    const { text } = this;
    // Only lines within reach are looked at: a long line costs no more than a short one.
    const before = text.slice(Math.max(0, at - REACH), at);
    const nl = before.lastIndexOf('\n');
    if (nl < 0 && at > REACH) return undefined;
    const start = at - before.length + nl + 1;
    const lineEnd = (from: number) => {
      const found = text.slice(from, from + REACH).indexOf('\n');
      return found < 0 ? Math.min(text.length, from + REACH) : from + found;
    };
    const end = lineEnd(at);
    if (end - start >= REACH) return undefined;
    const row = text.slice(start, end);
    let labels = cellsOf(row);
    // Labels one blank apart ("Check-in Checkout", as an HTML table becomes as text) are
    // told apart by their own spans; their values then only by the dates' own spans.
    const spaced = labels.length < 2 || !labels.every((c) => this.whole.test(c.text));
    if (spaced) labels = this.labelsOf(row);
    if (labels.length < 2) return undefined;
    const index = labels.findIndex((c) => start + c.at === at);
    if (index < 0) return undefined;
    let next = end + 1;
    for (let skipped = 0; next <= text.length && skipped < 3; skipped++) {
      const after = lineEnd(next);
      const line = text.slice(next, Math.min(after, next + REACH));
      if (line.trim()) {
        if (this.startsWithLabel(line)) return null;
        const cells = cellsOf(line).map((c) => c.text);
        const dates = datesOfLine(line);
        const values = !spaced && cells.length === labels.length ? cells : dates;
        if (values?.length !== labels.length) return null;
        return { text: values[index]!, separated: true };
      }
      next = after + 1;
    }
    return null;
  }

  /** The labels a line is made of, one after another; none when anything else stands in it. */
  private labelsOf(row: string): { text: string; at: number }[] {
    const labels: { text: string; at: number }[] = [];
    let at = row.length - row.trimStart().length;
    while (at < row.length) {
      const m = this.lineStart.exec(row.slice(at));
      if (!m) return [];
      labels.push({ text: m[0], at });
      at += m[0].length;
      while (row[at] === ' ' || row[at] === '\t') at++;
    }
    return labels;
  }

  /** The value after a label: brackets and a separator skipped; the next line when the label ends its own. */
  private valueAfter(from: number): LabelValue | null {
    // A value lies within a short reach of its label: the rest of a long line is never read.
    const line = (at: number) => {
      const window = this.text.slice(at, at + REACH);
      const nl = window.indexOf('\n');
      return { text: nl < 0 ? window : window.slice(0, nl), next: nl < 0 ? -1 : at + nl + 1 };
    };
    const here = line(from);
    let rest = here.text;
    let bracket: string | undefined;
    const b = /^[ \t]*\(([^()\n]{1,24})\)/.exec(rest);
    if (b) {
      bracket = b[1]!.trim();
      rest = rest.slice(b[0].length);
    }
    let separated = false;
    if (this.colonGap) {
      const colon = /^[^:\n]{0,60}:/.exec(rest);
      if (colon) rest = rest.slice(colon[0].length);
      else if (rest.trim()) return null;
      separated = true;
    } else {
      const mark = /^[ \t]*[:#\-–]/.exec(rest);
      if (mark) rest = rest.slice(mark[0].length);
      separated = !!mark;
    }
    if (rest.trim()) return { text: ownValue(rest), bracket, separated };
    // The label stands alone on its line: the value is the next line that has text.
    let next = here.next;
    for (let skipped = 0; next >= 0 && skipped < 2; skipped++) {
      const { text, next: after } = line(next);
      const value = text.trim();
      if (value)
        return this.startsWithLabel(value) ? null : { text: ownValue(value), bracket, separated: true };
      next = after;
    }
    return null;
  }
}

const REACH = 300;

/** The cells of a line laid out in columns: texts apart by two blanks or more, or a tab. */
function cellsOf(line: string): { text: string; at: number }[] {
  return [...line.matchAll(/[^ \t]+(?: [^ \t]+)*/g)].map((m) => ({ text: m[0], at: m.index }));
}

// Where another label starts on the same line: ". " then a few words and a colon.
const NEXT_LABEL = /^[\p{L}][\p{L}\p{N} _-]{0,40}:/u;

/** A label's value: it ends at the line's end, or before ". " and the next label of the line. */
export function ownValue(rest: string): string {
  let from = 0;
  for (;;) {
    const at = rest.indexOf('. ', from);
    if (at < 0) break;
    let next = at + 2;
    while (rest[next] === ' ') next++;
    if (NEXT_LABEL.test(rest.slice(next, next + 48))) return rest.slice(0, at).trim();
    from = at + 1;
  }
  return rest.trim();
}
