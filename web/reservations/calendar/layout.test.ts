import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  buildMonthGrid,
  buildYearDayMap,
  formatDayIndex,
  layoutMonthSegments,
  layoutWeekLanes,
  localDateString,
  localDayIndex,
  mondayOf,
  parseDayIndex,
  type LayoutInput,
} from './layout';

const d = parseDayIndex;
const stay = (id: string, checkIn: string, checkOut: string, status = 'booked'): LayoutInput => ({
  id,
  apartmentId: 'apt-1',
  checkIn,
  checkOut,
  status,
});

describe('day index', () => {
  it.each([
    ['2026-02-30', 'Invalid calendar day: 2026-02-30'],
    ['2026-2-03', 'Invalid day format: 2026-2-03'],
    ['2026-13-01', 'Invalid month in day: 2026-13-01'],
    ['2026-01-32', 'Invalid day in date: 2026-01-32'],
    ['', 'Invalid day format: '],
    ['2026-01-05T00:00', 'Invalid day format: 2026-01-05T00:00'],
    ['2025-02-29', 'Invalid calendar day: 2025-02-29'],
  ])('rejects %j', (text, message) => {
    expect(() => parseDayIndex(text)).toThrow(new Error(message));
  });

  it('round-trips every day from 1970 to 2100 and counts from the epoch', () => {
    expect(parseDayIndex('1970-01-01')).toBe(0);
    expect(parseDayIndex('2028-02-29')).toBe(Date.UTC(2028, 1, 29) / 86_400_000);
    const end = parseDayIndex('2100-12-31');
    for (let day = 0; day <= end; day++) {
      const text = formatDayIndex(day);
      if (parseDayIndex(text) !== day) throw new Error(`${day} → ${text}`);
    }
    expect(formatDayIndex(end)).toBe('2100-12-31');
  });

  it.each([1.5, NaN, Infinity])('formatDayIndex(%s) fails', (v) => {
    expect(() => formatDayIndex(v)).toThrow('day must be a finite integer');
  });
});

const originalTz = process.env.TZ;
function inZone(zone: string, fn: () => void): void {
  process.env.TZ = zone;
  try {
    fn();
  } finally {
    if (originalTz === undefined) delete process.env.TZ;
    else process.env.TZ = originalTz;
  }
}

describe('local calendar', () => {
  // Local midnight of the 1st (and the minute before) sit on another UTC day in both zones:
  // the grid follows the local month, not the UTC one.
  const cases = [
    ['Europe/Madrid', 2026, 1, '2026-01-26', '2026-03-08'],
    ['Pacific/Auckland', 2026, 1, '2026-01-26', '2026-03-08'],
    ['Europe/Madrid', 2026, 5, '2026-06-01', '2026-07-12'],
    ['Pacific/Auckland', 2026, 5, '2026-06-01', '2026-07-12'],
  ] as const;
  it.each(cases)('%s: grid of %i-%i', (zone, year, month, first, last) => {
    inZone(zone, () => {
      for (const at of [new Date(year, month, 1, 0, 0, 30), new Date(year, month + 1, 0, 23, 59, 30)]) {
        const grid = buildMonthGrid(at);
        expect([grid.year, grid.month]).toEqual([year, month]);
        expect(grid.days).toHaveLength(42);
        expect(grid.days[0]?.dateStr).toBe(first);
        expect(grid.days[41]?.dateStr).toBe(last);
        expect(grid.rangeInclusive).toEqual([d(first), d(last)]);
        expect(grid.endDayExclusive).toBe(d(last) + 1);
        expect(grid.weekStarts).toEqual([0, 7, 14, 21, 28, 35].map((n) => d(first) + n));
        expect(grid.weeks.map((w) => w.length)).toEqual([7, 7, 7, 7, 7, 7]);
        expect(grid.days.filter((x) => x.inMonth)[0]?.dateStr).toBe(
          `${year}-${String(month + 1).padStart(2, '0')}-01`,
        );
      }
      // the minute before local midnight of the 1st still belongs to the month before
      expect(buildMonthGrid(new Date(year, month, 0, 23, 59)).month).toBe((month + 11) % 12);
    });
  });

  it.each(['Europe/Madrid', 'Pacific/Auckland'])('%s: today and Monday are local', (zone) => {
    inZone(zone, () => {
      const sundayLate = new Date(2026, 2, 1, 23, 30); // Sunday 1 March, local
      expect(localDateString(sundayLate)).toBe('2026-03-01');
      expect(localDayIndex(sundayLate)).toBe(d('2026-03-01'));
      expect(localDateString(mondayOf(sundayLate))).toBe('2026-02-23');
      expect(localDateString(mondayOf(new Date(2026, 2, 2, 0, 10)))).toBe('2026-03-02');
    });
  });
});

