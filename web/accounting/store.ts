import { SQLiteStore, registerCounts, registerStoreMethods, type Row } from '../store';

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

const accountingMethods = {
  /** Booking-like records rebuilt from the movements of this project (or of none). */
  async getBookingsFromAccounting(this: SQLiteStore): Promise<AccountingBooking[]> {
    // rowid last: rows of equal keys keep the order they were written in, whichever index
    // serves the sort.
    const rows = await this.query(
      `SELECT * FROM accounting_movements
        WHERE (project_id = ? OR project_id IS NULL)
          AND ((reservation_id IS NOT NULL AND reservation_id != '') OR source_event_type = 'STAY_RESERVATION')
        ORDER BY reservation_id ASC, source_event_type DESC, created_at ASC, rowid ASC`,
      [this.getProjectScopeId()],
    );
    return rebuild(rows);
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
