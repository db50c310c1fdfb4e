// A ledger record rebuilt in SQL as the ledger's rebuild reads its movements (in the same
// order: reservation, stay rows first, creation, rowid). A record starts from its first row;
// each later row with both dates (a base income row of a paid reservation left out) moves its
// dates, and a stay row among them its guest and its state; the price is the sum of its
// income. Each value is carried by the row's place in its record, packed in front of it, so
// the last one is a MAX.

export const PRESENT = (c: string) => `(${c} IS NOT NULL AND ${c} != '')`;

/**
 * Two CTEs, `placed` and `folded`, over the movements of `from` (a FROM clause), whose rows
 * have `k` (their record's key), `r` (rowid), `res`, `src`, created_at, type, concept,
 * amount_gross, import_hash, check_in, check_out, event_state, date and payment_id; a CTE
 * `paid` must hold the keys of the reservations with a payment. `folded` has one row per
 * record: its key, the first_* and last_* values, total_price, odd (an amount SQL cannot add
 * as the ledger does), and the `extra` columns, aggregates over `placed`.
 */
export const foldedRecords = (from: string, extra: readonly string[] = []) => `
placed AS (
  SELECT *, printf('%010d', n) AS place,
         NOT skip AND ${PRESENT('check_in')} AND ${PRESENT('check_out')} AS dated
    FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY k ORDER BY res, src DESC, created_at, r) AS n,
                 (import_hash IS ('base_booking_' || k) AND k IN paid) AS skip
            FROM ${from})
),
folded AS (
  SELECT k,
         MAX(CASE WHEN n = 1 THEN CASE WHEN ${PRESENT('check_in')} THEN check_in ELSE COALESCE(date, '') END END) AS first_in,
         MAX(CASE WHEN n = 1 THEN CASE WHEN ${PRESENT('check_out')} THEN check_out ELSE COALESCE(date, '') END END) AS first_out,
         MAX(CASE WHEN n = 1 THEN COALESCE(concept, '') END) AS first_guest,
         MAX(CASE WHEN n = 1 THEN CASE WHEN ${PRESENT('event_state')} THEN event_state ELSE 'confirmed' END END) AS first_state,
         MAX(CASE WHEN dated THEN place || check_in END) AS last_in,
         MAX(CASE WHEN dated THEN place || check_out END) AS last_out,
         MAX(CASE WHEN dated AND src IS 'STAY_RESERVATION' AND ${PRESENT('concept')} THEN place || concept END) AS last_guest,
         MAX(CASE WHEN dated AND src IS 'STAY_RESERVATION' AND ${PRESENT('event_state')} THEN place || event_state END) AS last_state,
         TOTAL(CASE WHEN NOT skip AND type IS 'income' THEN amount_gross END) AS total_price,
         MAX(NOT skip AND type IS 'income' AND (typeof(amount_gross) NOT IN ('integer', 'real', 'null')
             OR abs(amount_gross) > 1.7e308)) AS odd${extra.map((c) => `,\n         ${c}`).join('')}
    FROM placed GROUP BY k
)`;

/** A record's value: the last a later row carried (its place cut off), else the first row's. */
export const lastOrFirst = (value: string) => `COALESCE(substr(last_${value}, 11), first_${value})`;