const weekOf = (monday: string) => ({ viewStartDay: d(monday), viewEndDayInclusive: d(monday) + 6 });
const monthOf = (monday: string) => ({
  visibleRangeInclusive: [d(monday), d(monday) + 41] as [number, number],
  weekStarts: [0, 7, 14, 21, 28, 35].map((n) => d(monday) + n),
});

/** Lane of each stay id in both layouts: week view over the week of Monday 16 February 2026, month view over its grid. */
function lanes(items: LayoutInput[]) {
  const week = Object.fromEntries(
    layoutWeekLanes(items, weekOf('2026-02-16')).map((b) => [b.id, b.laneIndex]),
  );
  const month = Object.fromEntries(
    layoutMonthSegments(items, monthOf('2026-01-26'))
      .filter((s) => s.weekStart === d('2026-02-16'))
      .map((s) => [s.reservation.id, s.laneIndex]),
  );
  return { week, month };
}

describe('packing', () => {
  it.each([
    [
      'back to back share the turnover day: two lanes',
      [stay('a', '2026-02-20', '2026-02-22'), stay('b', '2026-02-22', '2026-02-24')],
      { a: 0, b: 1 },
    ],
    [
      'a free day between: one lane',
      [stay('a', '2026-02-20', '2026-02-21'), stay('b', '2026-02-22', '2026-02-24')],
      { a: 0, b: 0 },
    ],
    [
      'check-out before check-in keeps the check-in day only',
      [stay('a', '2026-02-20', '2026-02-18'), stay('b', '2026-02-21', '2026-02-22')],
      { a: 0, b: 0 },
    ],
    [
      'cancelled left out, any other status laid out',
      [
        stay('a', '2026-02-20', '2026-02-22', 'cancelled'),
        stay('b', '2026-02-20', '2026-02-22', 'CONFIRMED'),
        stay('c', '2026-02-20', '2026-02-22', ''),
        stay('e', '2026-02-20', '2026-02-22', 'blocked'),
      ],
      { b: 0, c: 1, e: 2 },
    ],
  ])('%s', (_, items, expected) => {
    const { week, month } = lanes(items);
    expect(week).toEqual(expected);
    expect(month).toEqual(expected);
  });

  it('includeCancelled lays out the cancelled stay', () => {
    const items = [stay('a', '2026-02-20', '2026-02-22', 'cancelled')];
    expect(layoutWeekLanes(items, { ...weekOf('2026-02-16'), includeCancelled: true })).toHaveLength(1);
    expect(layoutMonthSegments(items, { ...monthOf('2026-01-26'), includeCancelled: true })).toHaveLength(1);
  });

  it('same first day: the week view puts the shorter stay up, the month view the longer', () => {
    const { week, month } = lanes([
      stay('long', '2026-02-17', '2026-02-21'),
      stay('short', '2026-02-17', '2026-02-18'),
    ]);
    expect(week).toEqual({ short: 0, long: 1 });
    expect(month).toEqual({ long: 0, short: 1 });
  });

  it('the tie-break decides which lane a later stay joins', () => {
    const items = [
      stay('a', '2026-02-16', '2026-02-21'),
      stay('b', '2026-02-16', '2026-02-17'),
      stay('c', '2026-02-19', '2026-02-20'),
    ];
    expect(lanes(items).week).toEqual({ b: 0, a: 1, c: 0 });
    expect(lanes(items).month).toEqual({ a: 0, b: 1, c: 1 });
  });

  it('a Sunday to Tuesday stay gives two month segments, each packed anew', () => {
    const segs = layoutMonthSegments(
      [stay('x', '2026-02-15', '2026-02-17'), stay('y', '2026-02-10', '2026-02-15')],
      monthOf('2026-01-26'),
    );
    const x = segs.filter((s) => s.reservation.id === 'x');
    expect(
      x.map((s) => [formatDayIndex(s.segStartDay), formatDayIndex(s.segEndDayInclusive), s.laneIndex]),
    ).toEqual([
      ['2026-02-15', '2026-02-15', 1],
      ['2026-02-16', '2026-02-17', 0],
    ]);
    expect(x.map((s) => s.key)).toEqual([`x::${d('2026-02-09')}`, `x::${d('2026-02-16')}`]);
  });

  it('clips to the view: week bars begin on the Monday, month segments at the grid edges', () => {
    const items = [
      stay('early', '2026-02-10', '2026-02-18'),
      stay('gone', '2026-02-01', '2026-02-15'),
      stay('late', '2026-03-07', '2026-03-20'),
    ];
    const bars = layoutWeekLanes(items, weekOf('2026-02-16'));
    expect(
      bars.map((b) => [b.id, formatDayIndex(b.renderStartDay), formatDayIndex(b.renderEndDayInclusive)]),
    ).toEqual([['early', '2026-02-16', '2026-02-18']]);
    const late = layoutMonthSegments(items, monthOf('2026-01-26')).filter((s) => s.reservation.id === 'late');
    expect(late.map((s) => [formatDayIndex(s.segStartDay), formatDayIndex(s.segEndDayInclusive)])).toEqual([
      ['2026-03-07', '2026-03-08'],
    ]);
  });

  it('duplicate Mondays count once and segments come out by week, lane, day', () => {
    const opts = monthOf('2026-01-26');
    const segs = layoutMonthSegments(
      [stay('b', '2026-02-17', '2026-02-18'), stay('a', '2026-02-17', '2026-02-18')],
      {
        ...opts,
        weekStarts: [...opts.weekStarts].reverse().concat(opts.weekStarts),
      },
    );
    expect(segs.map((s) => [s.key, s.laneIndex])).toEqual([
      [`a::${d('2026-02-16')}`, 0],
      [`b::${d('2026-02-16')}`, 1],
    ]);
  });

  it('a malformed date fails both layouts', () => {
    const bad = [stay('a', '2026-02-30', '2026-03-02')];
    expect(() => layoutWeekLanes(bad, weekOf('2026-02-16'))).toThrow('Invalid calendar day: 2026-02-30');
    expect(() => layoutMonthSegments(bad, monthOf('2026-01-26'))).toThrow('Invalid calendar day: 2026-02-30');
  });
});

