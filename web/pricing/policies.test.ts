import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import { DEFAULT_BOOKING_POLICY, type BookingPolicy } from './checkout';

const policy = (id: string, scope_type: string, scope_id: string, patch: Partial<BookingPolicy> = {}) => ({
  ...DEFAULT_BOOKING_POLICY,
  accepted_methods: ['CARD'],
  id,
  scope_type,
  scope_id,
  ...patch,
});

describe('booking policies', () => {
  it('writes the JSON columns and the flag, and reads them back in memory form', async () => {
    const store = await openStore();
    await store.saveBookingPolicy(
      policy('p1', 'APARTMENT', 'a1', {
        require_security_deposit: true,
        cancellation_policy_type: 'CUSTOM',
        cancellation_rules: [{ until_days_before: 7, refund_percent: 50 }],
        no_show_policy: { charge: 'all' },
        deposit_value: Number.NaN,
        created_at: 5,
        updated_at: 6,
      }),
    );
    await store.saveBookingPolicy(policy('p2', 'PROPERTY', 'x', { accepted_methods: [] }));
    const [row] = await store.query("SELECT * FROM booking_policies WHERE id = 'p1'");
    expect(row).toMatchObject({
      accepted_methods: '["CARD"]',
      require_security_deposit: 1,
      security_deposit_amount: 0,
      cancellation_rules: '[{"until_days_before":7,"refund_percent":50}]',
      no_show_policy: '{"charge":"all"}',
      deposit_value: null,
      currency: 'EUR',
      created_at: 5,
    });
    expect(await store.getBookingPolicy('APARTMENT', 'a1')).toMatchObject({
      accepted_methods: ['CARD'],
      require_security_deposit: true,
      cancellation_rules: [{ until_days_before: 7, refund_percent: 50 }],
      no_show_policy: { charge: 'all' },
      deposit_value: null,
    });
    expect((await store.getBookingPolicy('PROPERTY', 'x'))!.cancellation_rules).toEqual([]);
    expect(await store.getBookingPolicy('PROPERTY', 'none')).toBeNull();

    await store.executeWithParams(
      "INSERT INTO booking_policies (id, scope_type, scope_id, require_security_deposit) VALUES ('p3', 'PROPERTY', 'nulls', 2)",
    );
    expect(await store.getBookingPolicy('PROPERTY', 'nulls')).toMatchObject({
      accepted_methods: [],
      cancellation_rules: [],
      no_show_policy: {},
      require_security_deposit: false,
    });
    await store.executeWithParams("UPDATE booking_policies SET accepted_methods = '[oops' WHERE id = 'p3'");
    await expect(store.getBookingPolicy('PROPERTY', 'nulls')).rejects.toThrow();
  });

  it('keeps one policy per scope, whether saved again by id or under a new id', async () => {
    const store = await openStore();
    await store.saveBookingPolicy(policy('p1', 'PROPERTY', 'default', { payment_mode: 'FULL_PREPAY' }));
    await store.saveBookingPolicy(policy('p1', 'PROPERTY', 'default', { payment_mode: 'DEPOSIT_ONLY' }));
    await store.saveBookingPolicy(policy('p2', 'PROPERTY', 'default', { payment_mode: 'SPLIT_CUSTOM' }));
    await store.saveBookingPolicy(policy('p3', 'PROPERTY', 'other'));
    const rows = await store.query('SELECT id, scope_id, payment_mode FROM booking_policies ORDER BY id');
    expect(rows).toEqual([
      { id: 'p2', scope_id: 'default', payment_mode: 'SPLIT_CUSTOM' },
      { id: 'p3', scope_id: 'other', payment_mode: 'PAY_ON_ARRIVAL' },
    ]);
  });

  it('resolves the apartment, then its property, then the general policy, never a global one', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'prop_default', name: 'Casa' });
    await store.saveProperty({ id: 'p2', name: 'Otra' });
    await store.saveApartment({ id: 'a1', property_id: 'p2' });
    await store.saveApartment({ id: 'orphan', property_id: '' });
    const resolved = async (apartment?: string) => (await store.resolveBookingPolicy(apartment)).id;

    await store.saveBookingPolicy(policy('global', 'GLOBAL', 'default'));
    expect(await resolved('a1')).toBe('default_policy');
    expect(await store.resolveBookingPolicy()).toEqual({ ...DEFAULT_BOOKING_POLICY });

    await store.saveBookingPolicy(policy('general', 'PROPERTY', 'default'));
    await store.saveBookingPolicy(policy('main', 'PROPERTY', 'prop_default'));
    await store.saveBookingPolicy(policy('second', 'PROPERTY', 'p2'));
    await store.saveBookingPolicy(policy('own', 'APARTMENT', 'a1'));
    expect([await resolved('a1'), await resolved('unknown'), await resolved(), await resolved('')]).toEqual([
      'own',
      'main',
      'main',
      'main',
    ]);
    // An apartment without a property finds no property policy.
    expect(await resolved('orphan')).toBe('general');

    await store.executeWithParams("DELETE FROM booking_policies WHERE id = 'own'");
    expect(await resolved('a1')).toBe('second');
    await store.executeWithParams("DELETE FROM booking_policies WHERE id IN ('second', 'main')");
    expect([await resolved('a1'), await resolved()]).toEqual(['general', 'general']);
  });
});
