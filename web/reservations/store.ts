import {
  SQLiteStore,
  applyDateGuard,
  flaggedPairs,
  isRealBooking,
  notifyDataChanged,
  pageTurns,
  registerStoreMethods,
  type Row,
} from '../store';
import { requestIcalAutoPublish } from './auto-publish';
import type { Booking, FieldSources, Payment, RangeQueryOptions } from './booking';
import { leftItsStay, releaseConflicts, staysBefore } from './conflict-release';
import { arrivalMethods } from './dashboard/arrivals';
import {
  guestName,
  LinkedMovements,
  linkRefs,
  linkedSql,
  needsGuest,
  PLAN_COLUMNS,
  planPaymentMovements,
  savesLinked,
  syncPaymentMovements,
} from './payment-movements';
import type { AccountingMovement } from '../accounting';
import { localDay } from './bookings/list';

// The columns a save names, in groups; each optional group only when the table has it.
const BASE_COLUMNS = [
  'id',
  'property_id',
  'apartment_id',
  'traveler_id',
  'check_in',
  'check_out',
  'status',
  'total_price',
  'guests',
  'source',
  'external_ref',
  'created_at',
  'conflict_detected',
  'linked_event_id',
  'rate_plan_id',
  'summary',
  'guest_name',
  'booking_key',
  'project_id',
  'ota',
  'locator',
] as const;

const OPTIONAL_GROUPS = [
  [
    'bookings_provisional_id',
    [
      'provisional_id',
      'enrichment_status',
      'policy_snapshot',
      'deposit_paid_at',
      'remaining_paid_at',
      'payment_status',
      'payment_notes',
    ],
  ],
  ['bookings_payments', ['payments_json']],
  [
    'bookings_event_state',
    ['event_state', 'event_origin', 'connection_id', 'ical_uid', 'raw_summary', 'raw_description'],
  ],
  ['bookings_event_kind', ['event_kind']],
  ['bookings_field_sources', ['field_sources']],
  ['bookings_updated_at', ['updated_at']],
  ['bookings_pax_fields', ['pax_total', 'pax_adults', 'pax_children', 'pax_infants']],
  ['bookings_needs_details', ['needs_details']],
] as const;

// Stored as passed in, an absent value as NULL; every other optional value only when truthy.
const AS_GIVEN = new Set<string>(BASE_COLUMNS.slice(0, 10));
AS_GIVEN.add('created_at');

function parsePayments(text: unknown, onError: (err: unknown) => void): Payment[] {
  if (text === null || text === undefined || text === '') return [];
  try {
    const parsed: unknown = JSON.parse(String(text));
    return Array.isArray(parsed)
      ? parsed.filter((p): p is Payment => typeof p === 'object' && p !== null)
      : [];
  } catch (err) {
    onError(err);
    return [];
  }
}

const warnPayments = (err: unknown) => console.warn('Error parsing payments_json', err);

/**
 * The record of a read: the row, with `conflict_detected` as a boolean and its payments when
 * given. The row is fresh from the query, so it is taken over rather than copied.
 */
function readBooking(row: Row, payments?: Payment[]): Booking {
  const record: Record<string, unknown> = row;
  record.conflict_detected = !!Number(row.conflict_detected);
  if (payments) record.payments = payments;
  return record as Booking;
}

function listedBooking(row: Row): Booking {
  const payments = parsePayments(row.payments_json, warnPayments);
  for (const p of payments) {
    p.type ||= 'extra';
    p.status ||= 'pendiente';
  }
  const total = Number(row.total_price);
  if (payments.length === 0 && total > 0) {
    payments.push({
      id: `legacy-${String(row.id)}`,
      type: 'final',
      amount: total,
      date: String(row.check_in ?? ''),
      method: 'Unknown',
      status: 'pendiente',
      note: 'Migrado de sistema anterior',
    });
  }
  return readBooking(row, payments);
}

