import { SQLiteStore, registerStoreMethods, type Row } from '../store';

// The richer pricing model: versioned rule sets per unit, rate plans with their cancellation
// policies, modifiers, fees and a price snapshot per booking. Every save names all of its
// record's columns, a missing value as null (which also replaces a column default), and
// updates an existing row in place so that the rows referring to it stay.

export interface PricingRuleSet {
  id: string;
  unit_id: string;
  status: string | null;
  version: number | null;
  hash: string | null;
  created_at: number | null;
  updated_at: number | null;
  rate_plan_id: string | null;
  unitId: string;
  ratePlanId: string | null;
  createdAt: number | null;
  updatedAt: number | null;
}

export interface PricingRuleSetInput {
  id: string;
  unitId: string;
  ratePlanId?: string | null;
  status?: string | null;
  version?: number | null;
  hash?: string | null;
  createdAt?: number | null;
  updatedAt?: number | null;
}

export interface PricingRule {
  id: string;
  rule_set_id: string;
  type: string | null;
  priority: number | null;
  payload: string | null;
  enabled: boolean;
  updated_at: number | null;
}

export interface PricingRuleInput {
  id: string;
  ruleSetId: string;
  type?: string | null;
  priority?: number | null;
  payload?: string | null;
  enabled?: boolean | null;
  updatedAt?: number | null;
}

export interface BookingPriceSnapshotInput {
  bookingId: string;
  snapshotJson?: string | null;
  createdAt?: number | null;
}

export interface CancellationPolicy {
  id: string;
  property_id: string;
  name: string;
  type: string;
  rules_json: string;
  created_at?: number | null;
  updated_at?: number | null;
}

export interface RatePlan {
  id: string;
  apartment_id: string;
  cancellation_policy_id: string;
  name: string;
  is_active?: boolean | null;
  price_modifier_type: string;
  price_modifier_value?: number | null;
  created_at?: number | null;
  updated_at?: number | null;
}

export interface PricingModifier {
  id: string;
  property_id: string;
  unit_id?: string | null;
  rate_plan_id?: string | null;
  type: string;
  condition_json: string;
  apply_json: string;
  enabled?: boolean | null;
  priority?: number | null;
  created_at?: number | null;
  updated_at?: number | null;
}

export interface Fee {
  id: string;
  property_id: string;
  name: string;
  type: string;
  charge_mode: string;
  amount_cents: number;
  vat_percent?: number | null;
  enabled?: boolean | null;
  created_at?: number | null;
  updated_at?: number | null;
}

const flagIn = (v: boolean | null | undefined) => (v === null || v === undefined ? null : v ? 1 : 0);
const flagOut = (v: unknown) => v !== null && v !== undefined && Number(v) !== 0;

/** Every listed column, an absent value as null. */
function columns(record: object, names: readonly string[]): Record<string, unknown> {
  const r = record as Record<string, unknown>;
  return Object.fromEntries(names.map((n) => [n, r[n] ?? null]));
}

const withFlag = <T>(row: Row, flag: string): T =>
  ({ ...(row as Record<string, unknown>), [flag]: flagOut(row[flag]) }) as T;

function readRuleSet(row: Row): PricingRuleSet {
  return {
    ...(row as Record<string, unknown>),
    unitId: row.unit_id,
    ratePlanId: row.rate_plan_id,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  } as PricingRuleSet;
}

const noPlan = "(rate_plan_id IS NULL OR rate_plan_id = '')";

