import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';

async function withUnit() {
  const store = await openStore();
  await store.saveProperty({ id: 'p1', name: 'Casa' });
  await store.saveApartment({ id: 'u1', property_id: 'p1' });
  await store.saveApartment({ id: 'u2', property_id: 'p1' });
  return store;
}

type Store = Awaited<ReturnType<typeof withUnit>>;

const saveFlexPolicy = (store: Store) =>
  store.saveCancellationPolicy({
    id: 'c1',
    property_id: 'p1',
    name: 'Flex',
    type: 'FLEXIBLE',
    rules_json: '[]',
  });

/** The apartment's plan 'rp' under the flexible policy. */
const saveBasePlan = (store: Store, modifier: string) =>
  store.saveRatePlan({
    id: 'rp',
    apartment_id: 'u1',
    cancellation_policy_id: 'c1',
    name: 'Base',
    price_modifier_type: modifier,
  });

const statuses = async (store: Store) =>
  Object.fromEntries(
    (await store.query('SELECT id, status FROM pricing_rule_sets')).map((r) => [r.id, r.status]),
  );

describe('rule sets and rules', () => {
  it('activating a version archives the active one of the same unit and rate plan only', async () => {
    const store = await withUnit();
    await store.savePricingRuleSet({ id: 'v2', unitId: 'u1', status: 'active', version: 2 });
    await store.savePricingRuleSet({
      id: 'plan',
      unitId: 'u1',
      ratePlanId: 'rp',
      status: 'active',
      version: 1,
    });
    await store.savePricingRuleSet({
      id: 'empty',
      unitId: 'u1',
      ratePlanId: '',
      status: 'draft',
      version: 4,
    });
    await store.savePricingRuleSet({ id: 'other', unitId: 'u2', status: 'active', version: 1 });
    await store.savePricingRuleSet({ id: 'v3', unitId: 'u1', status: 'active', version: 3 });
    expect(await statuses(store)).toEqual({
      v2: 'archived',
      plan: 'active',
      empty: 'draft',
      other: 'active',
      v3: 'active',
    });
    // Sets without a rate plan, null or empty, newest version first; camel-case copies added.
    const sets = await store.getPricingRuleSets('u1');
    expect(sets.map((s) => s.id)).toEqual(['empty', 'v3', 'v2']);
    expect(sets[1]).toMatchObject({ unitId: 'u1', ratePlanId: null, unit_id: 'u1', hash: null });
    expect((await store.getPricingRuleSets('u1', 'rp')).map((s) => s.id)).toEqual(['plan']);
    expect(await store.getPricingRuleSetById('v3')).toMatchObject({ version: 3, status: 'active' });
    expect(await store.getPricingRuleSetById('nope')).toBeNull();
  });

  it('a failed activation leaves the active set active', async () => {
    const store = await withUnit();
    await store.savePricingRuleSet({ id: 'v1', unitId: 'u1', status: 'active', version: 1 });
    await store.execute(
      "CREATE TRIGGER full BEFORE INSERT ON pricing_rule_sets BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    await expect(
      store.savePricingRuleSet({ id: 'v2', unitId: 'u1', status: 'active', version: 2 }),
    ).rejects.toThrow('disk full');
    await store.execute('DROP TRIGGER full');
    await expect(
      store.savePricingRuleSet({ id: 'v3', unitId: 'nowhere', status: 'active', version: 3 }),
    ).rejects.toThrow(/FOREIGN KEY/);
    expect(await statuses(store)).toEqual({ v1: 'active' });
  });

  it('saving a set again keeps its rules; rules read by priority with enabled as a boolean', async () => {
    const store = await withUnit();
    await store.savePricingRuleSet({ id: 's1', unitId: 'u1', status: 'draft', version: 1 });
    await store.savePricingRule({ id: 'r1', ruleSetId: 's1', type: 'min', priority: 1, enabled: true });
    await store.savePricingRule({ id: 'r2', ruleSetId: 's1', type: 'max', priority: 9, enabled: false });
    await store.savePricingRule({ id: 'r3', ruleSetId: 's1', type: 'none' });
    await store.savePricingRuleSet({ id: 's1', unitId: 'u1', status: 'active', version: 1, hash: 'h' });
    const rules = await store.getPricingRules('s1');
    expect(rules.map((r) => [r.id, r.priority, r.enabled])).toEqual([
      ['r2', 9, false],
      ['r1', 1, true],
      ['r3', null, false],
    ]);
    await store.deletePricingRule('r1');
    expect((await store.getPricingRules('s1')).map((r) => r.id)).toEqual(['r2', 'r3']);
  });

  it('deleting an apartment removes its rate plans and its rule sets with their rules', async () => {
    const store = await withUnit();
    await saveFlexPolicy(store);
    await saveBasePlan(store, 'NONE');
    await store.savePricingRuleSet({ id: 's1', unitId: 'u1', version: 1 });
    await store.savePricingRule({ id: 'r1', ruleSetId: 's1' });
    await store.deleteApartment('u1');
    const count = async (table: string) => (await store.query(`SELECT COUNT(*) AS n FROM ${table}`))[0]!.n;
    expect([
      await count('rate_plans'),
      await count('pricing_rule_sets'),
      await count('pricing_rules'),
    ]).toEqual([0, 0, 0]);
  });
});

