import { beforeAll, describe, expect, it } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore, seedLargeProject } from '../store/test-helpers';
import { fingerprint, ReconcileMemo } from './reconcile-memo';

// The reconciliation reads one apartment's bookings by index and only the proposals that can
// take part; these are the whole-table reads it used, filtered as it filtered them.
let store: SQLiteStore;
beforeAll(async () => {
  store = await openStore('p1');
  await seedLargeProject(store);
}, 120_000);

describe('reconciliation reads on a 20,000-booking project', () => {
  it("an apartment's bookings are the project's bookings of that apartment, in the same order", async () => {
    const all = await store.getBookings();
    expect(all.length).toBeGreaterThan(19_000);
    for (const apartment of ['a0', 'a1', 'a17', 'a49', 'a50']) {
      const expected = all.filter((b) => b.apartment_id === apartment);
      expect(await store.getApartmentBookings(apartment)).toEqual(expected);
    }
    // the page's read in slices gives the whole list, in its order
    expect(await store.getBookingsInTurns()).toEqual(all);
  });

  it('the reconcilable proposals are the provisional records minus those that cannot take part', async () => {
    const inert = (r: Record<string, unknown>) =>
      !r.provisional_id && !r.linked_calendar_event_id && !String(r.apartment_hint ?? '').trim();
    const all = await store.getProvisionalBookings();
    const kept = await store.getReconcilableProposals();
    expect(kept.length).toBeGreaterThan(100);
    expect(kept).toEqual(all.filter((r) => !inert(r)));
  });

  it('the proposals read searches its own index', async () => {
    const plan = await store.query(
      `EXPLAIN QUERY PLAN SELECT * FROM bookings WHERE (provisional_id IS NOT NULL AND provisional_id != '')
         OR (policy_snapshot IS NOT NULL AND policy_snapshot != '') ORDER BY created_at DESC, rowid`,
    );
    expect(plan.map((r) => String(r.detail)).join('\n')).toMatch(/USING INDEX idx_bookings_proposals/);
  });

  it('the apartment read searches the stay index', async () => {
    const plan = await store.query(
      'EXPLAIN QUERY PLAN SELECT rowid FROM bookings WHERE apartment_id = ? AND (project_id = ? OR project_id IS NULL) ORDER BY check_in DESC, rowid',
      ['a1', 'p1'],
    );
    const detail = plan.map((r) => String(r.detail)).join('\n');
    expect(detail).toMatch(/SEARCH bookings USING (COVERING )?INDEX idx_booking_stay_unique/);
    expect(detail).not.toMatch(/SCAN bookings/);
  });
});

describe('the memo of settled runs', () => {
  it('answers only for an idle run whose rows are unchanged, stamps aside', () => {
    const rows = [{ id: 'b1', status: 'confirmed', updated_at: 1 }];
    const key = fingerprint(rows);
    expect(fingerprint([{ id: 'b1', status: 'confirmed', updated_at: 2 }])).toBe(key);
    expect(fingerprint([{ id: 'b1', status: 'cancelled', updated_at: 1 }])).not.toBe(key);
    const memo = new ReconcileMemo();
    memo.record('a', { key, writes: 'w1', idle: false, conflicts: 2 });
    expect(memo.settledCount('a', key, 'w1')).toBeNull(); // that run changed rows: run again
    expect(memo.unwrittenCount('a', 'w1')).toBeNull();
    // An idle run made without a content key answers only while nothing was written since.
    memo.record('a', { key: null, writes: 'w1', idle: true, conflicts: 1 });
    expect(memo.unwrittenCount('a', 'w1')).toBe(1);
    expect(memo.settledCount('a', key, 'w2')).toBeNull();
    memo.record('a', { key, writes: 'w1', idle: true, conflicts: 3 });
    expect(memo.unwrittenCount('a', 'w1')).toBe(3);
    expect(memo.unwrittenCount('a', 'w2')).toBeNull(); // written since: read the rows
    expect(memo.settledCount('a', fingerprint([]), 'w2')).toBeNull();
    expect(memo.settledCount('a', key, 'w2')).toBe(3); // written, but not these rows
    expect(memo.unwrittenCount('a', 'w2')).toBe(3);
    expect(memo.settledCount('b', key, 'w2')).toBeNull();
  });
});