describe('year day map', () => {
  it('covers check-in through check-out inside the year, in row order', () => {
    const rows = [
      { id: 'a', check_in: '2025-12-30', check_out: '2026-01-02' },
      { id: 'b', check_in: '2026-01-02', check_out: '2026-01-03' },
      { id: 'c', check_in: '2026-12-31', check_out: '2027-01-04' },
      { id: 'bad', check_in: '2026-01-05', check_out: 'soon' },
      { id: 'backwards', check_in: '2026-01-09', check_out: '2026-01-08' },
    ];
    const map = buildYearDayMap(rows, 2026);
    const ids = (day: string) => map.get(day)?.map((r) => r.id);
    expect([...map.keys()]).toEqual(['2026-01-01', '2026-01-02', '2026-01-03', '2026-12-31']);
    expect(ids('2026-01-02')).toEqual(['a', 'b']);
    expect(ids('2026-12-31')).toEqual(['c']);
  });
});

describe('self-test', () => {
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).__VN_RUN_MONTHLY_STRICT_LANES_TEST__;
    vi.restoreAllMocks();
    vi.resetModules();
  });

  it('runs on load when the flag is true and finds nothing wrong', async () => {
    (globalThis as Record<string, unknown>).__VN_RUN_MONTHLY_STRICT_LANES_TEST__ = true;
    const printed: string[] = [];
    for (const level of ['log', 'warn', 'error', 'info'] as const)
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void printed.push(args.join(' ')));
    vi.resetModules();
    await import('./layout');
    expect(printed.filter((p) => p.includes('[monthly lanes strict]'))).toEqual([]);
  });
});
