// Reading the identity fields of a document from its recognised text: the machine-readable
// zone of passports (two lines of 44), cards (three lines of 30) and two-line cards (36),
// then a Spanish DNI or NIE number anywhere in the text when the zone gave none.

export type DocumentType = 'PASAPORTE' | 'DNI' | 'OTRO';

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
}

type ZoneKind = 'TD1' | 'TD2' | 'TD3';
const WIDTH: Record<ZoneKind, number> = { TD1: 30, TD2: 36, TD3: 44 };

// OCR confuses these letters and digits; a field's kind decides which one it is.
const DIGIT_FOR: Record<string, string> = { O: '0', I: '1', S: '5', B: '8' };
const LETTER_FOR: Record<string, string> = { '0': 'O', '1': 'I', '5': 'S', '8': 'B' };

const asDigits = (s: string) => s.replace(/[OISB]/g, (c) => DIGIT_FOR[c]!);
const asLetters = (s: string) => s.replace(/[0158]/g, (c) => LETTER_FOR[c]!);

/** Upper case, no spaces, "«" as "<<", nothing but A–Z, 0–9 and "<". */
export function normalizeMrzLine(line: string): string {
  return line
    .replace(/«/g, '<<')
    .toUpperCase()
    .replace(/[^A-Z0-9<]/g, '');
}

function checkDigit(field: string): number {
  const weights = [7, 3, 1];
  let sum = 0;
  for (let i = 0; i < field.length; i++) {
    const c = field.charCodeAt(i);
    const value = c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 90 ? c - 55 : 0;
    sum += value * weights[i % 3]!;
  }
  return sum % 10;
}

/**
 * A document number may hold letters and digits, so each look-alike character could be
 * either; the reading whose check digit matches wins (the fewest changes first), else the
 * text as recognised.
 */
