import {
  SQLiteStore,
  applyDateGuard,
  notifyDataChanged,
  registerCounts,
  registerStoreMethods,
  type Row,
  type SchemaFlags,
} from '../store';

export type MovementType = 'income' | 'expense';

/** A row of `accounting_movements`: one income or expense, in bucket "A" or "B". */
export interface AccountingMovement {
  id: string;
  /** "YYYY-MM-DD" from this program's writers; older rows may hold "DD/MM/YYYY". */
  date: string;
  type: MovementType;
  category?: string | null;
  concept?: string | null;
  /** Null for a movement of no apartment in particular. */
  apartment_id?: string | null;
  /** The booking; for a stay movement, the feed event's UID. */
  reservation_id?: string | null;
  traveler_id?: string | null;
  platform?: string | null;
  supplier?: string | null;
  amount_gross: number;
  commission?: number | null;
  vat?: number | null;
  /** What every total and chart adds. */
  amount_net: number;
  payment_method?: string | null;
  accounting_bucket: string;
  /** The writer's de-duplication key. */
  import_hash?: string | null;
  import_batch_id?: string | null;
  /** The receipt photo as a data URL. */
  receipt_blob?: string | null;
  created_at: number;
  updated_at: number;
  /** Natural key, unique within a project when not empty. */
  movement_key?: string | null;
  project_id?: string | null;
  property_id?: string | null;
  check_in?: string | null;
  check_out?: string | null;
  guests?: number | null;
  pax_adults?: number | null;
  pax_children?: number | null;
  pax_infants?: number | null;
  /** The booking payment entry this movement mirrors. */
  payment_id?: string | null;
  source_event_type?: string | null;
  event_state?: string | null;
  ical_uid?: string | null;
  connection_id?: string | null;
  raw_summary?: string | null;
  raw_description?: string | null;
  deleted_at?: number | null;
}

/** A movement as the ledger lists it: without its photo, and whether it has a usable one. */
export type LedgerMovement = Omit<AccountingMovement, 'receipt_blob'> & { has_receipt: boolean };

/** The one row of `fiscal_profile`. */
export interface FiscalProfile {
  id?: number;
  tipo_fiscal?: string | null;
  nombre_razon_social?: string | null;
  nif_cif?: string | null;
  domicilio_fiscal?: string | null;
  provincia?: string | null;
  email?: string | null;
  telefono?: string | null;
  regimen_iva?: string | null;
  iva_defecto?: number | null;
}

/** The fiscal fields both forms edit: the profile's column and the settings' column. */
export const FISCAL_IDENTITY = [
  ['tipo_fiscal', 'fiscal_type'],
  ['nombre_razon_social', 'fiscal_name'],
  ['nif_cif', 'fiscal_id'],
  ['domicilio_fiscal', 'fiscal_address'],
] as const;
export type FiscalIdentityField = (typeof FISCAL_IDENTITY)[number][0];

const filled = (v: unknown) => v !== null && v !== undefined && String(v).trim() !== '';

export interface AccountingSummaryRow {
  apartment_id: string;
  apartment_name: string | null;
  apartment_color: string | null;
  property_id: string | null;
  property_name: string | null;
  total_income: number;
  total_expense: number;
}

export interface AccountingMonthRow {
  /** "01" to "12"; null for dates SQLite cannot read. */
  month: string | null;
  income: number;
  expense: number;
}

/** A `bookings` row as the look-ups answer it: payments parsed, the conflict flag a boolean. */
export interface KeyedBooking {
  [column: string]: unknown;
  id: string;
  conflict_detected: boolean;
  payments: Record<string, unknown>[];
}

/** "A", "B", or "ALL" (also no value) for both. */
export type BucketFilter = string | null | undefined;

export interface AccountingPayment {
  id: string;
  type: 'extra';
  amount: number;
  date: string;
  method: string;
  status: 'pagado';
  note: string;
}

