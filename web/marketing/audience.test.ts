import { afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import {
  countBirthdaysToday,
  generateCouponCode,
  guestsInSegment,
  provincesOf,
  segmentHeading,
  upcomingBirthdays,
} from './audience';
import type { TravelerMarketingData } from './store';

// Local calendar dates in a zone with summer time.
process.env.TZ = 'Europe/Madrid';

const guest = (id: string, fields: Partial<TravelerMarketingData> = {}): TravelerMarketingData => ({
  id,
  nombre: id,
  apellidos: 'X',
  needs_document: false,
  total_stays: 0,
  last_checkout: null,
  total_spent: 0,
  ...fields,
});

beforeAll(() => {
  // the zone took: winter and summer offsets differ
  expect(new Date(2026, 0, 1).getTimezoneOffset()).toBe(-60);
  expect(new Date(2026, 6, 1).getTimezoneOffset()).toBe(-120);
});
afterEach(() => vi.useRealTimers());

const at = (iso: string) => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(iso));
};

describe('coming birthdays', () => {
  test.each([
    // clock (Madrid), birth date, days remaining, turning age, next birthday
    ['2026-03-20T10:00:00+01:00', '1990-03-20', 0, 36, '2026-03-20'],
    ['2026-03-20T23:59:00+01:00', '1985-03-21', 1, 41, '2026-03-21'],
    ['2026-03-20T10:00:00+01:00', '1980-03-19', 364, 47, '2027-03-19'],
    ['2027-03-20T10:00:00+01:00', '1980-03-19', 365, 48, '2028-03-19'],
    ['2026-02-20T10:00:00+01:00', '2000-02-29', 9, 26, '2026-03-01'],
    ['2026-03-01T10:00:00+01:00', '2000-02-29', 0, 26, '2026-03-01'],
    ['2028-02-20T10:00:00+01:00', '2000-02-29', 9, 28, '2028-02-29'],
    // the week summer time begins (29 March) and the week it ends (25 October), just after midnight
    ['2026-03-27T00:30:00+01:00', '1990-04-02', 6, 36, '2026-04-02'],
    ['2026-03-29T23:30:00+02:00', '1990-03-28', 364, 37, '2027-03-28'],
    ['2026-10-22T00:30:00+02:00', '1990-10-28', 6, 36, '2026-10-28'],
    ['2026-10-25T23:30:00+01:00', '1990-10-24', 364, 37, '2027-10-24'],
  ])('at %s born %s: %i days, turning %i on %s', (clock, birth, days, age, next) => {
    at(clock);
    const [entry] = upcomingBirthdays([guest('g', { fecha_nacimiento: birth })]);
    expect(entry.daysRemaining).toBe(days);
    expect(entry.turningAge).toBe(age);
    const d = entry.nextBirthday;
    expect([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours()]).toEqual([
      ...next.split('-').map(Number),
      0,
    ]);
    expect(countBirthdaysToday([guest('g', { fecha_nacimiento: birth })])).toBe(days === 0 ? 1 : 0);
  });

  test('short or invalid dates are left out; order is by days, ties keep the list order', () => {
    at('2026-03-20T10:00:00+01:00');
    const guests = [
      ...['1990', '03-20', '1990-13-01', '1990-02-30', '2001-02-29', 'abcdefgh', ''].map((b, i) =>
        guest(`bad${i}`, { fecha_nacimiento: b }),
      ),
      guest('none'),
      guest('later', { fecha_nacimiento: '1990-04-01' }),
      guest('first', { fecha_nacimiento: '1991-03-21' }),
      guest('second', { fecha_nacimiento: '1970-03-21T00:00:00' }),
      guest('today', { fecha_nacimiento: '2000-03-20' }),
    ];
    expect(upcomingBirthdays(guests).map((g) => g.id)).toEqual(['today', 'first', 'second', 'later']);
    expect(countBirthdaysToday(guests)).toBe(1);
  });
});

describe('segments', () => {
  const guests = [
    guest('es', { nacionalidad: 'ES', provincia: 'Madrid' }),
    guest('esp', { nacionalidad: 'ESP', provincia: 'Ávila' }),
    guest('fr', { nacionalidad: 'FR' }),
    guest('nobody', { provincia: 'Barcelona' }),
    guest('low', { nacionalidad: 'ES', provincia: 'álava' }),
  ];
  test.each([
    ['ALL', '', ['es', 'esp', 'fr', 'nobody', 'low'], 'Todos los Huéspedes'],
    ['NATIONAL', '', ['es', 'low'], 'Público Nacional (España)'],
    ['INTERNATIONAL', '', ['esp', 'fr'], 'Público Internacional'],
    ['PROVINCE', '', [], 'Huéspedes de una Provincia'],
    ['PROVINCE', 'Barcelona', ['nobody'], 'Huéspedes de Barcelona'],
  ] as const)('%s %s', (segment, province, ids, heading) => {
    expect(guestsInSegment(guests, segment, province).map((g) => g.id)).toEqual(ids);
    expect(segmentHeading(segment, province)).toBe(heading);
  });

  test('provinces are distinct and in character-code order', () => {
    expect(
      provincesOf([...guests, guest('again', { provincia: 'Madrid' }), guest('e', { provincia: '' })]),
    ).toEqual(['Barcelona', 'Madrid', 'Ávila', 'álava']);
  });
});

describe('coupon codes', () => {
  test('are PROMO- and five of 0-9A-Z, from the crypto source alone', () => {
    const random = vi.spyOn(Math, 'random');
    const codes = Array.from({ length: 2000 }, () => generateCouponCode());
    expect(random).not.toHaveBeenCalled();
    for (const code of codes) expect(code).toMatch(/^PROMO-[0-9A-Z]{5}$/);
    // every character turns up
    expect(new Set(codes.join('').slice(6))).toContain('Z');
    random.mockRestore();
  });

  test('bytes past the last whole run of 36 are drawn again', () => {
    const draws = [
      [255, 0, 253, 35, 252],
      [36, 71, 254, 72, 1],
    ];
    const fill = vi.fn((bytes: Uint8Array) => {
      bytes.fill(255);
      bytes.set(draws.shift() ?? []);
      return bytes;
    });
    expect(generateCouponCode(fill)).toBe('PROMO-0Z0Z0');
    expect(fill).toHaveBeenCalledTimes(2);
  });
});