const ratePlanMethods = {
  async getPricingRuleSets(
    this: SQLiteStore,
    unitId: string,
    ratePlanId?: string | null,
  ): Promise<PricingRuleSet[]> {
    const rows = ratePlanId
      ? await this.query(
          'SELECT * FROM pricing_rule_sets WHERE unit_id = ? AND rate_plan_id = ? ORDER BY version DESC',
          [unitId, ratePlanId],
        )
      : await this.query(
          `SELECT * FROM pricing_rule_sets WHERE unit_id = ? AND ${noPlan} ORDER BY version DESC`,
          [unitId],
        );
    return rows.map(readRuleSet);
  },

  async getPricingRuleSetById(this: SQLiteStore, id: string): Promise<PricingRuleSet | null> {
    const row = (await this.query('SELECT * FROM pricing_rule_sets WHERE id = ? LIMIT 1', [id]))[0];
    return row ? readRuleSet(row) : null;
  },

  /**
   * Saves a rule set; an active one first archives the other active sets of its unit and
   * rate plan. Both happen together or not at all, so a failed save never leaves the unit
   * without the set that was active.
   */
  async savePricingRuleSet(this: SQLiteStore, set: PricingRuleSetInput): Promise<void> {
    const record = {
      id: set.id,
      unit_id: set.unitId ?? null,
      status: set.status ?? null,
      version: set.version ?? null,
      hash: set.hash ?? null,
      created_at: set.createdAt ?? null,
      updated_at: set.updatedAt ?? null,
      rate_plan_id: set.ratePlanId ?? null,
    };
    await this.transaction((tx) => {
      if (set.status === 'active') {
        if (set.ratePlanId) {
          tx.executeWithParams(
            "UPDATE pricing_rule_sets SET status = 'archived' WHERE unit_id = ? AND rate_plan_id = ? AND status = 'active' AND id != ?",
            [set.unitId, set.ratePlanId, set.id],
          );
        } else {
          tx.executeWithParams(
            `UPDATE pricing_rule_sets SET status = 'archived' WHERE unit_id = ? AND ${noPlan} AND status = 'active' AND id != ?`,
            [set.unitId, set.id],
          );
        }
      }
      tx.upsertRow('pricing_rule_sets', record);
    });
  },

  async getPricingRules(this: SQLiteStore, ruleSetId: string): Promise<PricingRule[]> {
    const rows = await this.query(
      'SELECT * FROM pricing_rules WHERE rule_set_id = ? ORDER BY priority DESC',
      [ruleSetId],
    );
    return rows.map((r) => withFlag<PricingRule>(r, 'enabled'));
  },

  async savePricingRule(this: SQLiteStore, rule: PricingRuleInput): Promise<void> {
    await this.upsertRow('pricing_rules', {
      id: rule.id,
      rule_set_id: rule.ruleSetId ?? null,
      type: rule.type ?? null,
      priority: rule.priority ?? null,
      payload: rule.payload ?? null,
      enabled: flagIn(rule.enabled),
      updated_at: rule.updatedAt ?? null,
    });
  },

  async deletePricingRule(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM pricing_rules WHERE id = ?', [id]);
  },

  async saveBookingPriceSnapshot(this: SQLiteStore, snapshot: BookingPriceSnapshotInput): Promise<void> {
    await this.upsertRow('bookings_price_snapshot', {
      booking_id: snapshot.bookingId,
      snapshot_json: snapshot.snapshotJson ?? null,
      created_at: snapshot.createdAt ?? null,
    });
  },

  /** A property's cancellation policies; "ALL_LEGACY" gives every row. */
  async getCancellationPolicies(this: SQLiteStore, propertyId: string): Promise<CancellationPolicy[]> {
    const rows =
      propertyId === 'ALL_LEGACY'
        ? await this.query('SELECT * FROM cancellation_policies')
        : await this.query('SELECT * FROM cancellation_policies WHERE property_id = ?', [propertyId]);
    return rows.map((r) => ({
      id: String(r.id),
      property_id: String(r.property_id),
      name: String(r.name),
      type: String(r.type),
      rules_json: String(r.rules_json),
      created_at: r.created_at as number | null,
      updated_at: r.updated_at as number | null,
    }));
  },

  async saveCancellationPolicy(this: SQLiteStore, policy: CancellationPolicy): Promise<void> {
    await this.upsertRow(
      'cancellation_policies',
      columns(policy, ['id', 'property_id', 'name', 'type', 'rules_json', 'created_at', 'updated_at']),
    );
  },

  async deleteCancellationPolicy(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM cancellation_policies WHERE id = ?', [id]);
  },

  async getRatePlans(this: SQLiteStore, apartmentId: string): Promise<RatePlan[]> {
    const rows = await this.query('SELECT * FROM rate_plans WHERE apartment_id = ?', [apartmentId]);
    return rows.map((r) => withFlag<RatePlan>(r, 'is_active'));
  },

  async getRatePlanById(this: SQLiteStore, id: string): Promise<RatePlan | null> {
    const row = (await this.query('SELECT * FROM rate_plans WHERE id = ? LIMIT 1', [id]))[0];
    return row ? withFlag<RatePlan>(row, 'is_active') : null;
  },

  async saveRatePlan(this: SQLiteStore, plan: RatePlan): Promise<void> {
    await this.upsertRow('rate_plans', {
      ...columns(plan, [
        'id',
        'apartment_id',
        'cancellation_policy_id',
        'name',
        'price_modifier_type',
        'price_modifier_value',
        'created_at',
        'updated_at',
      ]),
      is_active: flagIn(plan.is_active),
    });
  },

  async deleteRatePlan(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM rate_plans WHERE id = ?', [id]);
  },

  /** A property's enabled modifiers. */
  async getPricingModifiers(this: SQLiteStore, propertyId: string): Promise<PricingModifier[]> {
    const rows = await this.query('SELECT * FROM pricing_modifiers WHERE property_id = ? AND enabled = 1', [
      propertyId,
    ]);
    return rows.map((r) => withFlag<PricingModifier>(r, 'enabled'));
  },

  async savePricingModifier(this: SQLiteStore, modifier: PricingModifier): Promise<void> {
    await this.upsertRow('pricing_modifiers', {
      ...columns(modifier, [
        'id',
        'property_id',
        'unit_id',
        'rate_plan_id',
        'type',
        'condition_json',
        'apply_json',
        'priority',
        'created_at',
        'updated_at',
      ]),
      enabled: flagIn(modifier.enabled),
    });
  },

  async deletePricingModifier(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM pricing_modifiers WHERE id = ?', [id]);
  },

  /** A property's enabled fees. */
  async getFees(this: SQLiteStore, propertyId: string): Promise<Fee[]> {
    const rows = await this.query('SELECT * FROM fees WHERE property_id = ? AND enabled = 1', [propertyId]);
    return rows.map((r) => withFlag<Fee>(r, 'enabled'));
  },

  async saveFee(this: SQLiteStore, fee: Fee): Promise<void> {
    await this.upsertRow('fees', {
      ...columns(fee, [
        'id',
        'property_id',
        'name',
        'type',
        'charge_mode',
        'amount_cents',
        'vat_percent',
        'created_at',
        'updated_at',
      ]),
      enabled: flagIn(fee.enabled),
    });
  },

  async deleteFee(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM fees WHERE id = ?', [id]);
  },
};

type RatePlanMethods = typeof ratePlanMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends RatePlanMethods {}
}

/** Adds the rate-plan and pricing-rule methods to every store; the app entry calls it once. */
export function registerRatePlanStore(): void {
  registerStoreMethods('pricing', ratePlanMethods);
}
