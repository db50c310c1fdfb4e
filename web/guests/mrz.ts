// Reading the identity fields of a document from its recognised text: the machine-readable
// zone of passports (two lines of 44), cards (three lines of 30) and two-line cards (36),
// then a Spanish DNI or NIE number anywhere in the text when the zone gave none. What the
// zone's check digits do not prove is handed back as needing review, never as read.
import { asLetters, checkDigit, hasValidControlLetter, lookAlikeReadings, type Readings } from './mrzCheck';

export type DocumentType = 'PASAPORTE' | 'DNI' | 'OTRO';

/** The fields a scan may leave unproven. */
export type ReviewField = 'documento' | 'fecha_nacimiento' | 'fecha_caducidad' | 'sexo';
/** Each unproven field with the line the check-in form shows beside it. */
export type ReviewNotes = Partial<Record<ReviewField, string>>;

export interface DocumentScanResult {
  nombre: string;
  apellidos: string;
  documento: string;
  tipo_documento: DocumentType;
  fecha_nacimiento: string;
  raw_text: string;
  nacionalidad?: string;
  sexo?: string;
  fecha_caducidad?: string;
  /** Present only when some field needs review. */
  revisar?: ReviewNotes;
}

export const REVIEW_NOTES = {
  check: 'Dígito de control erróneo.',
  unchecked: 'Dígito de control ilegible.',
  date: 'Fecha ilegible: escríbela.',
  composite: 'No cuadra el control general.',
  letter: 'La letra no cuadra con el número.',
  support: 'Es el soporte: DNI/NIE erróneo.',
  cut: 'Cortado en la foto: escríbelo.',
  absent: 'No está en la zona de lectura: escríbela.',
} as const;

/**
 * Upper case, no spaces, "«" as "<<", "|" as "I", nothing but A–Z, 0–9 and "<". A zone has no
 * small letters: in a line of capitals and fillers, a run of small c, e, k or d is a long run
 * of fillers the OCR took for letters ("BERTHIER<<<<cceeeccd").
 */
