import { describe, expect, it } from 'vitest';
import { stableColorById } from './index';
import {
  applyDates,
  clearSpan,
  leadingBlanks,
  loadWindow,
  monthDates,
  monthTitle,
  ratesFor,
  selectDay,
  shiftMonth,
  type DayRange,
  type RangeForm,
  type WeeklyPattern,
} from './studio-calendar';
import { widgetAddress, widgetEmbedCode, widgetOrigin } from './widget';

const none: DayRange = { start: null, end: null };
const emptyPattern: WeeklyPattern = { 1: null, 2: null, 3: null, 4: null, 5: null, 6: null, 7: null };
const form = (price: number | null, minNights: number | null = null): RangeForm => ({
  price,
  minNights,
  shortStayMode: 'ALLOWED',
  surchargeType: 'PERCENT',
  surchargeValue: 0,
});

describe('stableColorById', () => {
  // The UUIDs' colours were worked out once, by hand, with the running hash kept exact; the
  // hash wrapped at every step would give #10B981 and #F59E0B.
  it.each([
    ['a', '#F97316'],
    ['prop_default', '#6366F1'],
    ['', '#4F46E5'],
    [null, '#4F46E5'],
    ['3f2b8c1e-9d4a-4e7b-a1c2-5d6e7f809a1b', '#EF4444'],
    ['c0ffee00-1234-4abc-8def-0123456789ab', '#8B5CF6'],
  ])('%s → %s', (id, color) => {
    expect(stableColorById(id)).toBe(color);
  });
});

describe('month grid', () => {
  it.each([
    ['2026-02-10', 6, 28], // starts on a Sunday
    ['2026-06-30', 0, 30], // starts on a Monday
    ['2026-01-01', 3, 31], // Thursday
    ['2028-02-01', 1, 29], // leap year, Tuesday
  ])('%s: %i blanks, %i days', (date, blanks, days) => {
    expect(leadingBlanks(date)).toBe(blanks);
    const dates = monthDates(date);
    expect(dates).toHaveLength(days);
    expect(dates[0]!.slice(8)).toBe('01');
  });

  it('titles, month steps and the loaded window', () => {
    expect(monthTitle('2026-01-15')).toBe('ENERO DE 2026');
    expect(monthTitle('2026-09-01')).toBe('SEPTIEMBRE DE 2026');
    expect([shiftMonth('2026-01-31', -1), shiftMonth('2026-12-05', 1), shiftMonth('2026-03-29', 0)]).toEqual([
      '2025-12-01',
      '2027-01-01',
      '2026-03-01',
    ]);
    expect(loadWindow('2026-03-20')).toEqual({ from: '2026-02-21', to: '2026-04-14' });
  });
});

describe('range selection', () => {
  const click = (...days: string[]) => days.reduce(selectDay, none);
  it.each([
    [['2026-05-10', '2026-05-05'], { start: '2026-05-05', end: '2026-05-10' }],
    [['2026-05-05', '2026-05-10'], { start: '2026-05-05', end: '2026-05-10' }],
    [['2026-05-05', '2026-05-10', '2026-05-12'], { start: '2026-05-12', end: null }],
    [['2026-05-05', '2026-05-05'], { start: '2026-05-05', end: '2026-05-05' }],
    [['2026-05-05'], { start: '2026-05-05', end: null }],
  ])('clicks %j give %j', (days, range) => {
    expect(click(...days)).toEqual(range);
  });
});

describe('apply and clear', () => {
  it('walks both ends included, from today on, across the change of clocks', () => {
    expect(applyDates({ start: '2026-03-27', end: '2026-03-31' }, '2026-03-28')).toEqual([
      '2026-03-28',
      '2026-03-29',
      '2026-03-30',
      '2026-03-31',
    ]);
    expect(applyDates({ start: '2026-03-01', end: '2026-03-05' }, '2026-03-06')).toEqual([]);
    expect(applyDates({ start: '2026-03-01', end: null }, '2026-01-01')).toEqual([]);
  });

  it('range mode takes the form price, else the weekday pattern; pattern mode the pattern only', () => {
    // 2026-05-09 is a Saturday, 2026-05-11 a Monday
    const dates = ['2026-05-09', '2026-05-10', '2026-05-11'];
    const pattern = { ...emptyPattern, 6: 120, 1: 90 };
    const prices = (mode: 'range' | 'pattern', f: RangeForm) =>
      ratesFor(dates, mode, f, pattern).map((r) => r.price);
    expect(prices('range', form(null))).toEqual([120, null, 90]);
    expect(prices('range', form(70))).toEqual([70, 70, 70]);
    expect(prices('pattern', form(70))).toEqual([120, null, 90]);
    expect(ratesFor(['2026-05-10'], 'pattern', form(null, 3), pattern)).toEqual([
      {
        date: '2026-05-10',
        price: null,
        minNights: 3,
        shortStayMode: 'ALLOWED',
        surchargeType: 'PERCENT',
        surchargeValue: 0,
      },
    ]);
  });

  it.each([
    [{ start: '2026-05-10', end: '2026-05-10' }, '2026-05-01', { from: '2026-05-10', to: '2026-05-11' }],
    [{ start: '2026-05-01', end: '2026-05-20' }, '2026-05-15', { from: '2026-05-15', to: '2026-05-21' }],
    [{ start: '2026-05-01', end: '2026-05-14' }, '2026-05-15', null],
    [{ start: '2026-05-31', end: '2026-06-01' }, '2026-05-01', { from: '2026-05-31', to: '2026-06-02' }],
  ])('clear of %j on %s deletes %j', (range, today, span) => {
    expect(clearSpan(range, today)).toEqual(span);
  });
});

describe('booking widget', () => {
  const id = '3f2b8c1e-9d4a-4e7b-a1c2-5d6e7f809a1b';
  it('address and embed code', () => {
    const origin = 'https://widget.example.test';
    expect(widgetAddress(id, '#4F46E5', true, origin)).toBe(
      `https://widget.example.test/widget/${id}?color=4F46E5&showTitle=true`,
    );
    const address = widgetAddress(id, '#DC2626', false, origin);
    expect(address).toBe(`https://widget.example.test/widget/${id}?color=DC2626&showTitle=false`);
    expect(widgetEmbedCode(address)).toBe(
      `<iframe src="${address}" width="100%" height="700" frameborder="0" style="border-radius: 12px; box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);"></iframe>`,
    );
  });

  it('an imported id or a foreign colour never reaches the markup as it is', () => {
    const code = widgetEmbedCode(
      widgetAddress('x"><script>alert(1)</script>', '"><b>', true, 'https://w.test'),
    );
    expect(code).not.toMatch(/<script|<b>/);
    expect(code).toContain('/widget/x%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E?color=4F46E5&');
    expect((code.match(/"/g) ?? []).length).toBe(10);
  });

  it.each([
    [undefined, 'https://widget.varnelo.app'],
    ['', 'https://widget.varnelo.app'],
    ['http://plain.test', 'https://widget.varnelo.app'],
    ['javascript:alert(1)', 'https://widget.varnelo.app'],
    ['https://reservas.example.test/ignored/path', 'https://reservas.example.test'],
  ])('widget origin of the setting %s is %s', (setting, origin) => {
    expect(widgetOrigin(setting)).toBe(origin);
  });
});
