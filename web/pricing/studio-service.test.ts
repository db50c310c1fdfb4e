import { afterEach, describe, expect, it, vi } from 'vitest';
import { openStore } from '../store/test-helpers';
import type { SQLiteStore } from '../store';
import { PricingStudioStore } from './studio-service';
import './studio-store';

const APT = 'apt1';
const ZONES = ['Europe/Madrid', 'Pacific/Auckland'] as const;
const originalTz = process.env.TZ;

/** Runs `fn` with the process in `zone` (Node re-reads TZ when it is assigned). */
async function inZone(zone: string, fn: () => Promise<void>): Promise<void> {
  process.env.TZ = zone;
  try {
    await fn();
  } finally {
    if (originalTz === undefined) delete process.env.TZ;
    else process.env.TZ = originalTz;
  }
}

/** Fixes the clock at a local wall time of the current zone. */
function clockAt(y: number, m: number, d: number, h = 12, min = 0): void {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(y, m - 1, d, h, min));
}

afterEach(() => {
  vi.useRealTimers();
});

async function studio(
  defaults?: Record<string, unknown>,
): Promise<{ store: SQLiteStore; svc: PricingStudioStore }> {
  const store = await openStore();
  if (defaults) {
    const cols = Object.keys(defaults);
    await store.executeWithParams(
      `INSERT INTO apartment_pricing_defaults (apartment_id, ${cols.join(', ')}) VALUES (?, ${cols.map(() => '?').join(', ')})`,
      [APT, ...Object.values(defaults)],
    );
  }
  return { store, svc: new PricingStudioStore(store) };
}

async function addRate(store: SQLiteStore, date: string, values: Record<string, unknown>): Promise<void> {
  const cols = Object.keys(values);
  await store.executeWithParams(
    `INSERT INTO apartment_nightly_rates (apartment_id, date, ${cols.join(', ')}) VALUES (?, ?, ${cols.map(() => '?').join(', ')})`,
    [APT, date, ...Object.values(values)],
  );
}

const storedDates = async (store: SQLiteStore) =>
  (await store.query('SELECT date FROM apartment_nightly_rates ORDER BY date')).map((r) => r.date);

describe('pricing defaults', () => {
  it.each([
    ['base 0', { base_price: 0 }, null],
    ['base "x"', { base_price: 'x' }, null],
    ['no base', { currency: 'EUR' }, null],
    [
      'min nights 0, unknown mode and type, bad surcharge, empty currency',
      {
        base_price: 80,
        default_min_nights: 0,
        short_stay_mode: 'SOMETIMES',
        surcharge_type: 'X',
        surcharge_value: 'y',
        currency: '',
      },
      {
        basePrice: 80,
        defaultMinNights: 1,
        shortStayMode: 'ALLOWED',
        surchargeType: 'PERCENT',
        surchargeValue: 0,
        currency: 'EUR',
      },
    ],
    [
      'min nights 2.7, numeric text base',
      {
        base_price: '95.5',
        default_min_nights: 2.7,
        short_stay_mode: 'WITH_SURCHARGE',
        surcharge_type: 'FIXED',
        surcharge_value: 12,
      },
      {
        basePrice: 95.5,
        defaultMinNights: 2,
        shortStayMode: 'WITH_SURCHARGE',
        surchargeType: 'FIXED',
        surchargeValue: 12,
      },
    ],
  ])('%s', async (_label, row, expected) => {
    const { svc } = await studio(row);
    const got = await svc.getPricingDefaults(APT);
    if (expected === null) expect(got).toBeNull();
    else expect(got).toMatchObject({ apartmentId: APT, ...expected });
  });

  it('without usable defaults: no stay rules, and the rates as stored', async () => {
    const { store, svc } = await studio({ base_price: 0 });
    await addRate(store, '2026-05-01', { price: null, min_nights: 4 });
    expect(await svc.computeStayRules(APT, '2026-05-01', '2026-05-03')).toEqual([]);
    expect(await svc.getNightlyRates(APT, '2026-05-01', '2026-05-02')).toEqual([
      expect.objectContaining({ date: '2026-05-01', price: null, minNights: 4, shortStayMode: null }),
    ]);
  });

  it('saving: surcharge kept only with surcharge mode; minimum 0 saved as 1', async () => {
    const { store, svc } = await studio();
    await svc.upsertPricingDefaults(APT, {
      basePrice: 70,
      defaultMinNights: 0,
      shortStayMode: 'ALLOWED',
      surchargeValue: 15,
    });
    expect(await store.getPricingDefaults(APT)).toMatchObject({
      basePrice: 70,
      defaultMinNights: 1,
      surchargeValue: 0,
      currency: 'EUR',
    });
    await svc.upsertPricingDefaults(APT, {
      basePrice: 70,
      shortStayMode: 'WITH_SURCHARGE',
      surchargeValue: 15,
    });
    expect(await store.getPricingDefaults(APT)).toMatchObject({
      shortStayMode: 'WITH_SURCHARGE',
      surchargeValue: 15,
    });
  });
});