/** A booking-like record rebuilt from the movements of one reservation. */
export interface AccountingBooking {
  id: string;
  property_id: string;
  apartment_id: string;
  traveler_id: string;
  check_in: string;
  check_out: string;
  status: 'confirmed';
  total_price: number;
  guests: number;
  source: string;
  created_at: number;
  guest_name: string;
  event_state: string;
  event_kind: 'BOOKING';
  payments: AccountingPayment[];
  ical_uid?: string;
  connection_id?: string;
}

const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const num = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};
const present = (v: unknown) => v !== null && v !== undefined && v !== '';

function rebuild(rows: readonly Row[]): AccountingBooking[] {
  const withPayment = new Set(
    rows
      .filter((r) => present(r.payment_id) && present(r.reservation_id))
      .map((r) => String(r.reservation_id)),
  );
  const groups = new Map<string, AccountingBooking>();
  for (const row of rows) {
    const key = present(row.reservation_id) ? String(row.reservation_id) : String(row.id);
    let rec = groups.get(key);
    if (!rec) {
      rec = {
        id: key,
        property_id: present(row.property_id) ? String(row.property_id) : 'prop_default',
        apartment_id: str(row.apartment_id),
        traveler_id: str(row.traveler_id),
        check_in: present(row.check_in) ? String(row.check_in) : str(row.date),
        check_out: present(row.check_out) ? String(row.check_out) : str(row.date),
        status: 'confirmed',
        total_price: 0,
        guests: present(row.guests) ? num(row.guests) : 1,
        source: present(row.platform) ? String(row.platform) : 'manual',
        created_at: present(row.created_at) ? num(row.created_at) : Date.now(),
        guest_name: str(row.concept),
        event_state: present(row.event_state) ? String(row.event_state) : 'confirmed',
        event_kind: 'BOOKING',
        payments: [],
        ...(present(row.ical_uid) ? { ical_uid: String(row.ical_uid) } : {}),
      };
      groups.set(key, rec);
    }
    if (row.import_hash === `base_booking_${key}` && withPayment.has(key)) continue;
    if (row.type === 'income') rec.total_price += num(row.amount_gross);
    if (present(row.check_in) && present(row.check_out)) {
      rec.check_in = String(row.check_in);
      rec.check_out = String(row.check_out);
      if (present(row.guests)) rec.guests = num(row.guests);
      if (row.source_event_type === 'STAY_RESERVATION') {
        if (present(row.concept)) rec.guest_name = String(row.concept);
        if (present(row.event_state)) rec.event_state = String(row.event_state);
      }
    }
    if (present(row.property_id)) rec.property_id = String(row.property_id);
    if (present(row.ical_uid)) rec.ical_uid = String(row.ical_uid);
    if (present(row.traveler_id)) rec.traveler_id = String(row.traveler_id);
    if (present(row.connection_id)) rec.connection_id = String(row.connection_id);
    if (row.type === 'income' || row.type === 'expense') {
      rec.payments.push({
        id: String(row.id),
        type: 'extra',
        amount: num(row.amount_gross),
        date: str(row.date),
        method: present(row.payment_method) ? String(row.payment_method) : 'Unknown',
        status: 'pagado',
        note: str(row.concept),
      });
    }
  }
  return [...groups.values()];
}

// Every movement writer goes through one statement. Its column list is fixed: only the two
// columns an older table may lack depend on the layout.
const MOVEMENT_COLUMNS = [
  'id',
  'date',
  'type',
  'category',
  'concept',
  'apartment_id',
  'reservation_id',
  'traveler_id',
  'platform',
  'supplier',
  'amount_gross',
  'commission',
  'vat',
  'amount_net',
  'payment_method',
  'accounting_bucket',
  'import_hash',
  'import_batch_id',
  'receipt_blob',
  'created_at',
  'updated_at',
  'movement_key',
  'project_id',
  'property_id',
  'check_in',
  'check_out',
  'guests',
  'pax_adults',
  'pax_children',
  'source_event_type',
  'event_state',
  'ical_uid',
  'connection_id',
  'raw_summary',
  'raw_description',
] as const;