function parseSources(text: unknown): FieldSources {
  if (typeof text !== 'string' || !text) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as FieldSources) : {};
  } catch {
    return {};
  }
}

/** The row a booking is saved as; the booking receives its corrected check-out and `updated_at`. */
function bookingRecord(store: SQLiteStore, b: Booking): Record<string, unknown> {
  const guard = applyDateGuard(b.check_in, b.check_out);
  if (b.check_in) b.check_out = guard.checkOut;
  b.updated_at = Date.now();
  // An entry without an id could never be matched to its movement again.
  if (b.payments) for (const p of b.payments) if (!p.id) p.id = crypto.randomUUID();
  // A line marked paid without a date was paid the day it is saved so: undated, it would
  // count in no year and in no check-in rule.
  if (b.payments) for (const p of b.payments) if (p.status === 'pagado' && !p.date) p.date = localDay();

  const columns: string[] = [...BASE_COLUMNS];
  for (const [flag, group] of OPTIONAL_GROUPS) if (store.schemaFlags[flag]) columns.push(...group);
  const source: Record<string, unknown> = b;
  const record: Record<string, unknown> = {};
  for (const c of columns) {
    const v = source[c];
    if (c === 'conflict_detected' || c === 'needs_details') record[c] = v ? 1 : 0;
    else if (c === 'project_id') record[c] = v || store.getProjectScopeId();
    else if (c === 'payments_json') record[c] = b.payments ? JSON.stringify(b.payments) : null;
    else if (AS_GIVEN.has(c)) record[c] = v ?? null;
    else record[c] = v || null;
  }
  return record;
}

/** What became of one booking of a batch save. */
export type SaveOutcome = { mirrored: boolean } | { error: unknown };

const SAVE_CHUNK = 125;

/** No booking of the chunk shares an id or reference with another: their ledger reads are their own. */
function distinctKeys(chunk: readonly Booking[]): boolean {
  const seen = new Set<string>();
  for (const b of chunk)
    for (const key of linkRefs(b)) {
      if (seen.has(key)) return false;
      seen.add(key);
    }
  return true;
}

/** One chunk of `saveBookings` in one transaction: the ledger and travellers read once for all. */
async function saveChunk(store: SQLiteStore, chunk: readonly Booking[]): Promise<SaveOutcome[]> {
  const records = chunk.map((b) => bookingRecord(store, b));
  const ledger = store.schemaFlags.accounting_payment_id;
  const project = store.getProjectScopeId();
  const outcomes = await store.transaction((tx) => {
    const before = staysBefore(
      tx,
      chunk.map((b) => b.id),
    );
    // The ledger's movements are read with the columns a plan decides by; a booking whose plan
    // rewrites one of its movements has them read again whole and is planned again.
    let linked = new LinkedMovements([]);
    const travelers = new Map<string, Row>();
    const linkedTo = (refs: string[], columns?: string) =>
      tx.query(linkedSql(refs.length, columns), [
        store.getProjectScopeId(),
        ...refs,
      ]) as unknown as AccountingMovement[];
    if (ledger) {
      linked = new LinkedMovements(linkedTo(chunk.flatMap(linkRefs), PLAN_COLUMNS));
      const ids = [...new Set(chunk.filter(needsGuest).map((b) => b.traveler_id!))];
      if (ids.length > 0)
        for (const row of tx.query(
          `SELECT * FROM travelers WHERE id IN (${ids.map(() => '?').join(', ')})`,
          ids,
        ))
          if (!travelers.has(String(row.id))) travelers.set(String(row.id), row);
    }
    const saved = chunk.map((b, i): SaveOutcome => {
      const record = records[i]!;
      tx.upsertRow('bookings', record);
      const now = Date.now();
      if (ledger) {
        const guest = needsGuest(b) ? guestName(b, travelers.get(b.traveler_id!) ?? null) : '';
        const narrow = linked.of(b);
        let ops = planPaymentMovements(b, narrow, guest, now);
        if (savesLinked(ops, narrow)) ops = planPaymentMovements(b, linkedTo(linkRefs(b)), guest, now);
        for (const op of ops) {
          if ('save' in op) {
            const { sql, params } = store.movementStatement(op.save);
            tx.executeRepeated(sql, params);
          } else tx.executeRepeated('DELETE FROM accounting_movements WHERE id = ?', [op.remove]);
        }
      }
      try {
        store.writeMirrorEvent(tx, { ...b, project_id: record.project_id as string | null }, now);
        return { mirrored: true };
      } catch (err) {
        console.warn('[SQLITE:SAVE] Failed to sync calendar event', err);
        return { mirrored: false };
      }
    });
    const left = chunk.flatMap((b) => {
      const stay = before.get(b.id);
      return stay && leftItsStay(stay, b) ? [stay] : [];
    });
    releaseConflicts(tx, left, project);
    return saved;
  });
  console.log(`[BOOKING:SAVE] ${chunk.length} bookings saved in one batch`);
  for (const apartment of new Set(chunk.filter((b) => b.status === 'confirmed').map((b) => b.apartment_id)))
    requestIcalAutoPublish(apartment);
  await store.runWriteHook();
  notifyDataChanged('bookings');
  return outcomes;
}

