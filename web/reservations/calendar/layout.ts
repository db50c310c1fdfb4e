// Stays turned into calendar bars. Days are integers counted from 1970-01-01 and read in UTC,
// so no time zone enters the arithmetic; only the functions that start from a Date (the month
// grid, today, the Monday of a week) read the local calendar.
//
// A stay occupies its check-in day through its check-out day inclusive: the check-out day is
// drawn, and a stay beginning on another's check-out day takes another lane.

const DAY_MS = 86_400_000;

export interface LayoutInput {
  id: string;
  apartmentId: string | null | undefined;
  checkIn: string;
  checkOut: string;
  status: string;
  [extra: string]: unknown;
}

export type DayRange = [first: number, last: number];

export interface GridDay {
  dayIndex: number;
  dateStr: string;
  inMonth: boolean;
}

export interface MonthGrid {
  year: number;
  month: number;
  weeks: GridDay[][];
  days: GridDay[];
  weekStarts: number[];
  startDay: number;
  endDayInclusive: number;
  endDayExclusive: number;
  rangeInclusive: DayRange;
}

export type WeekBar<T extends LayoutInput = LayoutInput> = T & {
  laneIndex: number;
  renderStartDay: number;
  renderEndDayInclusive: number;
};

export interface MonthSegment<T extends LayoutInput = LayoutInput> {
  key: string;
  reservation: T;
  weekStart: number;
  segStartDay: number;
  segEndDayInclusive: number;
  laneIndex: number;
}

export interface WeekSegment {
  weekStart: number;
  segStart: number;
  segEnd: number;
}

const DAY_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
const pad2 = (n: number) => String(n).padStart(2, '0');

