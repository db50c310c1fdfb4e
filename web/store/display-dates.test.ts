import { describe, expect, it } from 'vitest';
import { formatLocaleDate, formatLocaleDateTime, formatLocaleTime } from './display-dates';

// 21:12 on 16 December 2026 where the test runs; the machine's own language plays no part.
const AT = new Date(2026, 11, 16, 21, 12, 5);

describe('dates on screen', () => {
  it('are written day first with a 24-hour clock, whatever the default locale', () => {
    expect([
      formatLocaleDate(AT),
      formatLocaleDateTime(AT, {
        day: '2-digit',
        month: '2-digit',
        year: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
      }),
      formatLocaleTime(AT),
    ]).toEqual(['16/12/2026', '16/12/26, 21:12', '21:12:05']);
  });

  it('give nothing for no valid date', () => {
    expect([formatLocaleDate('not a date'), formatLocaleDateTime(Number.NaN), formatLocaleTime('')]).toEqual([
      '',
      '',
      '',
    ]);
  });
});
