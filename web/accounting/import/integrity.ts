// A read-only look over every booking after an import, for the console only.
import type { SQLiteStore } from '../../store';

const DUPLICATED_KEYS = `SELECT booking_key, COUNT(*) AS count FROM bookings
  WHERE booking_key IS NOT NULL AND booking_key != ''
  GROUP BY booking_key HAVING COUNT(*) > 1 ORDER BY count DESC LIMIT 20`;

const OVERLAPS = `SELECT apartment_id, check_in, check_out, COUNT(*) AS count FROM bookings
  GROUP BY apartment_id, check_in, check_out HAVING COUNT(*) > 1 ORDER BY count DESC LIMIT 20`;

const NAME_ANOMALIES = `SELECT COUNT(*) AS count FROM bookings
  WHERE guest_name IS NULL OR guest_name = '' OR substr(guest_name, 1, 7) = 'Huésped'`;

/** Duplicated booking keys, bookings sharing apartment and dates, and bookings without a real name. */
export async function runDataIntegrityCheck(store: SQLiteStore): Promise<void> {
  console.log('[DIAG] Starting Data Integrity Check...');
  try {
    console.log('[DIAG] Duplicated Booking Keys:', await store.query(DUPLICATED_KEYS));
    console.log('[DIAG] Physical Overlaps (Apt + Dates):', await store.query(OVERLAPS));
    const anomalies = (await store.query(NAME_ANOMALIES))[0];
    console.log('[DIAG] Guest Name Anomaly Count:', Number(anomalies?.count ?? 0) || 0);
  } catch (err) {
    console.log('[DIAG] Integrity check failed:', err);
  }
}
