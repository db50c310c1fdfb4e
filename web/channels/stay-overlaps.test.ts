import { describe, expect, it } from 'vitest';
import { conflictPairs, generalLists, type Booking } from './page-model';
import { StaysByCheckIn } from '../store';

const overlap = (a: Booking, b: Booking) =>
  !!a.check_in &&
  !!a.check_out &&
  !!b.check_in &&
  !!b.check_out &&
  a.check_in < b.check_out &&
  a.check_out > b.check_in;

// The lists as pair-by-pair comparison gives them: what the ordered look-ups must equal.
function pairsOneByOne(real: Booking[]) {
  const pairs: [string, string, string][] = [];
  const apartments = [...new Set(real.map((b) => b.apartment_id ?? ''))];
  for (const apartment of apartments) {
    const list = real.filter((b) => (b.apartment_id ?? '') === apartment);
    if (!list.some((b) => b.conflict_detected)) continue;
    for (let i = 0; i < list.length; i++)
      for (let j = i + 1; j < list.length; j++)
        if ((list[i]!.conflict_detected || list[j]!.conflict_detected) && overlap(list[i]!, list[j]!))
          pairs.push([apartment, list[i]!.id, list[j]!.id]);
  }
  return pairs;
}

const day = (n: number) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString().slice(0, 10);

/** A seeded mix: short and long stays, shared dates, missing dates, blocks and flags. */
function bookings(seed: number, count: number): Booking[] {
  let x = seed;
  const next = (n: number) => {
    x = (x * 1103515245 + 12345) % 2 ** 31;
    return (x >>> 8) % n;
  };
  return Array.from({ length: count }, (_, i) => {
    const from = next(120);
    const nights = next(10) === 0 ? 40 + next(60) : 1 + next(4);
    const block = next(5) === 0;
    return {
      id: `b${i}`,
      apartment_id: `a${next(3)}`,
      check_in: next(25) === 0 ? '' : day(from),
      check_out: next(25) === 0 ? null : day(from + nights),
      status: next(8) === 0 ? 'cancelled' : block ? 'blocked' : 'confirmed',
      guest_name: block ? null : `Huésped ${i}`,
      total_price: block ? 0 : 100,
      conflict_detected: next(4) === 0,
    } as Booking;
  });
}

describe('overlaps through the order by check-in', () => {
  it.each([1, 7, 42, 1234, 99_999])('equal the pair-by-pair lists (seed %i)', (seed) => {
    const all = bookings(seed, 300);
    const lists = generalLists(all);
    expect(pairsOneByOne(lists.real).length).toBeGreaterThan(10);
    expect(conflictPairs(lists.real).map((p) => [p.apartmentId, p.first.id, p.second.id])).toEqual(
      pairsOneByOne(lists.real),
    );
    const uncovered = lists.blocks.filter(
      (b) => !lists.real.some((r) => r.apartment_id === b.apartment_id && overlap(b, r)),
    );
    expect(lists.uncovered.map((b) => b.id)).toEqual(uncovered.map((b) => b.id));
    expect(uncovered.length).toBeGreaterThan(0);
    expect(uncovered.length).toBeLessThan(lists.blocks.length);
  });

  it('half-open stays: a check-out on the next check-in is no overlap', () => {
    const stays = new StaysByCheckIn([
      { check_in: '2026-05-01', check_out: '2026-05-04' },
      { check_in: '2026-05-04', check_out: '2026-05-06' },
      { check_in: '2026-01-01', check_out: '2026-12-31' },
    ]);
    expect(
      stays
        .overlapping('2026-05-04', '2026-05-05')
        .map((s) => s.check_in)
        .sort(),
    ).toEqual(['2026-01-01', '2026-05-04']);
    expect(
      new StaysByCheckIn(stays.overlapping('2026-05-04', '2026-05-05')).overlapsAny(
        '2026-05-01',
        '2026-05-04',
      ),
    ).toBe(true);
    expect(
      new StaysByCheckIn([{ check_in: '2026-05-01', check_out: '2026-05-04' }]).overlapsAny(
        '2026-05-04',
        '2026-05-09',
      ),
    ).toBe(false);
    expect(stays.overlapsAny('', '2026-05-09')).toBe(false);
  });
});