// The flagged active bookings and the active ones overlapping them: every pair the page can
// make has a flagged side. Loose on the flag (any stored value but 0 and NULL): the page's
// reading decides. The page puts bookings of no apartment (NULL or '') together.
const ACTIVE = (t: string) =>
  `(${t}.project_id = ?1 OR ${t}.project_id IS NULL) AND ${t}.status IS NOT 'cancelled'`;
// The flagged ones are found by a pass over the table (the scope's index would visit every row
// through it); the overlapping ones of each through the stay index, apartment by apartment.
const CONFLICT_CANDIDATES = `
  WITH flagged AS MATERIALIZED (
    SELECT b.rowid AS r, b.apartment_id, b.check_in, b.check_out FROM bookings b
     WHERE (+b.project_id = ?1 OR +b.project_id IS NULL) AND b.status IS NOT 'cancelled'
       AND b.conflict_detected IS NOT NULL AND b.conflict_detected IS NOT 0),
  picked AS (
    SELECT r FROM flagged
    UNION
    SELECT p.rowid FROM flagged f CROSS JOIN bookings p
        ON p.apartment_id = f.apartment_id AND ${ACTIVE('p')}
       AND p.check_in < f.check_out AND p.check_out > f.check_in
    UNION
    SELECT o.rowid FROM bookings o
     WHERE EXISTS (SELECT 1 FROM flagged WHERE COALESCE(apartment_id, '') = '')
       AND COALESCE(o.apartment_id, '') = '' AND ${ACTIVE('o')})
  SELECT o.id, o.apartment_id, o.check_in, o.check_out, o.conflict_detected, o.guest_name,
         o.total_price, o.event_kind, o.event_state
    FROM bookings o
   WHERE o.rowid IN (SELECT r FROM picked)
   ORDER BY o.check_in DESC, o.rowid`;

async function conflictPairsOf(store: SQLiteStore) {
  const rows = await store.query(CONFLICT_CANDIDATES, [store.getProjectScopeId()]);
  return flaggedPairs(rows.map((row) => readBooking(row)).filter((b) => isRealBooking(b)));
}

// Rows read at a time by a long list: the order is taken over the rowids alone (sorting whole
// rows of tens of thousands of bookings is one long step), then the rows a slice at a time:
// a slice of whole rows, long descriptions and payments included, reads in tens of ms.
const LIST_SLICE = 200;

