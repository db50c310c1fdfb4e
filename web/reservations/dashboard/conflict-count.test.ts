import { describe, expect, it } from 'vitest';
import { openStore, seedLargeProject } from '../../store/test-helpers';

// The dashboard's conflict figure is counted in SQL; it is the count the whole-table read gave.
describe('the conflict count on a 20,000-booking project', () => {
  it('equals the bookings read whole, not cancelled and flagged, whatever the stored flag', async () => {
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
    });
    const whole = (await store.getBookings()).filter(
      (b) => b.status !== 'cancelled' && !!b.conflict_detected,
    );
    expect(whole.length).toBeGreaterThan(500);
    expect(await store.countConflictedBookings()).toBe(whole.length);
  }, 120_000);
});