const movementSql = new Map<string, string>();

function movementInsert(flags: SchemaFlags): { sql: string; columns: readonly string[] } {
  const columns: string[] = [...MOVEMENT_COLUMNS];
  if (flags.accounting_pax_infants) columns.push('pax_infants');
  if (flags.accounting_payment_id) columns.push('payment_id');
  const key = columns.join(',');
  let sql = movementSql.get(key);
  if (!sql) {
    // A replacing insert: the same id, or the same non-empty key in the same project, is
    // overwritten. Nothing refers to movements, so no cascade is lost.
    sql = `INSERT OR REPLACE INTO accounting_movements (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`;
    movementSql.set(key, sql);
  }
  return { sql, columns };
}

/** The statement and bound values that store one movement. */
function movementWrite(
  m: AccountingMovement,
  flags: SchemaFlags,
  projectId: string | null,
): { sql: string; params: unknown[] } {
  let checkOut = m.check_out;
  if (m.source_event_type === 'STAY_RESERVATION' && m.check_in && checkOut) {
    checkOut = applyDateGuard(m.check_in, checkOut).checkOut;
  }
  const values: Record<string, unknown> = {
    ...m,
    commission: m.commission ?? 0,
    vat: m.vat ?? 0,
    payment_method: m.payment_method || 'Unknown',
    project_id: m.project_id || projectId,
    check_out: checkOut,
  };
  const { sql, columns } = movementInsert(flags);
  return { sql, params: columns.map((c) => values[c] ?? null) };
}

const isAll = (value: BucketFilter) => !value || value === 'ALL';

function readMovement(row: Row): AccountingMovement {
  return {
    ...row,
    amount_gross: num(row.amount_gross),
    amount_net: num(row.amount_net),
    vat: num(row.vat),
    commission: num(row.commission),
  } as unknown as AccountingMovement;
}

function readBooking(row: Row): KeyedBooking {
  let payments: Record<string, unknown>[] = [];
  if (typeof row.payments_json === 'string' && row.payments_json !== '') {
    try {
      const parsed: unknown = JSON.parse(row.payments_json);
      if (Array.isArray(parsed)) payments = parsed as Record<string, unknown>[];
    } catch {
      // an unreadable list counts as none
    }
  }
  return { ...row, id: String(row.id), conflict_detected: !!row.conflict_detected, payments };
}

// A movement belongs to year Y when SQLite reads its date in Y, or when its text ends with Y
// (dates written "DD/MM/YYYY").
const IN_YEAR = "(strftime('%Y', m.date) = ? OR m.date LIKE '%' || ?)";

const BASE_HASH = 'base_booking_';

const REBUILD_COLUMNS = [
  'id',
  'date',
  'type',
  'concept',
  'apartment_id',
  'reservation_id',
  'traveler_id',
  'platform',
  'amount_gross',
  'payment_method',
  'import_hash',
  'created_at',
  'property_id',
  'check_in',
  'check_out',
  'guests',
  'payment_id',
  'source_event_type',
  'event_state',
  'ical_uid',
  'connection_id',
] as const;

// The list's columns: every one but the photo (the older layouts' optional ones when present).
const LEDGER_COLUMNS = [
  ...MOVEMENT_COLUMNS.filter((c) => c !== 'receipt_blob'),
  'pax_infants',
  'payment_id',
  'deleted_at',
] as const;

// Only an image data URL other than SVG counts as a receipt; the page checks it again on download.
const HAS_RECEIPT = `(receipt_blob LIKE 'data:image/%;base64,%' AND receipt_blob NOT LIKE 'data:image/svg%')`;