/** The bookings `where` selects, as `getBookings` lists them, with the page's turn between slices. */
async function listedInTurns(
  store: SQLiteStore,
  where: string,
  params: readonly unknown[],
): Promise<Booking[]> {
  const rowids: number[] = [];
  await store.readRows(
    `SELECT rowid FROM bookings WHERE ${where} ORDER BY check_in DESC, rowid`,
    params,
    (v) => rowids.push(Number(v[0])),
  );
  const turn = pageTurns();
  const list: Booking[] = [];
  for (let i = 0; i < rowids.length; i += LIST_SLICE) {
    const slice = rowids.slice(i, i + LIST_SLICE);
    const read = new Map((await store.getListedBookings(slice)).map((r) => [r.rowid, r.booking]));
    for (const rowid of slice) {
      const b = read.get(rowid);
      if (b) list.push(b); // a row removed meanwhile is left out
    }
    await turn();
  }
  return list;
}

const bookingMethods = {
  /**
   * The bookings of this project (or of none), latest check-in first; rows of one check-in in
   * the order they were written (the bookings page's SQL list breaks ties the same way).
   */
  async getBookings(this: SQLiteStore): Promise<Booking[]> {
    const rows = await this.query(
      'SELECT * FROM bookings WHERE project_id = ? OR project_id IS NULL ORDER BY check_in DESC, rowid',
      [this.getProjectScopeId()],
    );
    return rows.map(listedBooking);
  },

  /**
   * The bookings of those rowids, as `getBookings` lists them (any project: the rowids come
   * from a read of this one), each with its rowid.
   */
  async getListedBookings(
    this: SQLiteStore,
    rowids: readonly number[],
  ): Promise<{ rowid: number; booking: Booking }[]> {
    const rows = await this.query(
      'SELECT rowid AS "rowid:list", * FROM bookings WHERE rowid IN (SELECT value FROM json_each(?))',
      [JSON.stringify(rowids)],
    );
    return rows.map((row) => {
      const rowid = Number(row['rowid:list']);
      delete row['rowid:list'];
      return { rowid, booking: listedBooking(row) };
    });
  },

  /**
   * One apartment's bookings of this project (or of none), as `getBookings` lists them:
   * read through the stay index instead of the whole table, with the page's turn between
   * slices (an apartment can hold thousands).
   */
  async getApartmentBookings(this: SQLiteStore, apartmentId: string): Promise<Booking[]> {
    return listedInTurns(this, 'apartment_id = ? AND (project_id = ? OR project_id IS NULL)', [
      apartmentId,
      this.getProjectScopeId(),
    ]);
  },

  /** `getBookings` with the page's turn between slices, for a page that re-reads them often. */
  async getBookingsInTurns(this: SQLiteStore): Promise<Booking[]> {
    return listedInTurns(this, 'project_id = ? OR project_id IS NULL', [this.getProjectScopeId()]);
  },

  /**
   * How many double-booking pairs the channel manager shows: pairs of active real bookings of
   * one apartment that overlap, either side flagged. SQL keeps the bookings that overlap
   * another active one where either is flagged; the pairs are judged as the page judges them.
   */
  async countConflictPairs(this: SQLiteStore): Promise<number> {
    return (await conflictPairsOf(this)).length;
  },

  /**
   * The apartments (by id, '' for none) with a double-booking pair as `countConflictPairs`
   * counts them: what the channel manager marks beside each apartment, read without the
   * whole table.
   */
  async getConflictedApartmentIds(this: SQLiteStore): Promise<Set<string>> {
    return new Set((await conflictPairsOf(this)).map((p) => p.apartmentId));
  },

  /** The booking of that id, in any project. */
  async getBooking(this: SQLiteStore, id: string): Promise<Booking | null> {
    const row = (await this.query('SELECT * FROM bookings WHERE id = ? LIMIT 1', [id]))[0];
    return row ? readBooking(row, parsePayments(row.payments_json, warnPayments)) : null;
  },

  async getBookingByExternalRef(this: SQLiteStore, ref: string): Promise<Booking | null> {
    const row = (await this.query('SELECT * FROM bookings WHERE external_ref = ? LIMIT 1', [ref]))[0];
    return row
      ? readBooking(
          row,
          parsePayments(row.payments_json, () => {}),
        )
      : null;
  },

  /** The first booking of exactly that project, apartment and stay (payments left as stored). */
  async findBookingByStay(
    this: SQLiteStore,
    projectId: string | null,
    apartmentId: string | null,
    checkIn: string,
    checkOut: string,
  ): Promise<Booking | null> {
    const row = (
      await this.query(
        'SELECT * FROM bookings WHERE project_id IS ? AND apartment_id IS ? AND check_in = ? AND check_out = ? LIMIT 1',
        [projectId, apartmentId, checkIn, checkOut],
      )
    )[0];
    return row ? readBooking(row) : null;
  },

  /**
   * Saves the booking in place and brings its movements, its calendar event and its feed in
   * step. The caller's record receives the corrected check-out and `updated_at`. Resolves to
   * whether its calendar event was written too (a failure there is logged, not thrown).
   */
  async saveBooking(this: SQLiteStore, b: Booking): Promise<boolean> {
    const record = bookingRecord(this, b);
    const project = this.getProjectScopeId();
    await this.transaction((tx) => {
      const before = staysBefore(tx, [b.id]).get(b.id);
      tx.upsertRow('bookings', record);
      if (before && leftItsStay(before, b)) releaseConflicts(tx, [before], project);
    });
    console.log(
      `[BOOKING:SAVE] ${b.id} - ${b.guest_name || 'No Name'} (${b.check_in ?? ''} to ${b.check_out ?? ''})`,
    );

    await this.syncAccountingMovementsFromBooking(b);
    let mirrored = true;
    try {
      await this.upsertCalendarEventFromBooking({ ...b, project_id: record.project_id as string | null });
    } catch (err) {
      mirrored = false;
      console.warn('[SQLITE:SAVE] Failed to sync calendar event', err);
    }
    if (b.status === 'confirmed') requestIcalAutoPublish(b.apartment_id);
    await this.runWriteHook();
    notifyDataChanged('bookings');
    return mirrored;
  },

  /**
   * Saves many bookings as `saveBooking` saves each (same rows, movements and calendar
   * events), in one transaction per chunk with the page's turn between chunks. A chunk that
   * fails is saved again booking by booking, so one bad booking keeps only itself out. Each
   * booking's outcome in order: whether its calendar event was written, or its error.
   */
  async saveBookings(this: SQLiteStore, list: readonly Booking[]): Promise<SaveOutcome[]> {
    const outcomes: SaveOutcome[] = [];
    const turn = pageTurns();
    for (let i = 0; i < list.length; i += SAVE_CHUNK) {
      const chunk = list.slice(i, i + SAVE_CHUNK);
      let saved: SaveOutcome[] | null = null;
      if (distinctKeys(chunk)) {
        try {
          saved = await saveChunk(this, chunk);
        } catch (err) {
          console.warn('[BOOKING:SAVE] Batch failed, saving one by one', err);
        }
      }
      if (!saved) {
        saved = [];
        for (const b of chunk) {
          try {
            saved.push({ mirrored: await this.saveBooking(b) });
          } catch (error) {
            saved.push({ error });
          }
        }
      }
      outcomes.push(...saved);
      await turn();
    }
    return outcomes;
  },

  /**
   * Merges a patch into the booking found by id or by outside reference and saves it,
   * recording `source` for every patched field. The stored row's id is kept.
   */
  async updateReservation(
    this: SQLiteStore,
    idOrRef: string,
    patch: Partial<Booking>,
    source?: string,
  ): Promise<Booking> {
    const stored = (await this.getBooking(idOrRef)) ?? (await this.getBookingByExternalRef(idOrRef));
    if (!stored) throw new Error(`Booking ${idOrRef} not found`);
    const merged: Booking = { ...stored, ...patch, id: stored.id, updated_at: Date.now() };
    if (this.schemaFlags.bookings_field_sources) {
      const sources = parseSources(stored.field_sources);
      for (const key of Object.keys(patch)) {
        if (source) sources[key] = source;
        else delete sources[key];
      }
      merged.field_sources = JSON.stringify(sources);
    }
    await this.saveBooking(merged);
    return merged;
  },

  async upsertGuestData(
    this: SQLiteStore,
    idOrRef: string,
    patch: Partial<Booking>,
    source?: string,
  ): Promise<Booking> {
    return this.updateReservation(idOrRef, patch, source);
  },

  /** Replaces the payment entry of the same id (overlaid) or adds it, and saves. */
  async upsertPayment(
    this: SQLiteStore,
    bookingId: string,
    payment: Partial<Payment> & { id: string },
    source?: string,
  ): Promise<Booking> {
    const stored = await this.getBooking(bookingId);
    if (!stored) throw new Error('Booking not found');
    const payments = [...(stored.payments ?? [])];
    const i = payments.findIndex((p) => p.id === payment.id);
    if (i >= 0) payments[i] = { ...payments[i]!, ...payment };
    else payments.push(payment as Payment);
    const merged = await this.updateReservation(bookingId, { payments }, source);
    await this.syncAccountingMovementsFromBooking(merged);
    return merged;
  },

  async syncAccountingMovementsFromBooking(this: SQLiteStore, b: Booking): Promise<void> {
    await syncPaymentMovements(this, b);
  },

  /** Removes the row only: its movements, event and check-in data stay. */
  async deleteBooking(this: SQLiteStore, id: string): Promise<void> {
    const project = this.getProjectScopeId();
    const released = await this.transaction((tx) => {
      const before = staysBefore(tx, [id]).get(id);
      tx.executeWithParams('DELETE FROM bookings WHERE id = ?', [id]);
      return before && leftItsStay(before, null) ? releaseConflicts(tx, [before], project) : 0;
    });
    await this.runWriteHook();
    if (released > 0) notifyDataChanged('bookings');
  },

  async softDeleteReservation(this: SQLiteStore, id: string): Promise<void> {
    await this.ensureInitialized();
    const now = Date.now();
    await this.executeWithParams('UPDATE bookings SET deleted_at = ?, updated_at = ? WHERE id = ?', [
      now,
      now,
      id,
    ]);
    await this.runWriteHook();
  },

  /** The bookings whose stay overlaps [from, to), in any project, as stored. */
  async queryReservationsByRange(
    this: SQLiteStore,
    apartmentId: string | null,
    from: string,
    to: string,
    options: RangeQueryOptions = {},
  ): Promise<Row[]> {
    let sql = 'SELECT * FROM bookings WHERE 1=1';
    const params: unknown[] = [];
    if (options.propertyId) {
      sql += ' AND property_id = ?';
      params.push(options.propertyId);
    }
    if (apartmentId) {
      sql += ' AND apartment_id = ?';
      params.push(apartmentId);
    }
    sql += ' AND check_in < ? AND check_out > ?';
    params.push(to, from);
    if (!options.includeCancelled) sql += " AND status != 'cancelled'";
    if (options.excludeDeleted !== false) {
      let hasDeleted = false;
      try {
        hasDeleted = await this.hasColumn('bookings', 'deleted_at');
      } catch {
        hasDeleted = false;
      }
      if (hasDeleted) sql += ' AND (deleted_at IS NULL)';
    }
    sql += ' ORDER BY check_in ASC, check_out ASC';
    return this.query(sql, params);
  },
};

type BookingMethods = typeof bookingMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends BookingMethods {}
}

/** Adds the booking methods to every store; the app entry calls it once. */
export function registerBookingStore(): void {
  registerStoreMethods('reservations', bookingMethods);
  registerStoreMethods('reservations-arrivals', arrivalMethods);
}
