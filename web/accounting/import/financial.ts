// The financial CSV import: each line becomes a movement in bucket "A", tied to the booking of
// its stay (found by key, by score or by dates, or created), or reported by its file line.
import { SQLiteStore, addDaysIso, notifyDataChanged } from '../../store';
import {
  FINANCIAL_CSV_FIELDS,
  csvValue,
  isPlaceholderGuestName,
  mapCsvColumns,
  normalizeText,
  parseCsv,
  parseImportAmount,
  parseImportDate,
  type CsvRow,
} from '../csv';
import type { AccountingMovement, MovementType } from '../store';
import { runDataIntegrityCheck } from './integrity';
import { errorText, listHead, pacer, type ImportLog, type ImportProgress } from './run';

type Booking = Parameters<SQLiteStore['saveBooking']>[0];

const DAY = 86_400_000;
const WINDOW = 45 * DAY;
const LINK_RANGE = 30 * DAY;
const CLOSE = 7 * DAY;

export interface FinancialCounters {
  imported: number;
  duplicates: number;
  skipped: number;
  linked: number;
  bookingsCreated: number;
  bookingsUpdated: number;
  groupsNoDates: number;
}

export interface FinancialImportResult extends FinancialCounters {
  ok: boolean;
  rows: number;
  batchId: string;
}

export interface FinancialImportOptions {
  /** Persists the project once lines were imported. */
  saveProject?: () => Promise<void>;
  fileName?: string;
}

interface Apartment {
  id: string;
  property_id: string | null;
}

interface Candidate {
  /** Place in the bookings list: the one examined first wins a tie. */
  index: number;
  booking: Booking;
  name: string;
  tokens: Set<string>;
  real: boolean;
  inTime: number;
  outTime: number;
}

type Via = 'clave' | 'fechas' | 'creada' | `puntuación ${number}`;

interface Group {
  key: string;
  keyed: boolean;
  rows: number[];
  booking: Booking | null;
  via: Via | null;
  byDates: boolean;
}

const dayTime = (date: string) => Date.parse(`${date.slice(0, 10)}T00:00:00Z`);
const tokensOf = (name: string) => name.split(' ').filter((w) => w.length > 2);
const shortNumber = (n: number) => String(n);

/** Apartment texts resolve against the open project's apartments and those of none, once per text. */
async function apartmentResolver(store: SQLiteStore, projectId: string | null) {
  const rows = await store.query(
    `SELECT id, name, property_id FROM apartments
      WHERE (project_id = ? OR project_id IS NULL) AND deleted_at IS NULL ORDER BY rowid`,
    [projectId],
  );
  const list = rows.map((r) => ({
    id: String(r.id),
    name: r.name === null || r.name === undefined ? '' : String(r.name),
    norm: normalizeText(r.name),
    property_id: r.property_id === null || r.property_id === undefined ? null : String(r.property_id),
  }));
  const known = new Map<string, Apartment | null>();
  return (text: string): Apartment | null => {
    const t = text.trim();
    if (!t) return null;
    let found = known.get(t);
    if (found === undefined) {
      const norm = normalizeText(t);
      // the same name (case and accents aside) wins over a longer one holding the text
      const hit = list.find((a) => a.norm === norm) ?? list.find((a) => a.name.includes(t));
      found = hit ? { id: hit.id, property_id: hit.property_id } : null;
      known.set(t, found);
    }
    return found;
  };
}

/** Bookings of the project by key, deleted ones left out; the project's own before unowned ones. */
async function bookingsByKey(store: SQLiteStore, projectId: string | null): Promise<Map<string, string>> {
  const rows = await store.query(
    `SELECT id, booking_key FROM bookings
      WHERE booking_key IS NOT NULL AND booking_key != '' AND deleted_at IS NULL
        AND (project_id = ? OR project_id IS NULL)
      ORDER BY project_id IS NULL DESC, rowid DESC`,
    [projectId],
  );
  // later entries overwrite earlier ones: the last written is the first in the wanted order
  return new Map(rows.map((r) => [String(r.booking_key), String(r.id)]));
}

