// A double booking ends when one side leaves it: cancelled, moved, deleted or no longer a
// guest's stay. The flagged bookings its old stay overlapped lose their flag at once when no
// active real booking overlaps them any more, whoever made the change and whatever the
// field's manual mark; the channel manager, the calendar and the home page then agree
// without waiting for the next sync.
import { isRealBooking, type Row, type Transaction } from '../store';
import type { Booking } from './booking';

const STAY_COLUMNS =
  'id, apartment_id, check_in, check_out, status, guest_name, total_price, event_kind, event_state';

/** The stored stays of these bookings, by id, as they are before a change. */
export function staysBefore(tx: Transaction, ids: readonly string[]): Map<string, Row> {
  const stays = new Map<string, Row>();
  if (ids.length === 0) return stays;
  const rows = tx.query(`SELECT ${STAY_COLUMNS} FROM bookings WHERE id IN (SELECT value FROM json_each(?))`, [
    JSON.stringify(ids),
  ]);
  for (const row of rows) if (!stays.has(String(row.id))) stays.set(String(row.id), row);
  return stays;
}

const active = (b: Row | Booking) => b.status !== 'cancelled';

/** Whether the change took an active real stay away from the nights it held (null: deleted). */
export function leftItsStay(before: Row, after: Booking | null): boolean {
  if (!active(before) || !isRealBooking(before)) return false;
  if (!after || !active(after) || !isRealBooking(after)) return true;
  return (
    (before.apartment_id ?? null) !== (after.apartment_id ?? null) ||
    before.check_in !== after.check_in ||
    before.check_out !== after.check_out
  );
}

const SCOPE = `(project_id = ? OR project_id IS NULL) AND status IS NOT 'cancelled'`;
const FLAGGED_OVERLAPPED = `SELECT rowid AS r, check_in, check_out, conflict_detected FROM bookings
  WHERE apartment_id IS ? AND ${SCOPE} AND id != ? AND check_in < ? AND check_out > ?
    AND conflict_detected IS NOT NULL AND conflict_detected IS NOT 0`;
const OVERLAPPING = `SELECT guest_name, total_price, event_kind, event_state FROM bookings
  WHERE apartment_id IS ? AND ${SCOPE} AND rowid != ? AND check_in != '' AND check_out != ''
    AND check_in < ? AND check_out > ?`;

/**
 * Clears the flag of each booking the left stays overlapped that no active real booking
 * overlaps now; run after the change, in its transaction. Answers how many were cleared.
 */
export function releaseConflicts(tx: Transaction, left: readonly Row[], projectId: string | null): number {
  let cleared = 0;
  for (const stay of left) {
    if (!stay.check_in || !stay.check_out) continue;
    const flagged = tx.query(FLAGGED_OVERLAPPED, [
      stay.apartment_id ?? null,
      projectId,
      stay.id,
      stay.check_out,
      stay.check_in,
    ]);
    for (const y of flagged) {
      if (!Number(y.conflict_detected) || !y.check_in || !y.check_out) continue;
      const others = tx.query(OVERLAPPING, [
        stay.apartment_id ?? null,
        projectId,
        y.r,
        y.check_out,
        y.check_in,
      ]);
      if (others.some((o) => isRealBooking(o))) continue;
      tx.executeWithParams('UPDATE bookings SET conflict_detected = 0 WHERE rowid = ?', [y.r]);
      cleared++;
    }
  }
  return cleared;
}