describe('stay rules', () => {
  it.each([
    [
      'override of 1 night under a minimum of 3',
      { default_min_nights: 3 },
      { min_nights: 1 },
      { minNights: 3 },
    ],
    [
      'override of 5 nights over a minimum of 3',
      { default_min_nights: 3 },
      { min_nights: 5 },
      { minNights: 5 },
    ],
    ['override price 0', {}, { price: 0 }, { price: 100 }],
    ['override price null', {}, { price: null, min_nights: 2 }, { price: 100, minNights: 2 }],
    ['override price 120', {}, { price: 120 }, { price: 120 }],
    [
      'surcharge default, allowed override',
      { short_stay_mode: 'WITH_SURCHARGE' },
      { short_stay_mode: 'ALLOWED' },
      { shortStayMode: 'WITH_SURCHARGE' },
    ],
    [
      'allowed default, refused override',
      { short_stay_mode: 'ALLOWED' },
      { short_stay_mode: 'NOT_ALLOWED' },
      { shortStayMode: 'NOT_ALLOWED' },
    ],
    [
      'surcharge values from the override',
      { surcharge_type: 'PERCENT', surcharge_value: 5 },
      { surcharge_type: 'FIXED', surcharge_value: 9 },
      { surchargeType: 'FIXED', surchargeValue: 9 },
    ],
  ])('%s', async (_label, defaults, rate, expected) => {
    const { store, svc } = await studio({ base_price: 100, ...defaults });
    await addRate(store, '2026-06-10', rate);
    const [withRate, without] = await svc.computeStayRules(APT, '2026-06-10', '2026-06-12');
    expect(withRate).toMatchObject({ date: '2026-06-10', isOverride: true, ...expected });
    expect(without).toMatchObject({ date: '2026-06-11', isOverride: false, price: 100 });
  });

  it('resolvePolicy: refused beats surcharge beats allowed, either way round', () => {
    const svc = new PricingStudioStore();
    expect([
      svc.resolvePolicy('ALLOWED', 'NOT_ALLOWED'),
      svc.resolvePolicy('NOT_ALLOWED', 'WITH_SURCHARGE'),
      svc.resolvePolicy('WITH_SURCHARGE', 'ALLOWED'),
      svc.resolvePolicy('ALLOWED', 'ALLOWED'),
    ]).toEqual(['NOT_ALLOWED', 'NOT_ALLOWED', 'WITH_SURCHARGE', 'ALLOWED']);
  });

  const days = (month: string, n: number) =>
    Array.from({ length: n }, (_, i) => `2026-${month}-${String(i + 1).padStart(2, '0')}`);

  // Madrid changes its clocks on 2026-03-29 and 2026-10-25, Auckland on 2026-04-05 and 2026-09-27.
  it.each([
    ['Europe/Madrid', -60],
    ['Pacific/Auckland', -780],
  ])(
    'March, April, September and October 2026 give one rule per day, in order, in %s',
    async (zone, offset) => {
      await inZone(zone, async () => {
        expect(new Date(2026, 2, 1, 12).getTimezoneOffset()).toBe(offset);
        const { store, svc } = await studio({ base_price: 50 });
        await addRate(store, '2026-03-29', { price: 75 });
        const march = await svc.computeStayRules(APT, '2026-03-01', '2026-04-01');
        expect(march.map((r) => r.date)).toEqual(days('03', 31));
        expect(march.find((r) => r.date === '2026-03-29')?.price).toBe(75);
        expect((await svc.computeStayRules(APT, '2026-04-01', '2026-05-01')).map((r) => r.date)).toEqual(
          days('04', 30),
        );
        for (const [month, n] of [
          ['09', 30],
          ['10', 31],
        ] as const) {
          const rules = await svc.computeStayRules(
            APT,
            `2026-${month}-01`,
            month === '09' ? '2026-10-01' : '2026-11-01',
          );
          expect(rules.map((r) => r.date)).toEqual(days(month, n));
        }
        expect(await svc.computeStayRules(APT, '2026-04-01', '2026-04-01')).toEqual([]);
      });
    },
  );

  it('reads the overrides of the range once', async () => {
    const { store, svc } = await studio({ base_price: 50 });
    const spy = vi.spyOn(store, 'getNightlyRates');
    await svc.computeStayRules(APT, '2026-01-01', '2027-01-01');
    expect(spy).toHaveBeenCalledTimes(1);
  });
});