/** The booking of exactly that stay: not deleted, one not cancelled before a cancelled one. */
async function bookingByStay(
  store: SQLiteStore,
  projectId: string,
  apartmentId: string,
  checkIn: string,
  checkOut: string,
): Promise<{ booking: Booking | null; occupied: boolean }> {
  const rows = await store.query(
    `SELECT id, deleted_at FROM bookings
      WHERE project_id IS ? AND apartment_id IS ? AND check_in = ? AND check_out = ?
      ORDER BY deleted_at IS NOT NULL, status = 'cancelled', rowid`,
    [projectId, apartmentId, checkIn, checkOut],
  );
  const first = rows[0];
  if (!first) return { booking: null, occupied: false };
  if (first.deleted_at !== null && first.deleted_at !== undefined) return { booking: null, occupied: true };
  return { booking: await store.getBooking(String(first.id)), occupied: true };
}

const present = (v: unknown) => v !== null && v !== undefined && v !== '';

/**
 * The candidates of the window, latest check-in first as the bookings list gives them: only
 * the stays that reach into the window and only the columns the score reads, in one query.
 */
async function windowCandidates(
  store: SQLiteStore,
  projectId: string | null,
  from: string,
  to: string,
): Promise<Candidate[]> {
  const rows = await store.query(
    `SELECT id, apartment_id, guest_name, check_in, check_out FROM bookings
      WHERE (project_id = ? OR project_id IS NULL) AND deleted_at IS NULL AND check_in <= ? AND check_out >= ?
      ORDER BY check_in DESC`,
    [projectId, to, from],
  );
  const out: Candidate[] = [];
  for (const r of rows) {
    const inTime = dayTime(String(r.check_in ?? ''));
    const outTime = dayTime(String(r.check_out ?? ''));
    if (!Number.isFinite(inTime) || !Number.isFinite(outTime)) continue;
    const name = normalizeText(r.guest_name);
    out.push({
      index: out.length,
      booking: r as unknown as Booking,
      name,
      tokens: new Set(tokensOf(name)),
      real: !isPlaceholderGuestName(r.guest_name),
      inTime,
      outTime,
    });
  }
  return out;
}

/** Candidates in one list, by check-in (latest first), with the longest stay among them. */
interface DateList {
  order: Candidate[];
  longest: number;
}

function dateList(list: readonly Candidate[]): DateList {
  const order = [...list].sort((a, b) => b.inTime - a.inTime || a.index - b.index);
  let longest = 0;
  for (const c of order) longest = Math.max(longest, c.outTime - c.inTime);
  return { order, longest };
}

/** The candidates of a list within 30 days of the stay, visiting only the run of check-ins that can be. */
function* near({ order, longest }: DateList, time: number): Generator<Candidate> {
  let lo = 0;
  let hi = order.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (order[mid]!.inTime > time + LINK_RANGE) lo = mid + 1;
    else hi = mid;
  }
  const earliest = time - LINK_RANGE - longest;
  for (let i = lo; i < order.length && order[i]!.inTime >= earliest; i++) {
    const c = order[i]!;
    if (time < c.inTime - LINK_RANGE || time > c.outTime + LINK_RANGE) continue;
    yield c;
  }
}

/**
 * Where the score loop looks. A line with an apartment only meets that apartment's bookings.
 * A line without one reaches 50 only with 35 name points, that is two shared tokens (or its
 * one long token): every such booking holds one of the line's tokens but its commonest, so
 * only those are visited. Both keep the list's order, so ties fall as in a full pass.
 */
