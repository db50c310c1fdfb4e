import { SQLiteStore, registerStoreMethods, type Row } from '../store';
import { DEFAULT_BOOKING_POLICY, type BookingPolicy, type PolicyScopeType } from './checkout';
import { DEFAULT_PROPERTY_ID } from './default-property';

/** The scope id of the general default policy that the settings page edits. */
export const GENERAL_POLICY_SCOPE_ID = 'default';

const parseJson = <T>(text: unknown, empty: T): T =>
  text === null || text === undefined ? empty : JSON.parse(String(text));

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const numberOrNull = (v: unknown) => (v === null || v === undefined ? null : Number(v));

function readPolicy(row: Row): BookingPolicy {
  return {
    id: text(row.id),
    scope_type: text(row.scope_type),
    scope_id: text(row.scope_id),
    currency: text(row.currency),
    payment_mode: text(row.payment_mode),
    deposit_type: text(row.deposit_type),
    deposit_value: numberOrNull(row.deposit_value),
    deposit_due: text(row.deposit_due),
    remaining_due: text(row.remaining_due),
    accepted_methods: parseJson(row.accepted_methods, []),
    require_security_deposit: row.require_security_deposit === 1,
    security_deposit_amount: numberOrNull(row.security_deposit_amount),
    security_deposit_method: text(row.security_deposit_method),
    cancellation_policy_type: text(row.cancellation_policy_type),
    cancellation_rules: parseJson(row.cancellation_rules, []),
    no_show_policy: parseJson(row.no_show_policy, {}),
    created_at: Number(row.created_at ?? 0),
    updated_at: Number(row.updated_at ?? 0),
  };
}

const finiteOr = <T>(v: unknown, fallback: T): number | T =>
  typeof v === 'number' && Number.isFinite(v) ? v : fallback;

const policyMethods = {
  /** Writes the policy; a row of the same id or of the same scope is replaced. */
  async saveBookingPolicy(this: SQLiteStore, p: BookingPolicy): Promise<void> {
    const record: Record<string, unknown> = {
      id: p.id,
      scope_type: p.scope_type,
      scope_id: p.scope_id,
      payment_mode: p.payment_mode,
      deposit_type: p.deposit_type,
      deposit_value: finiteOr(p.deposit_value, null),
      deposit_due: p.deposit_due,
      remaining_due: p.remaining_due,
      accepted_methods: p.accepted_methods === undefined ? null : JSON.stringify(p.accepted_methods),
      require_security_deposit: p.require_security_deposit ? 1 : 0,
      security_deposit_amount: finiteOr(p.security_deposit_amount, 0),
      security_deposit_method: p.security_deposit_method,
      cancellation_policy_type: p.cancellation_policy_type,
      cancellation_rules: JSON.stringify(p.cancellation_rules ?? []),
      no_show_policy: JSON.stringify(p.no_show_policy ?? {}),
      created_at: p.created_at,
      updated_at: p.updated_at,
    };
    // Left out when absent, the column keeps its own default.
    if (p.currency) record.currency = p.currency;
    await this.transaction((tx) => {
      tx.executeWithParams('DELETE FROM booking_policies WHERE scope_type = ? AND scope_id = ? AND id != ?', [
        p.scope_type,
        p.scope_id,
        p.id,
      ]);
      tx.upsertRow('booking_policies', record);
    });
  },

  async getBookingPolicy(
    this: SQLiteStore,
    scopeType: PolicyScopeType | string,
    scopeId: string,
  ): Promise<BookingPolicy | null> {
    const row = (
      await this.query('SELECT * FROM booking_policies WHERE scope_type = ? AND scope_id = ? LIMIT 1', [
        scopeType,
        scopeId,
      ])
    )[0];
    return row ? readPolicy(row) : null;
  },

  /** The policy that applies to a booking of the apartment: its own, its property's, the general one. */
  async resolveBookingPolicy(this: SQLiteStore, apartmentId?: string | null): Promise<BookingPolicy> {
    let propertyId: string | null = DEFAULT_PROPERTY_ID;
    if (apartmentId) {
      const own = await this.getBookingPolicy('APARTMENT', apartmentId);
      if (own) return own;
      const apartment = (
        await this.query('SELECT property_id FROM apartments WHERE id = ? LIMIT 1', [apartmentId])
      )[0];
      if (apartment) propertyId = apartment.property_id ? String(apartment.property_id) : null;
    }
    if (propertyId) {
      const property = await this.getBookingPolicy('PROPERTY', propertyId);
      if (property) return property;
    }
    const general = await this.getBookingPolicy('PROPERTY', GENERAL_POLICY_SCOPE_ID);
    return (
      general ?? { ...DEFAULT_BOOKING_POLICY, accepted_methods: [...DEFAULT_BOOKING_POLICY.accepted_methods] }
    );
  },
};

type PolicyMethods = typeof policyMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends PolicyMethods {}
}

/** Adds the booking-policy methods to every store; the app entry calls it once. */
export function registerBookingPolicyStore(): void {
  registerStoreMethods('pricing', policyMethods);
}