describe('writing overrides', () => {
  it.each(ZONES)('yesterday, today, tomorrow: two written, one skipped (%s)', async (zone) => {
    await inZone(zone, async () => {
      // 00:30 local: in Auckland the UTC date is still the day before
      clockAt(2026, 3, 29, 0, 30);
      const { store, svc } = await studio({ base_price: 50 });
      expect(svc.getTodayStr()).toBe('2026-03-29');
      const result = await svc.upsertNightlyRatesBulk(APT, [
        { date: '2026-03-28', price: 60 },
        { date: '2026-03-29', price: 61 },
        { date: '2026-03-30', price: 62 },
      ]);
      expect(result).toEqual({ skippedCount: 1 });
      expect(await storedDates(store)).toEqual(['2026-03-29', '2026-03-30']);
    });
  });

  it('rates without a date count as skipped', async () => {
    clockAt(2026, 5, 1);
    const { store, svc } = await studio();
    expect(await svc.upsertNightlyRatesBulk(APT, [{ price: 1 }, { date: null, price: 2 }])).toEqual({
      skippedCount: 2,
    });
    expect(await storedDates(store)).toEqual([]);
  });

  it('a price-only rate keeps the stored minimum stay and mode', async () => {
    clockAt(2026, 5, 1);
    const { store, svc } = await studio({ base_price: 50 });
    await addRate(store, '2026-05-10', { price: 70, min_nights: 4, short_stay_mode: 'NOT_ALLOWED' });
    await svc.upsertNightlyRatesBulk(APT, [{ date: '2026-05-10', price: 90 }]);
    expect(await store.getNightlyRates(APT, '2026-05-10', '2026-05-11')).toEqual([
      expect.objectContaining({ price: 90, minNights: 4, shortStayMode: 'NOT_ALLOWED' }),
    ]);
  });

  it('a bulk whose sixth value is refused leaves none of the ten; a write issued meanwhile is stored', async () => {
    clockAt(2026, 5, 1);
    const { store, svc } = await studio({ base_price: 50 });
    const rates = Array.from({ length: 10 }, (_, i) => ({
      date: `2026-05-${String(i + 10).padStart(2, '0')}`,
      price: i === 5 ? ({ amount: 5 } as unknown as number) : 80 + i,
    }));
    const bulk = svc.upsertNightlyRatesBulk(APT, rates);
    const other = store.saveProperty({ id: 'p-meanwhile', name: 'Meanwhile' });
    await expect(bulk).rejects.toThrow(/Unsupported SQL parameter/);
    await other;
    expect(await storedDates(store)).toEqual([]);
    expect((await store.getProperties()).map((p) => p.id)).toContain('p-meanwhile');
  });

  it('deleting from a week ago to next week removes only today up to the day before next week', async () => {
    clockAt(2026, 5, 15);
    const { store, svc } = await studio({ base_price: 50 });
    for (const date of ['2026-05-08', '2026-05-14', '2026-05-15', '2026-05-21', '2026-05-22', '2026-05-23'])
      await addRate(store, date, { price: 1 });
    await svc.deleteNightlyRatesRange(APT, '2026-05-08', '2026-05-22');
    expect(await storedDates(store)).toEqual(['2026-05-08', '2026-05-14', '2026-05-22', '2026-05-23']);
    // a range wholly in the past deletes nothing
    await svc.deleteNightlyRatesRange(APT, '2026-05-01', '2026-05-10');
    expect(await storedDates(store)).toHaveLength(4);
  });

  it('the merged rates fill what an override leaves out', async () => {
    const { store, svc } = await studio({
      base_price: 50,
      default_min_nights: 2,
      short_stay_mode: 'WITH_SURCHARGE',
    });
    await addRate(store, '2026-07-01', { price: null, min_nights: 2.9 });
    expect(await svc.getNightlyRates(APT, '2026-07-01', '2026-07-02')).toEqual([
      {
        apartmentId: APT,
        date: '2026-07-01',
        price: 50,
        minNights: 2,
        shortStayMode: 'WITH_SURCHARGE',
        surchargeType: 'PERCENT',
        surchargeValue: 0,
      },
    ]);
  });
});