function candidateIndex(candidates: readonly Candidate[]) {
  const byApartment = new Map<string, Candidate[]>();
  const byToken = new Map<string, Candidate[]>();
  for (const c of candidates) {
    const apt = String(c.booking.apartment_id ?? '');
    let list = byApartment.get(apt);
    if (!list) byApartment.set(apt, (list = []));
    list.push(c);
    if (c.real)
      for (const t of c.tokens) {
        let withToken = byToken.get(t);
        if (!withToken) byToken.set(t, (withToken = []));
        withToken.push(c);
      }
  }
  const apartmentLists = new Map<string, DateList>();
  const apartment = (id: string) => {
    let list = apartmentLists.get(id);
    if (!list) apartmentLists.set(id, (list = dateList(byApartment.get(id) ?? [])));
    return list;
  };
  return {
    forApartment: (id: string, time: number) => near(apartment(id), time),
    *forTokens(tokens: readonly string[], time: number): Generator<Candidate> {
      const lists = [...new Set(tokens)].map((t) => byToken.get(t) ?? []).sort((a, b) => a.length - b.length);
      const used = lists.length === 1 ? lists : lists.slice(0, -1);
      const seen = new Set<Candidate>();
      for (const list of used) for (const c of list) seen.add(c);
      const found = [...seen].filter((c) => time >= c.inTime - LINK_RANGE && time <= c.outTime + LINK_RANGE);
      found.sort((a, b) => a.index - b.index);
      yield* found;
    },
  };
}

interface ScoredLink {
  candidate: Candidate;
  score: number;
}

/**
 * The best candidate for an income line: 50 for its apartment, 35 or 15 for the name, 20 for a
 * date near the stay. A link needs 50 and name points: apartment and dates alone never tie a
 * payment to another guest's booking, and a line with an apartment only meets that apartment.
 */
function bestCandidate(
  index: ReturnType<typeof candidateIndex>,
  time: number,
  guest: string,
  apartmentId: string | null,
): ScoredLink | null {
  const real = !isPlaceholderGuestName(guest);
  const name = normalizeText(guest);
  if (!real || !name) return null;
  const tokens = tokensOf(name);
  let best: ScoredLink | null = null;
  const visit = apartmentId ? index.forApartment(apartmentId, time) : index.forTokens(tokens, time);
  for (const c of visit) {
    let score = apartmentId ? 50 : 0;
    let namePoints = 0;
    if (c.real && c.name) {
      let shared = 0;
      for (const t of tokens) if (c.tokens.has(t)) shared++;
      if (shared >= 2 || (tokens.length === 1 && c.tokens.has(tokens[0]!) && tokens[0]!.length > 5))
        namePoints = 35;
      else if (name.includes(c.name) || c.name.includes(name)) namePoints = 15;
    }
    score += namePoints;
    if (Math.abs(time - c.inTime) <= CLOSE || Math.abs(time - c.outTime) <= CLOSE) score += 20;
    if (score >= 50 && namePoints > 0 && (!best || score > best.score)) best = { candidate: c, score };
  }
  return best;
}

const typeOf = (typeText: string, negative: boolean, platform: string): MovementType => {
  const t = typeText.toUpperCase();
  if (t.includes('GASTO') || t.includes('EXPENSE') || t.includes('OUTCOME')) return 'expense';
  if (t.includes('INGRESO') || t.includes('INCOME')) return 'income';
  const p = platform.toUpperCase();
  if (negative || p.includes('PROVEEDOR') || p.includes('SUPPLIER')) return 'expense';
  return 'income';
};

/** The pax total: the pax column when above 0, else adults, children and infants summed. */
function paxOf(v: (key: string) => string) {
  const whole = (key: string) => {
    const n = parseInt(v(key), 10);
    return Number.isFinite(n) && n > 0 ? n : 0;
  };
  const adults = whole('adults');
  const children = whole('children');
  const infants = whole('infants');
  const total = whole('pax') || adults + children + infants;
  return { total, adults, children, infants };
}

/**
 * Imports one financial CSV text into the store it is given (kept for the whole run). Never
 * throws: a failure ends the run with an error line "Error: …" in the log, what was written stays.
 */
