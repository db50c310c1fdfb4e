// The traveller CSV import: a guest list into the project's travellers, nobody twice; those
// without document kept as pending, to be exported, completed and imported again.
import { notifyDataChanged, type SQLiteStore } from '../../store';
import { TRAVELER_CSV_FIELDS, normalizeHeader, normalizeText, parseCsv, parseImportDate } from '../csv';
import { errorText, listHead, pacer, type ImportLog, type ImportProgress } from './run';

type TravelerInput = Parameters<SQLiteStore['saveTraveler']>[0];
type Traveler = Awaited<ReturnType<SQLiteStore['getTravelers']>>[number];

export type TravelerImportMode = 'STRICT' | 'FLEXIBLE';

/** One imported traveller still without document. */
export interface PendingTraveler {
  nombre: string;
  apellidos: string;
  email: string;
  telefono: string;
  nacionalidad: string;
  fecha_nacimiento: string;
}

export interface TravelerImportResult {
  ok: boolean;
  rows: number;
  complete: number;
  pending: number;
  skipped: number;
  /** Known travellers that received a key. */
  keyed: number;
  /** Pending travellers whose document this file brought. */
  completed: number;
  pendingList: PendingTraveler[];
}

export interface TravelerImportOptions {
  mode: TravelerImportMode;
  saveProject?: () => Promise<void>;
  fileName?: string;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** "'=x" as the pending export guards it reads back as "=x". */
const unguard = (v: string) => (/^'[=+\-@\t\r]/.test(v) ? v.slice(1) : v);

const fingerprint = (name: unknown, surnames: unknown, birth: unknown, phone: unknown, email: unknown) =>
  `${normalizeText(name)}|${normalizeText(surnames)}|${text(birth)}|${normalizeText(phone) || normalizeText(email)}`;

/**
 * Imports one traveller CSV text into the store it is given (kept for the whole run). Never
 * throws: a failure ends the run with an error line "Error: …" in the log, travellers saved stay.
 */
export async function runTravelerImport(
  store: SQLiteStore,
  csv: string,
  log: ImportLog,
  progress: ImportProgress,
  options: TravelerImportOptions,
): Promise<TravelerImportResult> {
  const result: TravelerImportResult = {
    ok: false,
    rows: 0,
    complete: 0,
    pending: 0,
    skipped: 0,
    keyed: 0,
    completed: 0,
    pendingList: [],
  };
  log(`Analizando CSV Viajeros: ${options.fileName ?? ''}`);
  log(`Modo: ${options.mode === 'STRICT' ? 'Estricto' : 'Flexible'}`);
  try {
    const table = parseCsv(csv);
    if (table.rows.length === 0) throw new Error('Archivo vacío');
    const headers = table.headers.map((h) => normalizeHeader(h.trim()));
    const mapping: Record<string, string> = {};
    const missing: string[] = [];
    for (const f of TRAVELER_CSV_FIELDS) {
      const column = headers.find((h) => f.aliases.includes(h));
      if (column !== undefined) mapping[f.key] = column;
      else if (f.required) missing.push(f.label);
    }
    if (missing.length > 0)
      throw new Error(`Faltan columnas: ${missing.join(', ')}.\n(Detectado: ${headers.join(', ')})`);
    log('Columnas mapeadas OK', 'ok');

    const { rows, lines } = table;
    result.rows = rows.length;
    const travelers = await store.getTravelers();
    const byDocument = new Map<string, Traveler>();
    const byPrint = new Map<string, Traveler>();
    const index = (t: Traveler) => {
      const doc = normalizeText(t.documento);
      if (doc) byDocument.set(doc, t);
      byPrint.set(fingerprint(t.nombre, t.apellidos, t.fecha_nacimiento, t.telefono, t.email), t);
    };
    for (const t of travelers) index(t);

    const skippedLines: string[] = [];
    const outcome = (i: number, what: string) => console.log(`[DIAG] Línea ${lines[i]}: ${what}`);
    const skip = (i: number, reason: string) => {
      result.skipped++;
      if (skippedLines.length < 20) skippedLines.push(`Línea ${lines[i]}: omitida, ${reason}`);
      outcome(i, `omitida, ${reason}`);
    };

    const tick = pacer(rows.length, progress);
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i]!;
      const v = (key: string) => {
        const column = mapping[key];
        return column === undefined ? '' : unguard(row[column] ?? '');
      };
      const name = v('name').trim();
      const apellidos = [v('surname').trim(), v('surname2').trim()].filter(Boolean).join(' ');
      const documento = v('doc').trim();
      const tipo = v('type_doc').trim() || 'DNI';
      const email = v('email').trim().toLowerCase();
      const telefono = v('phone').trim();
      const nacionalidad = v('nationality').trim() || 'España';
      const birth = parseImportDate(v('birthdate'));

      if (!name) skip(i, 'sin nombre');
      else {
        const known =
          (documento ? byDocument.get(normalizeText(documento)) : undefined) ??
          byPrint.get(fingerprint(name, apellidos, birth, telefono, email));
        if (known && documento && known.needs_document && !normalizeText(known.documento)) {
          // the pending export came back completed: that traveller gets the document
          const updated: Traveler = {
            ...known,
            documento,
            tipo_documento: tipo,
            needs_document: false,
            traveler_key: known.traveler_key || crypto.randomUUID(),
            updated_at: Date.now(),
          };
          await store.saveTraveler(updated as TravelerInput);
          index(updated);
          result.complete++;
          result.completed++;
          outcome(i, `viajero completado, documento añadido (${known.id})`);
        } else if (known) {
          if (!known.traveler_key) {
            known.traveler_key = crypto.randomUUID();
            await store.saveTraveler(known as TravelerInput);
            result.keyed++;
          }
          skip(i, `ya existe (${known.id})`);
        } else if (!documento && options.mode === 'STRICT') {
          skip(i, 'sin documento (modo estricto)');
        } else {
          const pending = !documento;
          const traveler: TravelerInput = {
            id: crypto.randomUUID(),
            nombre: name,
            apellidos,
            tipo_documento: tipo,
            documento: documento || undefined,
            fecha_nacimiento: birth,
            telefono,
            email,
            nacionalidad,
            created_at: Date.now(),
            needs_document: pending,
            traveler_key: crypto.randomUUID(),
          };
          await store.saveTraveler(traveler);
          index(traveler as Traveler);
          if (pending) {
            result.pending++;
            result.pendingList.push({
              nombre: name,
              apellidos,
              email,
              telefono,
              nacionalidad,
              fecha_nacimiento: birth,
            });
            outcome(i, `viajero pendiente, sin documento (${traveler.id})`);
          } else {
            result.complete++;
            outcome(i, `viajero completo (${traveler.id})`);
          }
        }
      }
      const pause = tick(i + 1);
      if (pause) await pause;
    }

    await options.saveProject?.();
    notifyDataChanged('travelers');
    listHead(log, '--- Líneas omitidas ---', skippedLines, result.skipped);
    log('Resumen Final:');
    log(`OK (Completos): ${result.complete}`, 'ok');
    log(`Pendientes (Sin Doc): ${result.pending}`, 'warning');
    log(`Omitidos/Duplicados: ${result.skipped}`, 'skip');
    listHead(
      log,
      '--- Ejemplos de Pendientes (Top 20) ---',
      result.pendingList.slice(0, 20).map((p) => `• ${p.nombre} ${p.apellidos}`),
      result.pending,
    );
    notifyDataChanged('travelers');
    result.ok = true;
  } catch (err) {
    log(`Error: ${errorText(err)}`, 'error');
  }
  return result;
}

const HEADER = [
  'Nombre',
  'Apellidos',
  'Email',
  'Telefono',
  'Nacionalidad',
  'F. Nacim',
  'DNI/Pasaporte (FALTANTE)',
];

/** A value a spreadsheet would not run as a formula: numbers and phones stay as they are. */
function cell(value: string): string {
  let v = value;
  if (/^[=+\-@\t\r]/.test(v) && !/^[\d\s+\-.()]+$/.test(v)) v = `'${v}`;
  return `"${v.replaceAll('"', '""')}"`;
}

/** The pending travellers as the CSV to complete (quoted, inner quotes doubled). */
export function pendingTravelersCsv(list: readonly PendingTraveler[]): string {
  const lines = [HEADER.join(',')];
  for (const p of list)
    lines.push(
      [p.nombre, p.apellidos, p.email, p.telefono, p.nacionalidad, p.fecha_nacimiento, '']
        .map((v) => cell(text(v)))
        .join(','),
    );
  return lines.join('\n');
}

/** "viajeros_pendientes_" + today's UTC date + ".csv". */
export const pendingTravelersFileName = (now = new Date()) =>
  `viajeros_pendientes_${now.toISOString().slice(0, 10)}.csv`;