describe('rate plans, cancellation policies, modifiers, fees, snapshots', () => {
  it('a cancellation policy that a rate plan names cannot be deleted, and re-saving it keeps the plan', async () => {
    const store = await withUnit();
    await saveFlexPolicy(store);
    await saveBasePlan(store, 'PERCENT');
    await expect(
      store.saveRatePlan({
        id: 'bad',
        apartment_id: 'u1',
        cancellation_policy_id: 'nope',
        name: 'X',
        price_modifier_type: 'PERCENT',
      }),
    ).rejects.toThrow(/FOREIGN KEY/);
    await store.saveCancellationPolicy({
      id: 'c1',
      property_id: 'p1',
      name: 'Flexible',
      type: 'FLEXIBLE',
      rules_json: '[1]',
    });
    await expect(store.deleteCancellationPolicy('c1')).rejects.toThrow(/FOREIGN KEY/);
    expect((await store.getCancellationPolicies('p1')).map((c) => c.name)).toEqual(['Flexible']);
    expect(await store.getRatePlanById('rp')).toMatchObject({
      name: 'Base',
      is_active: false,
      price_modifier_value: null,
    });
    await store.deleteRatePlan('rp');
    await store.deleteCancellationPolicy('c1');
    expect(await store.getCancellationPolicies('ALL_LEGACY')).toEqual([]);
    await expect(
      store.saveCancellationPolicy({
        id: 'c2',
        property_id: 'p1',
        name: null as unknown as string,
        type: 'X',
        rules_json: '[]',
      }),
    ).rejects.toThrow(/NOT NULL/);
  });

  it('lists inactive rate plans, and only enabled fees and modifiers; a missing priority stays empty', async () => {
    const store = await withUnit();
    await saveFlexPolicy(store);
    await store.saveRatePlan({
      id: 'on',
      apartment_id: 'u1',
      cancellation_policy_id: 'c1',
      name: 'A',
      is_active: true,
      price_modifier_type: 'NONE',
      price_modifier_value: 5,
    });
    await store.saveRatePlan({
      id: 'off',
      apartment_id: 'u1',
      cancellation_policy_id: 'c1',
      name: 'B',
      is_active: false,
      price_modifier_type: 'NONE',
    });
    expect((await store.getRatePlans('u1')).map((p) => [p.id, p.is_active])).toEqual([
      ['on', true],
      ['off', false],
    ]);

    const modifier = { property_id: 'p1', type: 'SEASON', condition_json: '{}', apply_json: '{}' };
    await store.savePricingModifier({ id: 'm1', ...modifier, enabled: true });
    await store.savePricingModifier({ id: 'm2', ...modifier, enabled: false, priority: 10 });
    await store.savePricingModifier({ id: 'm3', ...modifier, enabled: true, priority: 70 });
    expect((await store.getPricingModifiers('p1')).map((m) => [m.id, m.priority, m.enabled])).toEqual([
      ['m1', null, true],
      ['m3', 70, true],
    ]);
    await store.deletePricingModifier('m1');
    expect((await store.getPricingModifiers('p1')).map((m) => m.id)).toEqual(['m3']);

    const fee = {
      property_id: 'p1',
      name: 'Limpieza',
      type: 'CLEANING',
      charge_mode: 'PER_STAY',
      amount_cents: 3000,
    };
    await store.saveFee({ id: 'f1', ...fee, enabled: true, vat_percent: 21 });
    await store.saveFee({ id: 'f2', ...fee, enabled: false });
    expect((await store.getFees('p1')).map((f) => [f.id, f.vat_percent, f.enabled])).toEqual([
      ['f1', 21, true],
    ]);
    await store.deleteFee('f1');
    expect(await store.getFees('p1')).toEqual([]);
  });

  it('a booking keeps one price snapshot, replaced by the next', async () => {
    const store = await withUnit();
    await store.executeWithParams("INSERT INTO bookings (id) VALUES ('b1')");
    await store.saveBookingPriceSnapshot({ bookingId: 'b1', snapshotJson: '{"v":1}', createdAt: 1 });
    await store.saveBookingPriceSnapshot({ bookingId: 'b1', snapshotJson: '{"v":2}' });
    expect(await store.query('SELECT * FROM bookings_price_snapshot')).toEqual([
      { booking_id: 'b1', snapshot_json: '{"v":2}', created_at: null },
    ]);
    await expect(store.saveBookingPriceSnapshot({ bookingId: 'none', snapshotJson: '{}' })).rejects.toThrow(
      /FOREIGN KEY/,
    );
  });
});
