import { afterEach, describe, expect, it, vi } from 'vitest';
import { openStore } from '../store/test-helpers';
import { PublicCalendarExporter } from './public-calendar';

describe('public calendar export', () => {
  it('names the property, and refuses an unknown one in Spanish', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'Casa Azul' });
    const exporter = new PublicCalendarExporter(() => store);
    const doc = await exporter.export('p1');
    expect(Object.keys(doc).slice(0, 3)).toEqual(['schema', 'generatedAt', 'property']);
    expect(doc).toMatchObject({
      schema: 'varnelo.public_calendar.v1',
      property: { propertyId: 'p1', name: 'Casa Azul', timezone: 'Europe/Madrid', currency: 'EUR' },
    });
    expect(doc.generatedAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    await expect(exporter.export('nope')).rejects.toThrow('Propiedad no encontrada');
  });
});

describe('public calendar contents', () => {
  process.env.TZ = 'Europe/Madrid';
  afterEach(() => vi.useRealTimers());

  it('blocks the taken days inside the range and carries prices, rules and plans', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-10T12:00:00Z'));
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'Casa Azul' });
    await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Uno' });
    await store.saveApartment({ id: 'a2', property_id: 'p1', name: 'Dos' });
    await store.savePricingDefaults('a1', { basePrice: 80, defaultMinNights: 2, currency: 'EUR' });
    await store.upsertNightlyRatesBulk('a1', [{ date: '2026-05-11', price: 120, minNights: 3 }]);
    await store.saveCancellationPolicy({
      id: 'cp1',
      property_id: 'p1',
      name: 'Flexible',
      type: 'FLEXIBLE',
      rules_json: '[{"days":1}]',
    });
    const plan = { cancellation_policy_id: 'cp1', price_modifier_type: 'PERCENT', price_modifier_value: -10 };
    await store.saveRatePlan({ ...plan, id: 'rp1', apartment_id: 'a1', name: 'Estándar', is_active: true });
    await store.saveRatePlan({ ...plan, id: 'rp2', apartment_id: 'a1', name: 'Antigua', is_active: false });
    await store.saveRatePlan({ ...plan, id: 'rp3', apartment_id: 'a2', name: 'Sin precio', is_active: true });
    const b = (id: string, apt: string, inD: string, out: string, status = 'confirmed') =>
      store.saveBooking({
        id,
        property_id: 'p1',
        apartment_id: apt,
        check_in: inD,
        check_out: out,
        status,
        guest_name: 'G',
      });
    await b('past-to-tomorrow', 'a1', '2026-05-08', '2026-05-11');
    await b('ends-today', 'a1', '2026-05-05', '2026-05-10');
    await b('overlap-1', 'a1', '2026-06-01', '2026-06-04');
    await b('overlap-2', 'a1', '2026-06-02', '2026-06-05');
    await b('cancelled', 'a1', '2026-07-01', '2026-07-03', 'cancelled');
    await b('far', 'a2', '2027-05-09', '2027-05-14');

    const doc = await new PublicCalendarExporter(() => store).export('p1');
    expect(Object.keys(doc)).toEqual([
      'schema',
      'generatedAt',
      'property',
      'version',
      'units',
      'range',
      'availability',
      'pricing',
      'restrictions',
      'ratePlans',
      'cancellationPolicies',
    ]);
    expect(doc.range).toEqual({ from: '2026-05-10', to: '2027-05-10' });
    expect(doc.units).toEqual([
      { id: 'a1', name: 'Uno' },
      { id: 'a2', name: 'Dos' },
    ]);
    expect(doc.availability.a1!.blocked).toEqual([
      '2026-05-10',
      '2026-06-01',
      '2026-06-02',
      '2026-06-03',
      '2026-06-04',
    ]);
    expect(doc.availability.a2!.blocked).toEqual(['2027-05-09']);
    expect(doc.pricing.a1!.mode).toBe('PER_DAY');
    expect(doc.pricing.a1!.days['2026-05-11']).toEqual({ price: 120, currency: 'EUR' });
    expect(doc.pricing.a1!.days['2026-05-12']).toEqual({ price: 80, currency: 'EUR' });
    expect(Object.keys(doc.pricing.a1!.days)).toHaveLength(365);
    expect(doc.restrictions.a1!.days['2026-05-11']).toEqual({ minStay: 3 });
    expect(doc.pricing.a2).toEqual({ mode: 'PER_DAY', days: {} });
    expect(doc.restrictions.a2).toEqual({ days: {} });
    expect(Object.keys(doc.version.pricingRuleSetRevisions)).toEqual(['a1']);
    expect(doc.ratePlans.a1).toEqual([
      {
        ratePlanId: 'rp1',
        name: 'Estándar',
        cancellationPolicyId: 'cp1',
        price_modifier_type: 'PERCENT',
        price_modifier_value: -10,
        fromPrice: 80,
      },
    ]);
    expect(doc.ratePlans.a2!.map((p) => [p.ratePlanId, p.fromPrice])).toEqual([['rp3', 0]]);
    expect(doc.cancellationPolicies).toEqual({
      cp1: { name: 'Flexible', type: 'FLEXIBLE', rules: [{ days: 1 }] },
    });
  });
});