export function normalizeMrzLine(line: string): string {
  const fillersRead = /[A-Z]/.test(line) && line.includes('<');
  return (fillersRead ? line.replace(/[cekd]{2,}/g, (run) => '<'.repeat(run.length)) : line)
    .replace(/«/g, '<<')
    .replace(/\|/g, 'I')
    .toUpperCase()
    .replace(/[^A-Z0-9<]/g, '');
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function isoOf(year: number, month: number, day: number): string {
  const d = new Date(Date.UTC(year, month - 1, day));
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return '';
  return `${year}-${pad2(month)}-${pad2(day)}`;
}

// No document is valid for longer than this: a later expiry is of the previous century.
const LONGEST_VALIDITY_YEARS = 20;

/**
 * YYMMDD as "YYYY-MM-DD", or "" when it is no real date. A birth date is 20YY unless that is
 * after today, then 19YY; an expiry date is 20YY unless that is more than twenty years
 * ahead ("950712" is a card that expired in 1995), then 19YY.
 */
export function mrzDateToIso(field: string, isExpiry: boolean, today: Date = new Date()): string {
  if (!/^\d{6}$/.test(field)) return '';
  const yy = Number(field.slice(0, 2));
  const mm = Number(field.slice(2, 4));
  const dd = Number(field.slice(4, 6));
  const limit = today.getFullYear() + (isExpiry ? LONGEST_VALIDITY_YEARS : 0);
  const limitIso = `${limit}-${pad2(today.getMonth() + 1)}-${pad2(today.getDate())}`;
  const recent = `${2000 + yy}-${pad2(mm)}-${pad2(dd)}`;
  return isoOf(recent > limitIso ? 1900 + yy : 2000 + yy, mm, dd);
}

// FRA: the French identity card issued until 2021, two lines of 36 in a layout of its own
// (line 1 "IDFRA", the surname and an office code; line 2 the card number, the first names,
// the birth date and the sex; no expiry date).
type ZoneKind = 'TD1' | 'TD2' | 'TD3' | 'FRA';
const WIDTH: Record<ZoneKind, number> = { TD1: 30, TD2: 36, TD3: 44, FRA: 36 };
const LINE_COUNT: Record<ZoneKind, number> = { TD1: 3, TD2: 2, TD3: 2, FRA: 2 };
const CODE_LINES: Record<ZoneKind, readonly number[]> = { TD1: [0, 1], TD2: [1], TD3: [1], FRA: [0, 1] };

/** A character of the zone: its line and its index in the line (from 0). */
type Cell = readonly [line: number, index: number];

/** Positions from–to of a line, counted from 1 as the layouts are published. */
const span = (line: number, from: number, to: number): Cell[] =>
  Array.from({ length: to - from + 1 }, (_, i) => [line, from - 1 + i] as const);

type UnitKey = 'documento' | 'fecha_nacimiento' | 'fecha_caducidad' | 'personal' | 'dni';

/** A field together with what proves it (its check digit, or a DNI's control letter). */
interface Unit {
  key: UnitKey;
  cells: Cell[];
  classes: string;
  passes: (reading: string) => boolean;
}

interface Composite {
  cells: Cell[];
  check: Cell;
}

/** The last character is the check digit of the others; "<" only closes an empty field. */
function checkDigitPasses(reading: string): boolean {
  const body = reading.slice(0, -1);
  const check = reading.slice(-1);
  return check === '<' ? !/[^<]/.test(body) : checkDigit(body) === Number(check);
}

// Fillers pad a document number at its end; one inside stands for a blank of the printed
// number ("123456<AA"), taken only where the line was read so: a filler put back into a line
// that lost one could land inside the number, and the composite check cannot tell, since it
// repeats the number's own.
const paddedNumberPasses = (reading: string) => /^[A-Z0-9]*<*.$/.test(reading) && checkDigitPasses(reading);
const numberPasses = (reading: string) =>
  /^(?:[A-Z0-9][A-Z0-9<]*|<*).$/.test(reading) && checkDigitPasses(reading);

/**
 * A number longer than its field as the card writes it: nine characters, the filler, the rest
 * and the check digit. Issuers compute that digit over the number alone or over all of it as
 * written, filler included; either is the card's own.
 */
function longNumberPasses(reading: string): boolean {
  const number = reading.slice(0, 9) + reading.slice(10);
  if (reading[9] !== '<' || !/^[A-Z0-9]+\d$/.test(number)) return false;
  return checkDigitPasses(number) || checkDigitPasses(reading);
}

function datePasses(reading: string): boolean {
  const month = Number(reading.slice(2, 4));
  const day = Number(reading.slice(4, 6));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && checkDigitPasses(reading);
}

const dateUnit = (key: UnitKey, line: number, from: number): Unit => ({
  key,
  cells: span(line, from, from + 6),
  classes: 'nnnnnnn',
  passes: datePasses,
});

/**
 * The document number of positions start…start+8 and its check digit after them. On cards a
 * longer number has "<" there, its other characters and its check digit opening the optional
 * data (positions optional[0]–optional[1]); a passport's number never runs on.
 */
function documentUnit(
  zone: readonly string[],
  asRead: readonly string[],
  line: number,
  start: number,
  optional?: readonly [from: number, to: number],
): Unit {
  const l = zone[line]!;
  const checkAt = start + 9;
  const readSo = asRead[line]?.slice(start - 1, checkAt) === l.slice(start - 1, checkAt);
  if (optional && l[checkAt - 1] === '<' && l[checkAt - 2] !== '<' && l[optional[0] - 1] !== '<') {
    const [optFrom, optTo] = optional;
    let end = optFrom;
    while (end < optTo && l[end] !== '<') end++;
    const cells = [...span(line, start, checkAt), ...span(line, optFrom, end)];
    return { key: 'documento', cells, classes: 'x'.repeat(cells.length - 1) + 'n', passes: longNumberPasses };
  }
  return {
    key: 'documento',
    cells: span(line, start, checkAt),
    classes: 'xxxxxxxxxn',
    passes: readSo ? numberPasses : paddedNumberPasses,
  };
}

const countryOf = (zone: readonly string[]) => asLetters(zone[0]!.slice(2, 5));

/** A Spanish card's DNI or NIE number, at the head of the optional data of line 1. */
function spanishIdUnit(zone: readonly string[], documento: Unit): Unit | null {
  if (countryOf(zone) !== 'ESP' || documento.cells.length !== 10) return null;
  const token = /^[^<]*/.exec(zone[0]!.slice(15))![0];
  if (!token) return null;
  const cells = span(0, 16, 15 + token.length);
  if (token.length !== 9)
    return { key: 'dni', cells, classes: 'x'.repeat(cells.length), passes: () => false };
  return { key: 'dni', cells, classes: 'pnnnnnnna', passes: hasValidControlLetter };
}

/** The fields of a zone and their checks; `asRead` holds the lines before any alignment. */
function unitsOf(
  kind: ZoneKind,
  zone: readonly string[],
  asRead: readonly string[],
): { units: Unit[]; composite: Composite } {
  if (kind === 'FRA')
    return {
      units: [
        // the twelve characters of the card number and their check digit
        { key: 'documento', cells: span(1, 1, 13), classes: `${'x'.repeat(12)}n`, passes: numberPasses },
        dateUnit('fecha_nacimiento', 1, 28),
      ],
      // over all of line 1 and line 2 up to the sex
      composite: { cells: [...span(0, 1, 36), ...span(1, 1, 35)], check: [1, 35] },
    };
  if (kind === 'TD1') {
    const documento = documentUnit(zone, asRead, 0, 6, [16, 30]);
    const id = spanishIdUnit(zone, documento);
    return {
      units: [
        documento,
        dateUnit('fecha_nacimiento', 1, 1),
        dateUnit('fecha_caducidad', 1, 9),
        ...(id ? [id] : []),
      ],
      composite: {
        cells: [...span(0, 6, 30), ...span(1, 1, 7), ...span(1, 9, 15), ...span(1, 19, 29)],
        check: [1, 29],
      },
    };
  }
  const last = WIDTH[kind] - 1;
  const units = [
    documentUnit(zone, asRead, 1, 1, kind === 'TD2' ? [29, last] : undefined),
    dateUnit('fecha_nacimiento', 1, 14),
    dateUnit('fecha_caducidad', 1, 22),
  ];
  if (kind === 'TD3')
    units.push({
      key: 'personal',
      cells: span(1, 29, 43),
      classes: `${'x'.repeat(14)}c`,
      passes: checkDigitPasses,
    });
  return {
    units,
    composite: { cells: [...span(1, 1, 10), ...span(1, 14, 20), ...span(1, 22, last)], check: [1, last] },
  };
}

type Status = 'verified' | 'repaired' | 'failed' | 'missing';

const proves = (s: Status | undefined) => s === 'verified' || s === 'repaired';

interface ZoneReading {
  zone: string[];
  /** Per line, the index from which its characters were added past a cut-off end. */
  padFrom: readonly number[];
  texts: Map<UnitKey, string>;
  /** Each field as the line holds it, before any look-alike repair. */
  asRead: Map<UnitKey, string>;
  /** Repaired fields where a character that may stand there was taken for another. */
  guesses: Set<UnitKey>;
  status: Map<UnitKey, Status>;
  composite: Status;
}

type ReadingsOf = (text: string, unit: Unit) => Readings;

const MAX_COMBINATIONS = 256;

/** Every way of taking one option from each list. */
function combinations(lists: readonly string[][]): string[][] {
  return lists.reduce<string[][]>(
    (acc, list) => acc.flatMap((combo) => list.map((o) => [...combo, o])),
    [[]],
  );
}

/**
 * The zone with every field either verified as read, repaired to the one look-alike reading
 * that passes its check (several passing readings are settled by the composite check digit
 * when exactly one combination passes it), or kept as read and failed. A check digit that
 * lies where the line was cut off is missing.
 */
function resolveZone(
  zone: readonly string[],
  units: readonly Unit[],
  composite: Composite,
  padFrom: readonly number[],
  readingsOf: ReadingsOf,
): ZoneReading {
  const grid = zone.map((l) => [...l]);
  const read = (cells: readonly Cell[]) => cells.map(([l, i]) => grid[l]![i]!).join('');
  const write = (cells: readonly Cell[], text: string) =>
    cells.forEach(([l, i], k) => {
      grid[l]![i] = text[k]!;
    });
  const padded = ([l, i]: Cell) => i >= padFrom[l]!;
  const status = new Map<UnitKey, Status>();
  const asRead = new Map(units.map((u) => [u.key, read(u.cells)] as const));
  const open: { unit: Unit; asRead: string; options: string[] }[] = [];
  for (const unit of units) {
    if (padded(unit.cells.at(-1)!)) {
      status.set(unit.key, 'missing');
      continue;
    }
    const text = read(unit.cells);
    const r = readingsOf(text, unit);
    if (r.verified) status.set(unit.key, 'verified');
    else if (r.repairs.length === 1) {
      write(unit.cells, r.repairs[0]!);
      status.set(unit.key, 'repaired');
    } else {
      status.set(unit.key, 'failed');
      if (r.repairs.length > 1) open.push({ unit, asRead: text, options: r.repairs });
    }
  }

  let compositeStatus: Status = 'missing';
  if (!padded(composite.check)) {
    const [l, i] = composite.check;
    const c = grid[l]![i]!;
    const digit = lookAlikeReadings(c, 'n', () => true);
    const value = digit.verified ? c : digit.repairs[0];
    const holds = () => value !== undefined && checkDigit(read(composite.cells)) === Number(value);
    const lists = open.map((o) => o.options);
    if (open.length && value !== undefined && lists.reduce((n, o) => n * o.length, 1) <= MAX_COMBINATIONS) {
      const passing = combinations(lists).filter((combo) => {
        combo.forEach((text, k) => write(open[k]!.unit.cells, text));
        return holds();
      });
      if (passing.length === 1)
        passing[0]!.forEach((text, k) => {
          write(open[k]!.unit.cells, text);
          status.set(open[k]!.unit.key, 'repaired');
        });
      else for (const o of open) write(o.unit.cells, o.asRead);
    }
    compositeStatus = holds() ? 'verified' : 'failed';
  }
  const texts = new Map(units.map((u) => [u.key, read(u.cells)] as const));
  // a letter where only a digit may stand is no guess; a letter or digit where both may is
  const guesses = new Set<UnitKey>();
  for (const u of units) {
    const before = asRead.get(u.key)!;
    const after = texts.get(u.key)!;
    if (
      status.get(u.key) === 'repaired' &&
      [...u.classes].some((c, k) => 'xp'.includes(c) && before[k] !== after[k])
    )
      guesses.add(u.key);
  }
  return {
    zone: grid.map((l) => l.join('')),
    padFrom,
    texts,
    asRead,
    guesses,
    status,
    composite: compositeStatus,
  };
}

interface Aligned {
  text: string;
  /** Index from which the characters were added at the end (the line's width when none). */
  padFrom: number;
  exact: boolean;
  /** One filler put back into, or taken out of, a run of them: where OCR miscounts. */
  inRun: boolean;
}

/**
 * A line as read when it has its layout's width; otherwise every way of giving it that
 * width by one filler more or less, or by filling a cut-off end or cutting a long one.
 */
function alignments(line: string, width: number): Aligned[] {
  if (line.length === width) return [{ text: line, padFrom: width, exact: true, inRun: false }];
  const found = new Map<string, Aligned>();
  const add = (text: string, padFrom: number, inRun = false) => {
    const known = found.get(text);
    if (!known) found.set(text, { text, padFrom, exact: false, inRun });
    else known.inRun ||= inRun;
  };
  if (line.length < width) add(line.padEnd(width, '<'), line.length);
  if (line.length === width - 1)
    for (let i = 0; i < line.length; i++)
      add(`${line.slice(0, i)}<${line.slice(i)}`, width, line[i - 1] === '<' && line[i] === '<');
  if (line.length === width + 1)
    for (let i = 0; i < line.length; i++)
      if (line[i] === '<') add(line.slice(0, i) + line.slice(i + 1), width, line[i + 1] === '<');
  if (line.length > width) add(line.slice(0, width), width);
  return [...found.values()];
}

// A French card's lines hold a name field between fields of fixed width: line 1 "IDFRA",
// the surname (25) and the office code (6); line 2 the number and its check digit (13), the
// first names (14), and the birth date, sex and check digits (9).
const FRENCH_FIELDS = [
  [5, 25, 6],
  [13, 14, 9],
] as const;

/** A French card's line with its name field given back its width: fillers lost or doubled there. */
function frenchAlignment(line: string, index: number): Aligned[] {
  const [head, name, tail] = FRENCH_FIELDS[index]!;
  const width = head + name + tail;
  if (line.length === width) return [{ text: line, padFrom: width, exact: true, inRun: false }];
  if (line.length <= head + tail) return [];
  const middle = line.slice(head, line.length - tail).replace(/<+$/, '');
  if (middle.length > name) return [];
  const text = line.slice(0, head) + middle.padEnd(name, '<') + line.slice(line.length - tail);
  return [{ text, padFrom: width, exact: false, inRun: true }];
}

interface ZoneFields {
  tipo_documento: DocumentType;
  nombre: string;
  apellidos: string;
  documento: string;
  fecha_nacimiento: string;
  nacionalidad?: string;
  sexo?: string;
  fecha_caducidad?: string;
  notes: ReviewNotes;
}

const typeOf = (first: string | undefined): DocumentType =>
  first === 'P' ? 'PASAPORTE' : first === 'I' || first === 'A' || first === 'C' ? 'DNI' : 'OTRO';

/**
 * A three-line zone is a card's, coded I, A or C. No check digit covers that letter: when
 * every check digit proves the zone, a first letter read as another is a look-alike of one.
 */
function typeOfZone(kind: ZoneKind, first: string | undefined, r: ZoneReading): DocumentType {
  const read = typeOf(first);
  if (read !== 'OTRO' || kind !== 'TD1') return read;
  const proven = r.composite === 'verified' && [...r.status.values()].every(proves);
  return proven ? 'DNI' : read;
}

function names(field: string): { apellidos: string; nombre: string } {
  const pieces = asLetters(field).split('<<');
  const clean = (s: string | undefined) => (s ?? '').replace(/</g, ' ').replace(/ +/g, ' ').trim();
  return { apellidos: clean(pieces[0]), nombre: clean(pieces[1]) };
}

/** A French card's surname (line 1) and first names (line 2, "<<" between them). */
function frenchNames(l0: string, l1: string): { apellidos: string; nombre: string } {
  const clean = (s: string) => asLetters(s).replace(/</g, ' ').replace(/ +/g, ' ').trim();
  return { apellidos: clean(l0.slice(5, 30)), nombre: clean(l1.slice(13, 27)) };
}

/** A three-letter code, or Germany's "D"; organisations' and ICAO's own X-codes as written. */
function countryCode(field: string): string | undefined {
  const letters = asLetters(field);
  if (letters === 'D<<') return 'DEU';
  return /^[A-Z]{3}$/.test(letters) ? letters : undefined;
}

// Issued by an organisation (United Nations, EU, X-codes): the issuer is no nationality.
const isOrganisation = (code: string) => /^(UN[OAK]|EUE|X[A-Z]{2})$/.test(code);

const sexOf = (c: string | undefined) => (c === 'M' || c === 'F' || c === '<' ? c : undefined);

function zoneFields(kind: ZoneKind, r: ZoneReading, today: Date, exact: boolean): ZoneFields {
  const [l0, l1, l2] = r.zone as [string, string, string | undefined];
  const head = asLetters(l0.slice(0, 5));
  const notes: ReviewNotes = {};
  const status = (key: UnitKey) => r.status.get(key);
  // A look-alike repair of a check-digit field stands only on a line read whole and confirmed
  // by the composite check; otherwise the field is shown as printed and marked.
  const guessed = (key: UnitKey) =>
    r.guesses.has(key) && key !== 'dni' && (r.composite !== 'verified' || !exact);
  const text = (key: UnitKey) => (guessed(key) ? r.asRead.get(key) : r.texts.get(key)) ?? '';
  const unproven = (key: UnitKey) => {
    const s = status(key);
    if (s === 'failed' || guessed(key)) return REVIEW_NOTES.check;
    return s === 'missing' ? REVIEW_NOTES.unchecked : undefined;
  };

  // the filler inside a long number is no part of it
  let documento = text('documento').slice(0, -1).replace(/</g, '');
  const docNote = unproven('documento');
  if (docNote) notes.documento = docNote;
  if (r.status.has('dni')) {
    const id = status('dni');
    if (id === 'verified' || id === 'repaired') {
      documento = text('dni');
      delete notes.documento;
    } else notes.documento = REVIEW_NOTES.support;
  }

  const date = (key: 'fecha_nacimiento' | 'fecha_caducidad') => {
    const iso = mrzDateToIso(text(key).slice(0, 6), key === 'fecha_caducidad', today);
    const note = unproven(key);
    if (!iso) notes[key] = REVIEW_NOTES.date;
    else if (note) notes[key] = note;
    return iso;
  };
  const fecha_nacimiento = date('fecha_nacimiento');
  const french = kind === 'FRA';
  const fecha_caducidad = french ? '' : date('fecha_caducidad');
  if (french) notes.fecha_caducidad = REVIEW_NOTES.absent;
  // A field that fails its own check explains a failed composite; otherwise the composite
  // alone shows that one of the fields it covers is wrong.
  const failing = [...r.status].some(([key, s]) => s === 'failed' || guessed(key));
  if (r.composite === 'failed' && !failing)
    for (const key of french
      ? (['documento', 'fecha_nacimiento'] as const)
      : (['documento', 'fecha_nacimiento', 'fecha_caducidad'] as const))
      notes[key] = REVIEW_NOTES.composite;
  if (!documento) delete notes.documento;

  // A character past a cut-off end is a filler the reading added: no value, to be written in.
  const sexAt = kind === 'TD1' ? 7 : french ? 34 : 20;
  const sexCut = sexAt >= r.padFrom[1]!;
  if (sexCut) notes.sexo = REVIEW_NOTES.cut;

  const issuing = head.slice(2, 5);
  // a French card names no nationality apart from its issuer's
  const nationalityField = kind === 'TD1' ? l1.slice(15, 18) : french ? '' : l1.slice(10, 13);
  const fromIssuer = isOrganisation(issuing.replace(/</g, '')) ? undefined : countryCode(issuing);
  return {
    tipo_documento: typeOfZone(kind, head[0], r),
    ...(french ? frenchNames(l0, l1) : names(kind === 'TD1' ? (l2 ?? '') : l0.slice(5))),
    documento,
    fecha_nacimiento,
    nacionalidad: countryCode(nationalityField) ?? fromIssuer,
    sexo: sexCut ? undefined : sexOf(l1[sexAt]),
    fecha_caducidad: fecha_caducidad || undefined,
    notes,
  };
}

interface ZoneCandidate {
  fields: ZoneFields;
  exact: boolean;
  score: number;
}

const sameFields = (a: ZoneFields, b: ZoneFields) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The zone of that layout in the lines: as read when its code lines have the layout's width;
 * otherwise only an alignment that every check digit it holds proves (and all such
 * alignments giving the same fields).
 */
function readAs(
  kind: ZoneKind,
  lines: readonly string[],
  today: Date,
  readingsOf: ReadingsOf,
): ZoneCandidate | null {
  if (lines.length < LINE_COUNT[kind]) return null;
  const width = WIDTH[kind];
  const options = lines.map((line, i) =>
    kind === 'FRA'
      ? frenchAlignment(line, i)
      : CODE_LINES[kind].includes(i)
        ? alignments(line, width)
        : [{ text: line.slice(0, width).padEnd(width, '<'), padFrom: width, exact: true, inRun: false }],
  );
  let combos: Aligned[][] = [[]];
  for (const o of options) combos = combos.flatMap((c) => o.map((a) => [...c, a]));

  // Alignments every check proves; failing those, a filler put back into a run of them where
  // one field fails its own check and the composite holds once that field's check digit is
  // the one its field gives (a misread check digit): that field is marked, the others stand.
  const proven: ZoneCandidate[] = [];
  const explained: ZoneCandidate[] = [];
  for (const combo of combos) {
    const zone = combo.map((a) => a.text);
    const { units, composite } = unitsOf(kind, zone, lines);
    const reading = resolveZone(
      zone,
      units,
      composite,
      combo.map((a) => a.padFrom),
      readingsOf,
    );
    const statuses = [...reading.status.values(), reading.composite];
    const score = statuses.filter(proves).length;
    const fields = zoneFields(
      kind,
      reading,
      today,
      combo.every((a) => a.exact),
    );
    if (combo.every((a) => a.exact)) return { fields, exact: true, score };
    if (score === 0) continue;
    const entry = { fields, exact: false, score };
    if (!statuses.includes('failed')) proven.push(entry);
    else if (combo.every((a) => a.exact || a.inRun) && misreadCheckDigit(reading, units, composite))
      explained.push(entry);
  }
  // readings that disagree prove nothing
  for (const found of [proven, explained])
    if (found.length > 0)
      return found.every((c) => sameFields(c.fields, found[0]!.fields))
        ? found.reduce((a, b) => (b.score > a.score ? b : a))
        : null;
  return null;
}

/**
 * One field fails its check (or passes it only by a guessed repair), and the composite holds
 * with that field as printed and the check digit its characters give.
 */
function misreadCheckDigit(r: ZoneReading, units: readonly Unit[], composite: Composite): boolean {
  const suspects = units.filter((u) => r.status.get(u.key) === 'failed' || r.guesses.has(u.key));
  if (suspects.length !== 1 || r.composite !== 'failed') return false;
  const unit = suspects[0]!;
  if (!/[nc]$/.test(unit.classes)) return false;
  const grid = r.zone.map((l) => [...l]);
  const printed = r.asRead.get(unit.key)!;
  unit.cells.forEach(([l, i], k) => {
    grid[l]![i] = printed[k]!;
  });
  const read = (cells: readonly Cell[]) => cells.map(([l, i]) => grid[l]![i]!).join('');
  const [cl, ci] = unit.cells.at(-1)!;
  grid[cl]![ci] = String(checkDigit(read(unit.cells.slice(0, -1))));
  const [l, i] = composite.check;
  return checkDigit(read(composite.cells)) === Number(grid[l]![i]);
}

// A code line may have lost every filler to the OCR, or its end; a name line never loses its "<<".
const zoneLike = (line: string): boolean => line.length >= 6 && line.includes('<');
const codeLike = (line: string): boolean => zoneLike(line) || (line.length >= 15 && /\d/.test(line));

/** The first zone of the lines that reads; passports ("P") are always two lines of 44. */
function findZone(lines: readonly string[], today: Date): ZoneFields | null {
  const memo = new Map<string, Readings>();
  const readingsOf: ReadingsOf = (text, unit) => {
    const key = `${unit.key}:${unit.classes}:${text}`;
    let r = memo.get(key);
    if (!r) memo.set(key, (r = lookAlikeReadings(text, unit.classes, unit.passes)));
    return r;
  };
  for (let i = 0; i + 1 < lines.length; i++) {
    const [a, b, c] = [lines[i]!, lines[i + 1]!, lines[i + 2]];
    if (!codeLike(a) || !codeLike(b)) continue;
    const card = c !== undefined && zoneLike(c);
    // Only a card's first line is a code line: a name line keeps its fillers.
    // A French card's line 1 is read by its own layout only: as a two-line card of the
    // standard layout its card number would be taken for a nationality.
    const french = asLetters(a.slice(0, 5)) === 'IDFRA';
    const kinds: ZoneKind[] = !zoneLike(a)
      ? card
        ? ['TD1']
        : []
      : a[0] === 'P'
        ? ['TD3']
        : french
          ? card
            ? ['TD1', 'FRA']
            : ['FRA']
          : card
            ? ['TD1', 'TD2', 'TD3']
            : ['TD2', 'TD3'];
    const read = kinds.flatMap((k) => readAs(k, lines.slice(i, i + LINE_COUNT[k]), today, readingsOf) ?? []);
    const exact = read.find((z) => z.exact);
    if (exact) return exact.fields;
    // Layouts that share their fields' positions may all prove one reading.
    const best = Math.max(...read.map((z) => z.score));
    const top = read.filter((z) => z.score === best);
    if (top.length && top.every((z) => sameFields(z.fields, top[0]!.fields))) return top[0]!.fields;
  }
  return null;
}

const NIE = /([XYZ])[- ]?(\d{7})[- ]?([A-Z])/g;
const DNI = /(\d{8})[- ]?([A-Z])/g;

/**
 * A DNI or NIE number in the text: the first whose control letter verifies (an NIE before a
 * DNI), else the first found outside zone lines, where digits and check digits run together.
 */
function numberInText(text: string): { number: string; verified: boolean } | null {
  const found = (pattern: RegExp) =>
    [...text.matchAll(pattern)].map((m) => {
      const number = m.slice(1).join('');
      const lineStart = text.lastIndexOf('\n', m.index) + 1;
      const lineEnd = text.indexOf('\n', m.index);
      const line = text.slice(lineStart, lineEnd < 0 ? undefined : lineEnd);
      return { number, verified: hasValidControlLetter(number), inZone: line.includes('<') };
    });
  const all = [...found(NIE), ...found(DNI)];
  return all.find((m) => m.verified) ?? all.find((m) => !m.inZone) ?? null;
}

/** The identity fields of a document's recognised text. */
export function parseDocumentText(text: string, today: Date = new Date()): DocumentScanResult {
  const out: DocumentScanResult = {
    nombre: '',
    apellidos: '',
    documento: '',
    tipo_documento: 'OTRO',
    fecha_nacimiento: '',
    raw_text: text,
  };
  const lines = text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l.length > 5)
    .map(normalizeMrzLine);
  let notes: ReviewNotes = {};
  const zone = findZone(lines, today);
  if (zone) {
    out.tipo_documento = zone.tipo_documento;
    if (zone.tipo_documento !== 'OTRO') {
      const { notes: zoneNotes, nacionalidad, sexo, fecha_caducidad, ...fields } = zone;
      Object.assign(out, fields);
      if (nacionalidad) out.nacionalidad = nacionalidad;
      if (sexo) out.sexo = sexo;
      if (fecha_caducidad) out.fecha_caducidad = fecha_caducidad;
      notes = zoneNotes;
    }
  }

  if (!out.documento) {
    const found = numberInText(text);
    if (found) {
      out.documento = found.number;
      out.tipo_documento = 'DNI';
      if (!found.verified) notes.documento = REVIEW_NOTES.letter;
    }
  }
  if (Object.keys(notes).length) out.revisar = notes;
  return out;
}