export function formatDayIndex(day: number): string {
  if (!Number.isInteger(day)) throw new Error('day must be a finite integer');
  const d = new Date(day * DAY_MS);
  return `${String(d.getUTCFullYear()).padStart(4, '0')}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
}

export function parseDayIndex(text: string): number {
  const m = DAY_RE.exec(typeof text === 'string' ? text : '');
  if (!m) throw new Error(`Invalid day format: ${text}`);
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12) throw new Error(`Invalid month in day: ${text}`);
  if (day < 1 || day > 31) throw new Error(`Invalid day in date: ${text}`);
  // setUTCFullYear keeps years below 100 as they are (Date.UTC would read 0099 as 1999)
  const d = new Date(0);
  d.setUTCFullYear(year, month - 1, day);
  const index = Math.floor(d.getTime() / DAY_MS);
  if (formatDayIndex(index) !== text) throw new Error(`Invalid calendar day: ${text}`);
  return index;
}

/** [check-in day, check-out day], the check-out never before the check-in. */
export function reservationDayRange(item: Pick<LayoutInput, 'checkIn' | 'checkOut'>): DayRange {
  const first = parseDayIndex(item.checkIn);
  return [first, Math.max(first, parseDayIndex(item.checkOut))];
}

export function isStatusShown(status: string | null | undefined, includeCancelled: boolean): boolean {
  if (status === 'cancelled') return includeCancelled;
  return true;
}

export function intersectDayRanges(a: DayRange, b: DayRange): DayRange | null {
  const first = Math.max(a[0], b[0]);
  const last = Math.min(a[1], b[1]);
  return first > last ? null : [first, last];
}

/** The parts of a range inside each week; `weekStarts` ascending. */
export function splitIntoWeekSegments(range: DayRange, weekStarts: readonly number[]): WeekSegment[] {
  const [first, last] = range;
  const out: WeekSegment[] = [];
  for (const w of weekStarts) {
    if (w + 6 < first) continue;
    if (w > last) break;
    const segStart = Math.max(first, w);
    const segEnd = Math.min(last, w + 6);
    if (segStart <= segEnd) out.push({ weekStart: w, segStart, segEnd });
  }
  return out;
}

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** First fit: the lowest lane whose last day lies strictly before `first`, else a new lane. */
function firstFit(lanes: number[], first: number, last: number): number {
  for (let i = 0; i < lanes.length; i++) {
    if ((lanes[i] as number) < first) {
      lanes[i] = Math.max(lanes[i] as number, last);
      return i;
    }
  }
  lanes.push(last);
  return lanes.length - 1;
}

export interface WeekLaneOptions {
  viewStartDay?: number;
  viewEndDayInclusive?: number;
  includeCancelled?: boolean;
}

/** Lanes of one apartment's stays in one view; among stays of one first day, the one ending first goes up. */
export function layoutWeekLanes<T extends LayoutInput>(
  items: readonly T[],
  options: WeekLaneOptions = {},
): WeekBar<T>[] {
  const { viewStartDay, viewEndDayInclusive, includeCancelled = false } = options;
  const clip = viewStartDay !== undefined && viewEndDayInclusive !== undefined;
  const placed: { item: T; first: number; last: number }[] = [];
  for (const item of items) {
    if (!isStatusShown(item.status, includeCancelled)) continue;
    let [first, last] = reservationDayRange(item);
    if (clip) {
      first = Math.max(first, viewStartDay);
      last = Math.min(last, viewEndDayInclusive);
      if (last < viewStartDay || first > viewEndDayInclusive) continue;
    }
    if (last < first) continue;
    placed.push({ item, first, last });
  }
  placed.sort((a, b) => a.first - b.first || a.last - b.last || byText(a.item.id, b.item.id));
  const lanes: number[] = [];
  return placed.map(({ item, first, last }) => ({
    ...item,
    laneIndex: firstFit(lanes, first, last),
    renderStartDay: first,
    renderEndDayInclusive: last,
  }));
}

type Unpacked<T extends LayoutInput> = Omit<MonthSegment<T>, 'laneIndex'> & { laneIndex?: number };

/** Lanes within one week; among segments of one first day, the longer goes up. */
export function packWeekSegments<T extends LayoutInput>(segments: readonly Unpacked<T>[]): MonthSegment<T>[] {
  const sorted = [...segments].sort(
    (a, b) =>
      a.segStartDay - b.segStartDay || b.segEndDayInclusive - a.segEndDayInclusive || byText(a.key, b.key),
  );
  const lanes: number[] = [];
  return sorted.map((s) => {
    // the lane's last day becomes the segment's: the sort puts no segment inside an earlier one's lane end
    let lane = lanes.findIndex((end) => end < s.segStartDay);
    if (lane < 0) lane = lanes.push(s.segEndDayInclusive) - 1;
    else lanes[lane] = s.segEndDayInclusive;
    return { ...s, laneIndex: lane };
  });
}

export interface MonthLayoutOptions {
  visibleRangeInclusive: DayRange;
  weekStarts: readonly number[];
  includeCancelled?: boolean;
}

/** The stays of every apartment cut at the Mondays and packed week by week. */
export function layoutMonthSegments<T extends LayoutInput>(
  items: readonly T[],
  options: MonthLayoutOptions,
): MonthSegment<T>[] {
  const { visibleRangeInclusive, includeCancelled = false } = options;
  const weekStarts = [...new Set(options.weekStarts)].sort((a, b) => a - b);
  const weeks = new Map<number, Unpacked<T>[]>();
  for (const item of items) {
    if (!isStatusShown(item.status, includeCancelled)) continue;
    const range = intersectDayRanges(reservationDayRange(item), visibleRangeInclusive);
    if (!range) continue;
    for (const seg of splitIntoWeekSegments(range, weekStarts)) {
      let week = weeks.get(seg.weekStart);
      if (!week) weeks.set(seg.weekStart, (week = []));
      week.push({
        key: `${item.id}::${seg.weekStart}`,
        reservation: item,
        weekStart: seg.weekStart,
        segStartDay: seg.segStart,
        segEndDayInclusive: seg.segEnd,
      });
    }
  }
  const out: MonthSegment<T>[] = [];
  for (const week of weeks.values()) out.push(...packWeekSegments(week));
  return out.sort(
    (a, b) =>
      a.weekStart - b.weekStart ||
      a.laneIndex - b.laneIndex ||
      a.segStartDay - b.segStartDay ||
      a.segEndDayInclusive - b.segEndDayInclusive ||
      byText(a.key, b.key),
  );
}

/** The local calendar day of a date. */
export function localDateString(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function localDayIndex(date: Date): number {
  return parseDayIndex(localDateString(date));
}

/** Local midnight of the Monday of the date's week (a Sunday closes the week before). */
export function mondayOf(date: Date): Date {
  const back = (date.getDay() + 6) % 7;
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - back);
}

/** Six weeks from the Monday on or before the 1st of the date's local month. */
export function buildMonthGrid(date: Date): MonthGrid {
  const year = date.getFullYear();
  const month = date.getMonth();
  const first = parseDayIndex(`${String(year).padStart(4, '0')}-${pad2(month + 1)}-01`);
  const weekday = (new Date(first * DAY_MS).getUTCDay() + 6) % 7;
  const startDay = first - weekday;
  const days: GridDay[] = [];
  for (let i = 0; i < 42; i++) {
    const dayIndex = startDay + i;
    const d = new Date(dayIndex * DAY_MS);
    days.push({
      dayIndex,
      dateStr: formatDayIndex(dayIndex),
      inMonth: d.getUTCFullYear() === year && d.getUTCMonth() === month,
    });
  }
  const weeks = Array.from({ length: 6 }, (_, w) => days.slice(w * 7, w * 7 + 7));
  return {
    year,
    month,
    weeks,
    days,
    weekStarts: weeks.map((w) => (w[0] as GridDay).dayIndex),
    startDay,
    endDayInclusive: startDay + 41,
    endDayExclusive: startDay + 42,
    rangeInclusive: [startDay, startDay + 41],
  };
}

/** Day → the stays covering it, check-in through check-out inclusive, in one pass over the stays. */
export function buildYearDayMap<T extends { check_in?: string | null; check_out?: string | null }>(
  rows: readonly T[],
  year: number,
): Map<string, T[]> {
  const first = parseDayIndex(`${String(year).padStart(4, '0')}-01-01`);
  const last = parseDayIndex(`${String(year).padStart(4, '0')}-12-31`);
  const byDay: T[][] = [];
  for (const row of rows) {
    if (!row.check_in || !row.check_out) continue;
    // texts compare as days here; an unreadable one covers nothing
    let from: number;
    let to: number;
    try {
      from = Math.max(first, parseDayIndex(row.check_in));
      to = Math.min(last, parseDayIndex(row.check_out));
    } catch {
      continue;
    }
    for (let d = from; d <= to; d++) (byDay[d - first] ??= []).push(row);
  }
  const map = new Map<string, T[]>();
  byDay.forEach((list, i) => {
    if (list) map.set(formatDayIndex(first + i), list);
  });
  return map;
}

/** Checks the month packing stacks two stays that share a day; only prints. */
export function runMonthlyLanesSelfTest(log: (msg: string) => void = (m) => console.error(m)): void {
  const week = parseDayIndex('2026-02-16');
  const segments = layoutMonthSegments(
    [
      { id: 'A', apartmentId: 'apt-1', checkIn: '2026-02-20', checkOut: '2026-02-22', status: 'CONFIRMED' },
      { id: 'B', apartmentId: 'apt-1', checkIn: '2026-02-22', checkOut: '2026-02-24', status: 'CONFIRMED' },
    ],
    { visibleRangeInclusive: [week, week + 6], weekStarts: [week] },
  );
  const a = segments.find((s) => s.key === `A::${week}`);
  const b = segments.find((s) => s.key === `B::${week}`);
  if (!a || !b) return log('[monthly lanes strict] expected both segments in same week');
  const day22 = parseDayIndex('2026-02-22');
  if (a.laneIndex === b.laneIndex)
    log('[monthly lanes strict] expected A and B to be stacked (different lanes)');
  if (a.segEndDayInclusive !== day22)
    log('[monthly lanes strict] expected A to include 22 as segEndDayInclusive');
  if (b.segStartDay !== day22) log('[monthly lanes strict] expected B to include 22 as segStartDay');
}

declare global {
  var __VN_RUN_MONTHLY_STRICT_LANES_TEST__: unknown;
}

if (globalThis.__VN_RUN_MONTHLY_STRICT_LANES_TEST__ === true) runMonthlyLanesSelfTest();