export async function runFinancialImport(
  store: SQLiteStore,
  text: string,
  log: ImportLog,
  progress: ImportProgress,
  options: FinancialImportOptions,
): Promise<FinancialImportResult> {
  const counters: FinancialCounters = {
    imported: 0,
    duplicates: 0,
    skipped: 0,
    linked: 0,
    bookingsCreated: 0,
    bookingsUpdated: 0,
    groupsNoDates: 0,
  };
  const batchId = crypto.randomUUID();
  // Movements and created bookings carry the store's project scope.
  const projectId = store.getProjectScopeId();
  let rowCount = 0;
  log(`Analizando CSV Financiero: ${options.fileName ?? ''}`);
  try {
    const table = parseCsv(text);
    if (table.rows.length === 0) throw new Error('Archivo vacío o sin cabeceras');
    const { mapping, missing } = mapCsvColumns(table.headers, FINANCIAL_CSV_FIELDS);
    if (missing.length > 0)
      throw new Error(
        `Faltan columnas obligatorias: ${missing.join(', ')}. \nDetectadas: ${table.headers
          .map((h) => h.trim())
          .join(', ')}`,
      );
    log(`Columnas mapeadas: ${Object.keys(mapping).length}/${FINANCIAL_CSV_FIELDS.length}`, 'ok');
    const { rows, lines } = table;
    rowCount = rows.length;
    const value = (row: CsvRow, key: string) => csvValue(row, mapping, key);

    // the window of candidate bookings around the file's dates
    let min = '';
    let max = '';
    for (const row of rows) {
      const d = parseImportDate(value(row, 'date')).slice(0, 10);
      if (!d) continue;
      if (!min || d < min) min = d;
      if (!max || d > max) max = d;
    }
    const today = new Date().toISOString().slice(0, 10);
    const iso = (t: number) => new Date(t).toISOString().slice(0, 10);
    const from = iso(dayTime(min || today) - WINDOW);
    const to = iso(dayTime(max || today) + WINDOW);

    const [candidates, known, byKey, apartmentOf] = await Promise.all([
      windowCandidates(store, projectId, from, to),
      store.getImportHashes(),
      bookingsByKey(store, projectId),
      apartmentResolver(store, projectId),
    ]);
    const index = candidateIndex(candidates);
    log(`Candidatas encontradas: ${candidates.length} reservas en la ventana temporal.`, 'search');

    const groups = new Map<string, Group>();
    // what the row's outcome line tells besides the outcome
    const about: string[] = new Array<string>(rows.length);
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i]!;
      const ref = value(row, 'external_ref');
      const guest = value(row, 'guest');
      const arrival = parseImportDate(value(row, 'arrival'));
      let key: string;
      let keyed = true;
      if (ref !== '') key = `${normalizeText(value(row, 'platform'))}_${normalizeText(ref)}`;
      else if (guest !== '' && arrival !== '') key = `${normalizeText(guest)}_${arrival}`;
      else {
        key = `unlinked_${crypto.randomUUID()}`;
        keyed = false;
        counters.groupsNoDates++;
      }
      about[i] =
        `grupo ${key}, huésped «${guest}», llegada «${value(row, 'arrival')}», ` +
        `plataforma «${value(row, 'platform')}», ref «${ref}»`;
      let group = groups.get(key);
      if (!group) {
        group = { key, keyed, rows: [], booking: null, via: null, byDates: false };
        groups.set(key, group);
      }
      group.rows.push(i);
    }
    log(`Agrupados en ${groups.size} posibles reservas/conceptos.`, 'package');

    const skippedLines: string[] = [];
    const createdLines: string[] = [];
    // one console line per row: its file line, its outcome, its group and its date as read
    const outcome = (i: number, text: string, date: string) =>
      console.log(
        `[DIAG] Línea ${lines[i]}: ${text} · ${about[i]}, fecha «${value(rows[i]!, 'date')}» → «${date}»`,
      );
    const skip = (i: number, reason: string) => {
      counters.skipped++;
      const text = `Línea ${lines[i]}: omitida, ${reason}`;
      if (skippedLines.length < 20) skippedLines.push(text);
      outcome(i, `omitida, ${reason}`, '');
    };

    /** The stored booking with only its guest (and an empty key) filled, payments kept. */
    const nameBooking = async (id: string, guest: string, key: string | null) => {
      const stored = await store.getBooking(id);
      if (!stored) return null;
      const record: Booking = { ...stored, guest_name: guest };
      if (key && !present(stored.booking_key)) record.booking_key = key;
      await saveBooking(record);
      return record;
    };

    // Movements are written in batches, one transaction each: a commit per line would cost
    // the browser milliseconds a line. A batch goes out before every booking save and yield.
    let batch: { movement: AccountingMovement; line: number }[] = [];
    const flush = async () => {
      if (batch.length === 0) return;
      const pending = batch;
      batch = [];
      try {
        await store.saveMovements(pending.map((p) => p.movement));
      } catch {
        // the batch wrote nothing: the lines before the failing one are written, then it fails
        for (let k = 0; k < pending.length; k++) {
          try {
            await store.saveMovement(pending[k]!.movement);
          } catch (err) {
            counters.imported -= pending.length - k;
            throw new Error(`Línea ${pending[k]!.line}: ${errorText(err)}`);
          }
        }
      }
    };
    const saveBooking = async (b: Booking) => {
      await flush();
      await store.saveBooking(b);
    };

    const tick = pacer(rows.length, progress);
    let done = 0;
    const now = Date.now();
    for (const group of groups.values()) {
      if (group.keyed && !group.booking && !group.byDates) {
        const id = byKey.get(group.key);
        const found = id ? await store.getBooking(id) : null;
        if (found) {
          group.booking = found;
          group.via = 'clave';
          counters.bookingsUpdated++;
          if (isPlaceholderGuestName(found.guest_name)) {
            const named = group.rows
              .map((i) => value(rows[i]!, 'guest'))
              .find((g) => g !== '' && !isPlaceholderGuestName(g));
            if (named) group.booking = (await nameBooking(found.id, named, null)) ?? found;
          }
        }
      }

      for (const i of group.rows) {
        const row = rows[i]!;
        const line = lines[i]!;
        const v = (key: string) => value(row, key);
        const rawDate = v('date');
        const date = parseImportDate(rawDate);
        if (!date) {
          skip(i, `fecha ilegible «${rawDate}»`);
        } else {
          const grossText = v('gross').trim();
          const netText = v('net').trim();
          const gross = parseImportAmount(grossText);
          const net = parseImportAmount(netText);
          const negative = grossText.startsWith('-') || netText.startsWith('-') || gross < 0 || net < 0;
          const amount = Math.abs(net !== 0 ? net : gross);
          if (amount === 0 || !Number.isFinite(amount)) {
            skip(i, `importe cero «${grossText || netText}»`);
          } else {
            const guest = v('guest');
            const platform = v('platform');
            const nights = v('nights');
            let concept = v('concept');
            if (!concept) {
              concept = guest ? `Reserva - ${guest}` : 'Movimiento Importado';
              if (platform) concept += ` (${platform})`;
              if (nights !== '') concept += ` - ${nights} noches`;
            }
            const category = v('category') || 'General';
            const paymentMethod = v('payment_method') || 'Importado';
            const supplier = v('supplier');
            const type = typeOf(v('type'), negative, platform);
            const apartment = v('apartment') ? apartmentOf(v('apartment')) : null;
            const apartmentId = apartment?.id ?? null;
            const time = dayTime(date);

            if (!group.booking && type === 'income' && guest !== '') {
              const best = bestCandidate(index, time, guest, apartmentId);
              if (best) {
                group.booking = best.candidate.booking;
                group.via = `puntuación ${best.score}`;
                counters.linked++;
              }
            }

            if (!group.booking && !group.byDates && type === 'income' && group.keyed) {
              const arrival = parseImportDate(v('arrival')) || date;
              const n = parseInt(nights, 10);
              const nightCount = Number.isFinite(n) && n >= 1 ? n : 1;
              const departure =
                parseImportDate(v('departure')) || addDaysIso(arrival.slice(0, 10), nightCount);
              if (arrival && departure && apartmentId) {
                const stay = await bookingByStay(
                  store,
                  projectId ?? 'default',
                  apartmentId,
                  arrival,
                  departure,
                );
                if (stay.booking) {
                  group.booking = stay.booking;
                  group.via = 'fechas';
                  group.byDates = true;
                  counters.bookingsUpdated++;
                  if (
                    isPlaceholderGuestName(stay.booking.guest_name) &&
                    guest !== '' &&
                    !isPlaceholderGuestName(guest)
                  )
                    group.booking = (await nameBooking(stay.booking.id, guest, group.key)) ?? stay.booking;
                } else if (stay.occupied) {
                  // a deleted booking holds the stay: the line stays unlinked, none is made
                  group.byDates = true;
                } else if (guest !== '') {
                  const pax = paxOf(v);
                  const ref = v('external_ref');
                  const created: Booking = {
                    id: crypto.randomUUID(),
                    property_id: apartment?.property_id ?? 'unknown',
                    apartment_id: apartmentId,
                    traveler_id: '',
                    check_in: arrival,
                    check_out: departure,
                    status: 'confirmed',
                    total_price: 0,
                    guests: pax.total || 1,
                    source: platform || 'IMPORT_FINANCIAL',
                    external_ref: ref || null,
                    created_at: now,
                    guest_name: guest,
                    booking_key: group.key,
                    project_id: projectId,
                  };
                  if (pax.total > 0) created.pax_total = pax.total;
                  if (pax.adults > 0) created.pax_adults = pax.adults;
                  if (pax.children > 0) created.pax_children = pax.children;
                  if (pax.infants > 0) created.pax_infants = pax.infants;
                  await saveBooking(created);
                  byKey.set(group.key, created.id);
                  group.booking = created;
                  group.via = 'creada';
                  group.byDates = true;
                  counters.bookingsCreated++;
                  if (createdLines.length < 20)
                    createdLines.push(
                      `Línea ${line}: reserva creada para «${guest}» (${arrival} → ${created.check_out ?? departure})`,
                    );
                }
              }
            }

            const hash = `${date}_${type}_${shortNumber(amount)}_${concept.slice(0, 20)}_${apartmentId ?? 'NA'}`;
            if (known.has(hash)) {
              counters.duplicates++;
              outcome(i, `duplicado (${hash})`, date);
            } else {
              // a line with an apartment only meets a booking of that apartment
              const booking =
                group.booking && (!apartmentId || group.booking.apartment_id === apartmentId)
                  ? group.booking
                  : null;
              const movement: AccountingMovement = {
                id: crypto.randomUUID(),
                date,
                type,
                category,
                concept,
                apartment_id: apartmentId,
                reservation_id: booking?.id ?? null,
                amount_gross: gross !== 0 ? Math.abs(gross) : amount,
                amount_net: amount,
                vat: Math.abs(parseImportAmount(v('vat'))),
                commission: Math.abs(parseImportAmount(v('commission'))),
                supplier: supplier || (type === 'expense' && platform ? platform : null),
                platform: platform || null,
                payment_method: paymentMethod,
                accounting_bucket: 'A',
                import_hash: hash,
                movement_key: hash,
                import_batch_id: batchId,
                created_at: now,
                updated_at: now,
                project_id: projectId,
              };
              batch.push({ movement, line });
              known.add(hash);
              counters.imported++;
              const tie = booking
                ? group.via === 'creada'
                  ? `vinculado a la reserva creada ${booking.id}`
                  : `vinculado por ${group.via} (${booking.id})`
                : 'sin vincular';
              outcome(i, `movimiento ${type} ${amount}, ${tie}`, date);
            }
          }
        }
        done++;
        const pause = tick(done);
        if (pause) {
          await flush();
          await pause;
        }
      }
    }
    await flush();

    log('Proceso finalizado.');
    listHead(log, '--- Líneas omitidas ---', skippedLines, counters.skipped);
    listHead(log, '--- Reservas creadas ---', createdLines, counters.bookingsCreated);
    log(
      `> Resumen: OK: ${counters.imported} | Duplicados: ${counters.duplicates} | Omitidos: ${counters.skipped}`,
    );
    if (counters.bookingsCreated > 0)
      log(`> Consolidación: ${counters.bookingsCreated} reservas creadas automáticamente.`);
    log(
      `> Inteligencia: ${counters.linked + counters.bookingsCreated}/${counters.imported} movimientos vinculados con reservas.`,
    );
    console.log('[DIAG] Import summary', { ...counters, rows: rows.length, batchId });
    await runDataIntegrityCheck(store);
    if (counters.imported > 0) {
      await options.saveProject?.();
      notifyDataChanged('all', batchId);
    }
    return { ok: true, rows: rowCount, batchId, ...counters };
  } catch (err) {
    log(`Error: ${errorText(err)}`, 'error');
    return { ok: false, rows: rowCount, batchId, ...counters };
  }
}
