import { describe, expect, it } from 'vitest';
import { flaggedPairs, isRealBooking } from '../../store';
import { openStore, seedLargeProject } from '../../store/test-helpers';

// The dashboard's conflict figure is read in SQL; it is the number of pairs the channel
// manager makes from the whole-table read.
describe('the conflict count on a 20,000-booking project', () => {
  it('equals the pairs of the bookings read whole, whatever the stored flag', async () => {
    const store = await openStore('p1');
    await seedLargeProject(store);
    const flags: unknown[] = [1, 0, 2, -1, 0.5, null, '1', '0', 'abc', ' 3 ', '0x10', '', 'Infinity'];
    await store.transaction((tx) => {
      for (let i = 0; i < 20_000; i += 7)
        tx.executeWithParams('UPDATE bookings SET conflict_detected = ? WHERE id = ?', [
          flags[i % flags.length],
          `b${i}`,
        ]);
      tx.executeWithParams("UPDATE bookings SET conflict_detected = X'01' WHERE id = 'b1'");
      // stays of no apartment make pairs among themselves
      tx.executeWithParams(
        "UPDATE bookings SET apartment_id = CASE WHEN id = 'b3' THEN NULL ELSE '' END WHERE id IN ('b3', 'b4')",
      );
      tx.executeWithParams(
        "UPDATE bookings SET conflict_detected = 1, check_in = '2030-01-01', check_out = '2030-01-05' WHERE id IN ('b3', 'b4')",
      );
    });
    const whole = (await store.getBookings()).filter((b) => b.status !== 'cancelled' && isRealBooking(b));
    const pairs = flaggedPairs(whole);
    expect(pairs.length).toBeGreaterThan(300);
    expect(pairs.some((p) => p.apartmentId === '')).toBe(true);
    expect(await store.countConflictPairs()).toBe(pairs.length);
    // the apartments the channel manager marks, as its whole-table pairs make them
    expect([...(await store.getConflictedApartmentIds())].sort()).toEqual(
      [...new Set(pairs.map((p) => p.apartmentId))].sort(),
    );
  }, 120_000);
});
