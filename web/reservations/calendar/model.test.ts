import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  deriveRows,
  nextArrivals,
  readableRows,
  shiftMonth,
  textColorOn,
  visibleRows,
  type CalendarRow,
} from './model';

const row = (
  id: string,
  check_in: string,
  check_out: string,
  extra: Partial<CalendarRow> = {},
): CalendarRow => ({
  id,
  check_in,
  check_out,
  status: 'confirmed',
  guest_name: `Huésped ${id}`,
  total_price: 100,
  property_id: 'p1',
  ...extra,
});

afterEach(() => vi.restoreAllMocks());

describe('calendar rows', () => {
  it('leaves out rows the layouts cannot read and logs each once', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const rows = [
      row('ok', '2026-03-01', '2026-03-03'),
      row('bad-in', '2026-02-30', '2026-03-03'),
      row('bad-out', '2026-03-01', ''),
      row('null-in', null as unknown as string, '2026-03-03'),
    ];
    expect(readableRows(rows).map((r) => r.id)).toEqual(['ok']);
    expect(readableRows(rows).map((r) => r.id)).toEqual(['ok']);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '[Calendar] skipped booking bad-in: Invalid calendar day: 2026-02-30',
      '[Calendar] skipped booking bad-out: Invalid day format: ',
      '[Calendar] skipped booking null-in: Invalid day format: ',
    ]);
  });

  it('hides cancelled rows and blocks a real stay covers, whatever its apartment', () => {
    const rows = [
      row('real', '2026-03-10', '2026-03-14', { apartment_id: 'a1' }),
      row('covered', '2026-03-12', '2026-03-13', { apartment_id: 'a2', guest_name: '', total_price: 0 }),
      row('edge', '2026-03-14', '2026-03-16', { apartment_id: 'a2', event_kind: 'BLOCK' }),
      row('gone', '2026-03-10', '2026-03-14', { status: 'cancelled' }),
      row('other', '2026-03-10', '2026-03-14', { property_id: 'p2' }),
    ];
    const derived = deriveRows(rows);
    expect(derived.covered.map((r) => r.id)).toEqual(['covered']);
    const ids = (list: CalendarRow[]) => list.map((r) => r.id);
    expect(ids(visibleRows(derived, false, 'all'))).toEqual(['real', 'other', 'edge']);
    expect(ids(visibleRows(derived, true, 'all'))).toEqual(['real', 'other', 'edge', 'covered']);
    expect(ids(visibleRows(derived, true, 'p1'))).toEqual(['real', 'edge', 'covered']);
  });

  it('lists five arrivals from today on, by check-in', () => {
    const real = [
      '2026-03-25',
      '2026-03-19',
      '2026-03-20',
      '2026-03-22',
      '2026-03-21',
      '2026-03-24',
      '2026-03-23',
    ].map((d, i) => row(`r${i}`, d, '2026-04-01'));
    expect(nextArrivals(real, '2026-03-20').map((r) => r.check_in)).toEqual([
      '2026-03-20',
      '2026-03-21',
      '2026-03-22',
      '2026-03-23',
      '2026-03-24',
    ]);
  });

  it.each([
    [new Date(2026, 0, 31), 1, '2026-02-28'],
    [new Date(2026, 1, 28), 1, '2026-03-28'],
    [new Date(2026, 2, 31), -1, '2026-02-28'],
    [new Date(2024, 1, 29), 12, '2025-02-28'],
    [new Date(2026, 11, 15), 1, '2027-01-15'],
  ])('shiftMonth(%s, %i) is %s', (from, delta, expected) => {
    const d = shiftMonth(from, delta);
    const text = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    expect(text).toBe(expected);
  });
});

describe('textColorOn', () => {
  it.each([
    ['#000000', '#ffffff'],
    ['#000', '#ffffff'],
    ['#64748b', '#ffffff'],
    ['#4f46e5', '#ffffff'],
    ['#10b981', '#000000'],
    ['#f59e0b', '#000000'],
    ['#94a3b8', '#000000'],
    ['#FFF', '#000000'],
    ['rebeccapurple', '#000000'],
  ])('on %s the text is %s', (color, text) => {
    expect(textColorOn(color)).toBe(text);
  });
});
