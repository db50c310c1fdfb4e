import { afterEach, describe, expect, it } from 'vitest';
import {
  formatAmount,
  formatEuros,
  formatUserDate,
  formatUserDateTime,
  formatUserTime,
  setUserDateFormat,
} from './display-dates';

afterEach(() => setUserDateFormat(''));

// a quarter past three in the afternoon, on the machine's clock
const afternoon = new Date(2026, 11, 17, 15, 6, 9);

describe("the user's dates and times", () => {
  it.each([
    ['', '17/12/2026', '17/12/2026 15:06'],
    ['DD/MM/YYYY', '17/12/2026', '17/12/2026 15:06'],
    ['MM/DD/YYYY', '12/17/2026', '12/17/2026 15:06'],
    ['YYYY-MM-DD', '2026-12-17', '2026-12-17 15:06'],
  ])('format "%s": a day %s, a moment %s', (format, day, moment) => {
    setUserDateFormat(format);
    expect(formatUserDate('2026-12-17')).toBe(day);
    expect(formatUserDate(afternoon)).toBe(day);
    expect(formatUserDate(afternoon.getTime())).toBe(day);
    expect(formatUserDateTime(afternoon)).toBe(moment);
  });

  it('24-hour times; nothing for no date', () => {
    expect(formatUserTime(afternoon)).toBe('15:06');
    expect(formatUserTime(afternoon, { seconds: true })).toBe('15:06:09');
    expect(formatUserTime(new Date(2026, 0, 1, 0, 5))).toBe('00:05');
    for (const none of [null, undefined, '', 'no es fecha']) {
      expect(formatUserDate(none)).toBe('');
      expect(formatUserDateTime(none)).toBe('');
      expect(formatUserTime(none)).toBe('');
    }
  });

  it("a day's text is that calendar day in any zone", () => {
    // read as UTC midnight it would be the 16th west of Greenwich
    expect(formatUserDate('2026-12-17')).toBe('17/12/2026');
  });
});

describe('amounts the Spanish way', () => {
  it.each([
    [1710, '1.710,00 €'],
    [0, '0,00 €'],
    [-45.5, '-45,50 €'],
    [1234567.891, '1.234.567,89 €'],
    [999.999, '1.000,00 €'],
    [-0.001, '0,00 €'],
    [Number.NaN, '0,00 €'],
  ])('%s → %s', (n, text) => {
    expect(formatEuros(n).replace('\u00a0', ' ')).toBe(text);
  });

  it('another currency by its code', () => {
    expect(formatAmount(1250.5, 'USD').replace('\u00a0', ' ')).toBe('1.250,50 USD');
    expect(formatAmount(12, '').replace('\u00a0', ' ')).toBe('12,00 €');
  });
});