function documentNumber(field: string, check: string): string {
  const expected = Number(asDigits(check === '<' ? '0' : check));
  const ambiguous = [...field].flatMap((c, i) => (c in DIGIT_FOR || c in LETTER_FOR ? [i] : []));
  if (Number.isInteger(expected) && ambiguous.length <= 12) {
    const readings: { text: string; changes: number }[] = [];
    for (let mask = 0; mask < 1 << ambiguous.length; mask++) {
      const chars = [...field];
      let changes = 0;
      ambiguous.forEach((pos, bit) => {
        if (!(mask & (1 << bit))) return;
        const c = chars[pos]!;
        chars[pos] = DIGIT_FOR[c] ?? LETTER_FOR[c]!;
        changes++;
      });
      readings.push({ text: chars.join(''), changes });
    }
    readings.sort((a, b) => a.changes - b.changes);
    const match = readings.find((r) => checkDigit(r.text) === expected);
    if (match) return match.text.replace(/</g, '');
  }
  return field.replace(/</g, '');
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function isoOf(year: number, month: number, day: number): string {
  const d = new Date(Date.UTC(year, month - 1, day));
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return '';
  return `${year}-${pad2(month)}-${pad2(day)}`;
}

/**
 * YYMMDD as "YYYY-MM-DD", or "" when it is no real date. Expiry dates are 20YY; a birth date
 * is 20YY unless that is after today, then 19YY.
 */
export function mrzDateToIso(field: string, isExpiry: boolean, today: Date = new Date()): string {
  const digits = asDigits(field);
  if (!/^\d{6}$/.test(digits)) return '';
  const yy = Number(digits.slice(0, 2));
  const mm = Number(digits.slice(2, 4));
  const dd = Number(digits.slice(4, 6));
  if (isExpiry) return isoOf(2000 + yy, mm, dd);
  const todayIso = `${today.getFullYear()}-${pad2(today.getMonth() + 1)}-${pad2(today.getDate())}`;
  const recent = `${2000 + yy}-${pad2(mm)}-${pad2(dd)}`;
  return isoOf(recent > todayIso ? 1900 + yy : 2000 + yy, mm, dd);
}

function nationality(field: string): string | undefined {
  const code = asLetters(field).replace(/</g, '');
  if (code === 'D') return 'DEU';
  return /^[A-Z]{3}$/.test(code) ? code : undefined;
}

function names(field: string): { apellidos: string; nombre: string } {
  const pieces = asLetters(field).split('<<');
  const clean = (s: string | undefined) => (s ?? '').replace(/</g, ' ').replace(/ +/g, ' ').trim();
  return { apellidos: clean(pieces[0]), nombre: clean(pieces[1]) };
}

const sexOf = (c: string | undefined) => (c === 'M' || c === 'F' || c === '<' ? c : undefined);

// A code line may have lost every filler to the OCR; a name line never loses its "<<".
const zoneLike = (line: string): boolean => line.length >= 6 && line.includes('<');
const codeLike = (line: string): boolean => zoneLike(line) || (line.length >= 26 && /\d/.test(line));

/** The first zone in the lines, each line cut or filled with "<" to its layout's width. */
function findZone(lines: readonly string[]): { kind: ZoneKind; lines: string[] } | null {
  const fit = (kind: ZoneKind, zone: string[]) => ({
    kind,
    lines: zone.map((l) => l.slice(0, WIDTH[kind]).padEnd(WIDTH[kind], '<')),
  });
  for (let i = 0; i + 1 < lines.length; i++) {
    const [a, b, c] = [lines[i]!, lines[i + 1]!, lines[i + 2]];
    if (!zoneLike(a) || !codeLike(b)) continue;
    const card = (l: string) => l.length >= 26 && l.length <= 32;
    if (card(a) && card(b) && c !== undefined && zoneLike(c)) return fit('TD1', [a, b, c]);
    if (b.length >= 40) return fit('TD3', [a, b]);
    if (b.length >= 33) return fit('TD2', [a, b]);
  }
  return null;
}

const typeOf = (first: string): DocumentType =>
  first === 'P' ? 'PASAPORTE' : first === 'I' || first === 'A' || first === 'C' ? 'DNI' : 'OTRO';

// Character positions below count from 1, as the layouts are published.
const at = (line: string, from: number, to: number) => line.slice(from - 1, to);

function readZone(kind: ZoneKind, zone: string[], today: Date, out: DocumentScanResult): void {
  const head = asLetters(at(zone[0]!, 1, 5));
  out.tipo_documento = typeOf(head[0]!);
  if (out.tipo_documento === 'OTRO') return;
  const issuing = at(head, 3, 5);

  if (kind === 'TD1') {
    const [l1, l2, l3] = zone as [string, string, string];
    Object.assign(out, names(l3));
    out.documento = documentNumber(at(l1, 6, 14), at(l1, 15, 15));
    if (head === 'IDESP') {
      // The DNI number sits in the optional field; 6–14 is the card's support number.
      const optional = at(l1, 16, 30).replace(/</g, '');
      const dni = asDigits(optional.slice(0, 8)) + asLetters(optional.slice(8, 9));
      if (/^\d{8}[A-Z]$/.test(dni)) out.documento = dni;
    }
    out.fecha_nacimiento = mrzDateToIso(at(l2, 1, 6), false, today);
    setOptional(out, 'sexo', sexOf(at(l2, 8, 8)));
    setOptional(out, 'fecha_caducidad', mrzDateToIso(at(l2, 9, 14), true, today));
    setOptional(out, 'nacionalidad', nationality(at(l2, 16, 18)));
    return;
  }

  const [l1, l2] = zone as [string, string];
  Object.assign(out, names(l1.slice(5)));
  out.documento = documentNumber(at(l2, 1, 9), at(l2, 10, 10));
  out.fecha_nacimiento = mrzDateToIso(at(l2, 14, 19), false, today);
  setOptional(out, 'sexo', sexOf(at(l2, 21, 21)));
  setOptional(out, 'fecha_caducidad', mrzDateToIso(at(l2, 22, 27), true, today));
  // A passport's nationality is its issuing state; a card's is its own field.
  setOptional(out, 'nacionalidad', nationality(kind === 'TD3' ? issuing : at(l2, 11, 13)));
}

function setOptional(
  out: DocumentScanResult,
  key: 'sexo' | 'fecha_caducidad' | 'nacionalidad',
  value?: string,
) {
  if (value) out[key] = value;
}

const NIE = /([XYZ])[- ]?(\d{7})[- ]?([A-Z])/;
const DNI = /(\d{8})[- ]?([A-Z])/;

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
  const zone = findZone(lines);
  if (zone) readZone(zone.kind, zone.lines, today, out);

  if (!out.documento) {
    const nie = NIE.exec(text);
    const dni = nie ? null : DNI.exec(text);
    if (nie) out.documento = nie[1]! + nie[2]! + nie[3]!;
    else if (dni) out.documento = dni[1]! + dni[2]!;
    if (nie || dni) out.tipo_documento = 'DNI';
  }
  return out;
}
