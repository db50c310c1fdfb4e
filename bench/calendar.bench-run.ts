/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import {
  buildMonthGrid,
  buildYearDayMap,
  formatDayIndex,
  layoutMonthSegments,
  layoutWeekLanes,
  parseDayIndex,
  type LayoutInput,
} from '../web/reservations';

const line = (text: string) => process.stdout.write(`calendar ${text}\n`);

/** `count` stays of 1 to 7 nights over 2026, spread over `apartments` apartments. */
function stays(count: number, apartments: number): LayoutInput[] {
  const first = parseDayIndex('2026-01-01');
  return Array.from({ length: count }, (_, i) => {
    const start = first + ((i * 7919) % 365);
    return {
      id: `b${i}`,
      apartmentId: `a${i % apartments}`,
      checkIn: formatDayIndex(start),
      checkOut: formatDayIndex(start + 1 + (i % 7)),
      status: i % 23 === 0 ? 'cancelled' : 'booked',
    };
  });
}

/** Median of `runs` timings of `fn`, in ms. */
function median(runs: number, fn: () => unknown): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(runs / 2)] as number;
}

test('calendar layout figures', () => {
  const items = stays(2_000, 50);
  const grid = buildMonthGrid(new Date(2026, 5, 15));
  const inMonth = items.filter(
    (s) => s.checkIn <= grid.days[41]!.dateStr && s.checkOut >= grid.days[0]!.dateStr,
  );
  const month = median(31, () =>
    layoutMonthSegments(items, { visibleRangeInclusive: grid.rangeInclusive, weekStarts: grid.weekStarts }),
  );
  const monthLoaded = median(31, () =>
    layoutMonthSegments(inMonth, { visibleRangeInclusive: grid.rangeInclusive, weekStarts: grid.weekStarts }),
  );
  line(
    `layoutMonthSegments, one month, 2000 bookings in 50 apartments: ${month.toFixed(2)} ms; the ${inMonth.length} the month loads: ${monthLoaded.toFixed(2)} ms (median of 31)`,
  );

  const monday = parseDayIndex('2026-06-15');
  const byApartment = new Map<string, LayoutInput[]>();
  for (const s of items) {
    const list = byApartment.get(s.apartmentId as string) ?? [];
    list.push(s);
    byApartment.set(s.apartmentId as string, list);
  }
  const week = median(31, () => {
    for (const list of byApartment.values())
      layoutWeekLanes(list, { viewStartDay: monday, viewEndDayInclusive: monday + 6 });
  });
  line(
    `layoutWeekLanes, one week of 50 apartments (2000 bookings): ${week.toFixed(2)} ms, ${((week / 50) * 1000).toFixed(0)} µs per apartment-week (median of 31)`,
  );

  const rows = stays(20_000, 50).map((s) => ({ id: s.id, check_in: s.checkIn, check_out: s.checkOut }));
  const year = median(11, () => buildYearDayMap(rows, 2026));
  line(`year day map, 20000 bookings: ${year.toFixed(1)} ms (median of 11)`);
});