const accountingMethods = {
  /** The movements of this project (or of none), newest date first; "ALL" for both buckets. */
  async getMovements(this: SQLiteStore, bucket?: BucketFilter): Promise<AccountingMovement[]> {
    const params: unknown[] = [this.getProjectScopeId()];
    let sql = 'SELECT * FROM accounting_movements WHERE (project_id = ? OR project_id IS NULL)';
    if (!isAll(bucket)) {
      sql += ' AND accounting_bucket = ?';
      params.push(bucket);
    }
    return (await this.query(
      `${sql} ORDER BY date DESC, rowid ASC`,
      params,
    )) as unknown as AccountingMovement[];
  },

  /**
   * `getMovements("ALL")`'s rows in its order without the receipt photos, each with a flag
   * saying whether it holds an image one (a page reloads the list often; photos are MBs).
   */
  async getLedgerMovements(this: SQLiteStore): Promise<LedgerMovement[]> {
    const columns: string[] = [];
    for (const c of LEDGER_COLUMNS) if (await this.hasColumn('accounting_movements', c)) columns.push(c);
    const rows = await this.query(
      `SELECT ${columns.join(', ')}, ${HAS_RECEIPT} AS has_receipt FROM accounting_movements
        WHERE (project_id = ? OR project_id IS NULL) ORDER BY date DESC, rowid ASC`,
      [this.getProjectScopeId()],
    );
    return rows.map((r) => ({ ...r, has_receipt: r.has_receipt === 1 })) as unknown as LedgerMovement[];
  },

  /** The receipt photo of one movement of this project (or of none), or null. */
  async getMovementReceipt(this: SQLiteStore, id: string): Promise<string | null> {
    const row = (
      await this.query(
        'SELECT receipt_blob FROM accounting_movements WHERE id = ? AND (project_id = ? OR project_id IS NULL)',
        [id, this.getProjectScopeId()],
      )
    )[0];
    return typeof row?.receipt_blob === 'string' ? row.receipt_blob : null;
  },

  /** Every import hash of this project's (or no project's) movements, without reading the rows. */
  async getImportHashes(this: SQLiteStore): Promise<Set<string>> {
    const rows = await this.query(
      `SELECT import_hash FROM accounting_movements
        WHERE import_hash IS NOT NULL AND import_hash != '' AND (project_id = ? OR project_id IS NULL)`,
      [this.getProjectScopeId()],
    );
    return new Set(rows.map((r) => String(r.import_hash)));
  },

  /** Writes one movement, replacing the row of its id or of its key in its project. */
  /** The statement and values `saveMovement` writes the movement with (for a caller's transaction). */
  movementStatement(this: SQLiteStore, movement: AccountingMovement): { sql: string; params: unknown[] } {
    return movementWrite(movement, this.schemaFlags, this.getProjectScopeId());
  },

  async saveMovement(this: SQLiteStore, movement: AccountingMovement): Promise<void> {
    const { sql, params } = movementWrite(movement, this.schemaFlags, this.getProjectScopeId());
    await this.executeWithParams(sql, params);
  },

  /**
   * Writes the movements in one transaction (an import's batch): all or none. A caller that
   * must keep the rows before a failing one writes them one by one after a failure.
   */
  async saveMovements(this: SQLiteStore, movements: readonly AccountingMovement[]): Promise<void> {
    if (movements.length === 0) return;
    const flags = this.schemaFlags;
    const projectId = this.getProjectScopeId();
    await this.transaction((tx) => {
      for (const m of movements) {
        const { sql, params } = movementWrite(m, flags, projectId);
        tx.executeRepeated(sql, params);
      }
    });
  },

  async deleteMovement(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM accounting_movements WHERE id = ?', [id]);
  },

  /** Marks the movement deleted; the readers here still list it. */
  async softDeletePayment(this: SQLiteStore, id: string): Promise<void> {
    await this.ensureInitialized();
    const now = Date.now();
    await this.executeWithParams(
      'UPDATE accounting_movements SET deleted_at = ?, updated_at = ? WHERE id = ?',
      [now, now, id],
    );
  },

  /**
   * The movement of this project (else one of no project) holding the key. Another project's
   * row is never answered: its writer would reuse that row's id and move it here.
   */
  async getMovementByKey(this: SQLiteStore, key: string): Promise<AccountingMovement | null> {
    // An empty key is no key: answering some row holding '' would let its id be overwritten.
    if (!key) return null;
    const row = (
      await this.query(
        `SELECT * FROM accounting_movements WHERE movement_key = ? AND (project_id = ? OR project_id IS NULL)
          ORDER BY project_id IS NULL, rowid LIMIT 1`,
        [key, this.getProjectScopeId()],
      )
    )[0];
    return row ? readMovement(row) : null;
  },

  /** The booking of this project (else one of no project) holding the key. */
  async getBookingByKey(this: SQLiteStore, key: string): Promise<KeyedBooking | null> {
    if (!key) return null;
    const row = (
      await this.query(
        `SELECT * FROM bookings WHERE booking_key = ? AND (project_id = ? OR project_id IS NULL)
          ORDER BY project_id IS NULL, rowid LIMIT 1`,
        [key, this.getProjectScopeId()],
      )
    )[0];
    return row ? readBooking(row) : null;
  },

  /**
   * Booking-like records rebuilt from the movements of this project (or of none); given ids,
   * only the records of those ids (a reservation id, or a loose stay's own id), each rebuilt
   * exactly as in the whole list.
   */
  async getBookingsFromAccounting(this: SQLiteStore, ids?: readonly string[]): Promise<AccountingBooking[]> {
    // Only the columns the rebuild reads (never the receipt photos), of those the table has.
    const present: string[] = [];
    for (const c of REBUILD_COLUMNS) if (await this.hasColumn('accounting_movements', c)) present.push(c);
    const params: unknown[] = [this.getProjectScopeId()];
    let only = '';
    if (ids) {
      // the reservation index serves the ids of reservations; loose stays are few
      only = `AND (reservation_id IN (SELECT value FROM json_each(?2))
                OR ((reservation_id IS NULL OR reservation_id = '')
                    AND COALESCE(CAST(id AS TEXT), 'null') IN (SELECT value FROM json_each(?2))))`;
      params.push(JSON.stringify(ids));
    }
    // rowid last: rows of equal keys keep the order they were written in, whichever index
    // serves the sort.
    const rows = await this.query(
      `SELECT ${present.join(', ')} FROM accounting_movements
        WHERE (project_id = ?1 OR project_id IS NULL)
          AND ((reservation_id IS NOT NULL AND reservation_id != '') OR source_event_type = 'STAY_RESERVATION')
          ${only}
        ORDER BY reservation_id ASC, source_event_type DESC, created_at ASC, rowid ASC`,
      params,
    );
    return rebuild(rows);
  },

  /**
   * Income and expense of the year per apartment of the database (every project, deleted
   * apartments too), each with its property; apartments without movements give 0 and 0.
   */
  async getAccountingSummaryByApartment(
    this: SQLiteStore,
    year: number,
    bucket?: BucketFilter,
    propertyId?: string | null,
  ): Promise<AccountingSummaryRow[]> {
    const y = String(year);
    const params: unknown[] = [y, y];
    let join = `LEFT JOIN accounting_movements m ON m.apartment_id = a.id AND ${IN_YEAR}`;
    if (!isAll(bucket)) {
      join += ' AND m.accounting_bucket = ?';
      params.push(bucket);
    }
    let where = '';
    if (!isAll(propertyId)) {
      where = 'WHERE a.property_id = ?';
      params.push(propertyId);
    }
    const rows = await this.query(
      `SELECT a.id AS apartment_id, a.name AS apartment_name, a.color AS apartment_color,
              p.id AS property_id, p.name AS property_name,
              COALESCE(SUM(CASE WHEN m.type = 'income' THEN m.amount_net END), 0) AS total_income,
              COALESCE(SUM(CASE WHEN m.type = 'expense' THEN m.amount_net END), 0) AS total_expense
         FROM apartments a
         LEFT JOIN properties p ON p.id = a.property_id
         ${join}
         ${where}
        GROUP BY a.id`,
      params,
    );
    return rows.map((r) => ({
      ...(r as unknown as AccountingSummaryRow),
      total_income: num(r.total_income),
      total_expense: num(r.total_expense),
    }));
  },

  /** Income and expense of the year per month, over every project. */
  async getAccountingTimeSeries(
    this: SQLiteStore,
    year: number,
    bucket?: BucketFilter,
    propertyId?: string | null,
    apartmentId?: string | null,
  ): Promise<AccountingMonthRow[]> {
    const y = String(year);
    const params: unknown[] = [y, y];
    let where = IN_YEAR;
    if (!isAll(bucket)) {
      where += ' AND m.accounting_bucket = ?';
      params.push(bucket);
    }
    if (!isAll(propertyId)) {
      where += ' AND a.property_id = ?';
      params.push(propertyId);
    }
    if (!isAll(apartmentId)) {
      where += ' AND m.apartment_id = ?';
      params.push(apartmentId);
    }
    const rows = await this.query(
      `SELECT strftime('%m', m.date) AS month,
              COALESCE(SUM(CASE WHEN m.type = 'income' THEN m.amount_net END), 0) AS income,
              COALESCE(SUM(CASE WHEN m.type = 'expense' THEN m.amount_net END), 0) AS expense
         FROM accounting_movements m
         LEFT JOIN apartments a ON a.id = m.apartment_id
        WHERE ${where}
        GROUP BY month
        ORDER BY month ASC`,
      params,
    );
    return rows.map((r) => ({
      month: r.month === null ? null : String(r.month),
      income: num(r.income),
      expense: num(r.expense),
    }));
  },

  /**
   * The one fiscal record: row 1 of the fiscal profile, each identity field it leaves empty
   * taken from the settings' fiscal fields (those the profile tab wrote before both forms
   * shared the record). Null when neither holds anything.
   */
  async getFiscalProfile(this: SQLiteStore): Promise<FiscalProfile | null> {
    const row = (await this.query('SELECT * FROM fiscal_profile WHERE id = 1'))[0] as
      FiscalProfile | undefined;
    const settings = (await this.query(`SELECT * FROM user_settings WHERE id = 'default' LIMIT 1`))[0] ?? {};
    const record: FiscalProfile = { ...(row ?? {}) };
    let found = !!row;
    for (const [field, column] of FISCAL_IDENTITY) {
      if (filled(record[field])) continue;
      const v = settings[column];
      if (!filled(v)) continue;
      record[field] = String(v);
      found = true;
    }
    if (!found) return null;
    return { ...record, id: 1 };
  },

  /** Replaces row 1; its identity fields are written to the settings too, so both forms show them. */
  async saveFiscalProfile(this: SQLiteStore, profile: FiscalProfile): Promise<void> {
    await this.transaction((tx) => {
      tx.executeWithParams(
        `INSERT OR REPLACE INTO fiscal_profile (id, tipo_fiscal, nombre_razon_social, nif_cif, domicilio_fiscal,
           provincia, email, telefono, regimen_iva, iva_defecto) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        [
          profile.tipo_fiscal,
          profile.nombre_razon_social,
          profile.nif_cif,
          profile.domicilio_fiscal,
          profile.provincia,
          profile.email,
          profile.telefono,
          profile.regimen_iva || null,
          profile.iva_defecto ?? 0,
        ],
      );
      tx.executeWithParams(
        `UPDATE user_settings SET ${FISCAL_IDENTITY.map(([, c]) => `${c} = ?`).join(', ')} WHERE id = 'default'`,
        FISCAL_IDENTITY.map(([f]) => profile[f] ?? null),
      );
    });
  },

  /**
   * Writes the identity fields the profile tab edits into row 1 (made when missing), keeping
   * the row's other fields.
   */
  async saveFiscalIdentity(
    this: SQLiteStore,
    identity: Partial<Record<FiscalIdentityField, string | null>>,
  ): Promise<void> {
    const values = FISCAL_IDENTITY.map(([f]) => {
      const v = identity[f];
      return typeof v === 'string' && v.trim() ? v.trim() : null;
    });
    await this.executeWithParams(
      `INSERT INTO fiscal_profile (id, ${FISCAL_IDENTITY.map(([f]) => f).join(', ')}) VALUES (1, ?, ?, ?, ?)
         ON CONFLICT(id) DO UPDATE SET ${FISCAL_IDENTITY.map(([f]) => `${f} = excluded.${f}`).join(', ')}`,
      values,
    );
  },

  /**
   * One base income movement per confirmed booking of this project (or of none) with a
   * price, unless it has one already or its payments are in the ledger (the sums would count
   * the stay twice). Answers how many it created.
   */
  async generateBaseMovementsFromBookings(this: SQLiteStore): Promise<number> {
    await this.ensureInitialized();
    if (!this.isReady()) return 0;
    const flags = this.schemaFlags;
    const projectId = this.getProjectScopeId();
    const now = Date.now();
    // Look-ups and inserts are one step of the write queue: a second run started meanwhile
    // sees this run's movements and creates none of its own.
    const created = await this.transaction((tx) => {
      const bookings = tx.query(
        `SELECT id, check_in, guest_name, apartment_id, traveler_id, source, total_price FROM bookings
          WHERE status = 'confirmed' AND total_price > 0 AND (project_id = ? OR project_id IS NULL)`,
        [projectId],
      );
      if (bookings.length === 0) return 0;
      const based = new Set(
        tx
          .query('SELECT import_hash FROM accounting_movements WHERE substr(import_hash, 1, ?) = ?', [
            BASE_HASH.length,
            BASE_HASH,
          ])
          .map((r) => String(r.import_hash)),
      );
      const paid = new Set(
        flags.accounting_payment_id
          ? tx
              .query(
                `SELECT DISTINCT reservation_id FROM accounting_movements
                  WHERE payment_id IS NOT NULL AND payment_id != '' AND reservation_id IS NOT NULL`,
              )
              .map((r) => String(r.reservation_id))
          : [],
      );
      let count = 0;
      for (const b of bookings) {
        const id = String(b.id);
        const hash = BASE_HASH + id;
        if (based.has(hash) || paid.has(id)) continue;
        const amount = num(b.total_price);
        const { sql, params } = movementWrite(
          {
            id: crypto.randomUUID(),
            date: str(b.check_in),
            type: 'income',
            category: 'Reserva',
            concept: `Reserva: ${present(b.guest_name) ? String(b.guest_name) : 'Huésped'}`,
            apartment_id: present(b.apartment_id) ? String(b.apartment_id) : null,
            traveler_id: present(b.traveler_id) ? String(b.traveler_id) : null,
            reservation_id: id,
            platform: present(b.source) ? String(b.source) : 'Directo',
            amount_gross: amount,
            amount_net: amount,
            commission: 0,
            vat: 0,
            payment_method: 'Transferencia',
            accounting_bucket: 'A',
            import_hash: hash,
            created_at: now,
            updated_at: now,
          },
          flags,
          projectId,
        );
        tx.executeWithParams(sql, params);
        based.add(hash);
        count++;
      }
      return count;
    });
    if (created > 0) notifyDataChanged('accounting');
    return created;
  },
};

type AccountingMethods = typeof accountingMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends AccountingMethods {}
}

// The counts of the bookings that `getBookingsFromAccounting` rebuilds, taken in SQL so that
// a save does not rebuild every booking. Each movement of a reservation belongs to the group
// of its reservation id; a stay without one stands alone under its own id. Every group is a
// confirmed booking. Its state is that of its last stay row that carries dates and a state
// (a base income row of a paid reservation left out), else that of its first row, else
// confirmed — so only groups holding a provisional row can be provisional, and only their
// rows are ordered. `idx_movements_reservation` serves the grouping and the look-ups.
const BOOKING_COUNTS_SQL = `
WITH loose AS (
  SELECT COALESCE(id, 'null') AS k, MAX(event_state = 'provisional') AS maybe
    FROM accounting_movements
   WHERE (reservation_id IS NULL OR reservation_id = '') AND source_event_type = 'STAY_RESERVATION'
     AND (project_id = ?1 OR project_id IS NULL)
   GROUP BY 1
),
candidates AS (
  SELECT reservation_id AS k FROM accounting_movements
   WHERE event_state = 'provisional' AND reservation_id != '' AND (project_id = ?1 OR project_id IS NULL)
  UNION
  SELECT k FROM loose WHERE maybe
),
grouped AS (
  SELECT m.rowid AS r, m.reservation_id AS res, m.source_event_type AS src, m.created_at,
         m.event_state AS st, m.check_in, m.check_out, m.import_hash, m.payment_id, c.k
    FROM candidates c CROSS JOIN accounting_movements m ON m.reservation_id = c.k
   WHERE m.reservation_id != '' AND (m.project_id = ?1 OR m.project_id IS NULL)
  UNION ALL
  SELECT rowid, reservation_id, source_event_type, created_at, event_state, check_in, check_out,
         import_hash, payment_id, COALESCE(id, 'null')
    FROM accounting_movements
   WHERE (reservation_id IS NULL OR reservation_id = '') AND source_event_type = 'STAY_RESERVATION'
     AND (project_id = ?1 OR project_id IS NULL) AND COALESCE(id, 'null') IN candidates
),
paid AS (SELECT DISTINCT k FROM grouped WHERE payment_id != '' AND res != ''),
ordered AS (
  SELECT k, st,
         check_in != '' AND check_out != '' AND src IS 'STAY_RESERVATION' AND st != ''
           AND NOT (import_hash IS 'base_booking_' || k AND k IN paid) AS sets_state,
         ROW_NUMBER() OVER (PARTITION BY k ORDER BY res, src DESC, created_at, r) AS n
    FROM grouped
),
last_state AS (SELECT k, MAX(n), st FROM ordered WHERE sets_state GROUP BY k)
SELECT
  (SELECT COUNT(DISTINCT reservation_id) FROM accounting_movements
    WHERE reservation_id != '' AND (project_id = ?1 OR project_id IS NULL))
    + (SELECT COUNT(*) FROM loose WHERE NOT EXISTS (
         SELECT 1 FROM accounting_movements m
          WHERE m.reservation_id = loose.k AND m.reservation_id != ''
            AND (m.project_id = ?1 OR m.project_id IS NULL))) AS active_bookings,
  (SELECT COUNT(*) FROM ordered o LEFT JOIN last_state l ON l.k = o.k
    WHERE o.n = 1 AND COALESCE(l.st, NULLIF(o.st, ''), 'confirmed') = 'provisional') AS provisional_bookings`;

/** `getCounts`' bookings: those rebuilt from the movements, and the provisional among them. */
async function countBookingsFromAccounting(
  store: SQLiteStore,
): Promise<{ active_bookings: number; provisional_bookings: number }> {
  const row = (await store.query(BOOKING_COUNTS_SQL, [store.getProjectScopeId()]))[0];
  return {
    active_bookings: Number(row?.active_bookings ?? 0) || 0,
    provisional_bookings: Number(row?.provisional_bookings ?? 0) || 0,
  };
}

/** Adds the accounting methods and counts to every store; the app entry calls it once. */
export function registerAccountingStore(): void {
  registerStoreMethods('accounting', accountingMethods);
  registerCounts('accounting', countBookingsFromAccounting);
}
