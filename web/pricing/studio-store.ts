import { SQLiteStore, registerStoreMethods, type Row } from '../store';

export type ShortStayMode = 'ALLOWED' | 'NOT_ALLOWED' | 'WITH_SURCHARGE';
export type SurchargeType = 'PERCENT' | 'FIXED';

/** A row of `apartment_pricing_defaults` in memory form, values as stored. */
export interface PricingDefaults {
  apartmentId: string;
  currency: string | null;
  basePrice: unknown;
  defaultMinNights: unknown;
  shortStayMode: unknown;
  surchargeType: unknown;
  surchargeValue: unknown;
}

/** What a caller gives to save defaults; absent values take the table's defaults. */
export interface PricingDefaultsInput {
  currency?: string | null;
  basePrice?: number | null;
  defaultMinNights?: number | null;
  shortStayMode?: string | null;
  surchargeType?: string | null;
  surchargeValue?: number | null;
}

/** One night's override; a null or absent value leaves that value to the defaults. */
export interface NightlyRate {
  apartmentId?: string;
  date?: string | null;
  price?: number | null;
  minNights?: number | null;
  shortStayMode?: string | null;
  surchargeType?: string | null;
  surchargeValue?: number | null;
}

const defaultsOf = (r: Row): PricingDefaults => ({
  apartmentId: String(r.apartment_id),
  currency: r.currency === null ? null : String(r.currency),
  basePrice: r.base_price,
  defaultMinNights: r.default_min_nights,
  shortStayMode: r.short_stay_mode,
  surchargeType: r.surcharge_type,
  surchargeValue: r.surcharge_value,
});

const rateOf = (r: Row): NightlyRate => ({
  apartmentId: String(r.apartment_id),
  date: String(r.date),
  price: r.price as number | null,
  minNights: r.min_nights as number | null,
  shortStayMode: r.short_stay_mode as string | null,
  surchargeType: r.surcharge_type as string | null,
  surchargeValue: r.surcharge_value as number | null,
});

// A value the rate leaves out keeps the stored one; a new night stores what it is given.
const UPSERT_RATE =
  'INSERT INTO apartment_nightly_rates ' +
  '(apartment_id, date, price, min_nights, short_stay_mode, surcharge_type, surcharge_value) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(apartment_id, date) DO UPDATE SET ' +
  'price = COALESCE(excluded.price, price), ' +
  'min_nights = COALESCE(excluded.min_nights, min_nights), ' +
  'short_stay_mode = COALESCE(excluded.short_stay_mode, short_stay_mode), ' +
  'surcharge_type = COALESCE(excluded.surcharge_type, surcharge_type), ' +
  'surcharge_value = COALESCE(excluded.surcharge_value, surcharge_value)';

const studioMethods = {
  async getPricingDefaults(this: SQLiteStore, apartmentId: string): Promise<PricingDefaults | null> {
    const row = (
      await this.query('SELECT * FROM apartment_pricing_defaults WHERE apartment_id = ? LIMIT 1', [
        apartmentId,
      ])
    )[0];
    return row ? defaultsOf(row) : null;
  },

  async savePricingDefaults(this: SQLiteStore, apartmentId: string, d: PricingDefaultsInput): Promise<void> {
    await this.upsertRow('apartment_pricing_defaults', {
      apartment_id: apartmentId,
      currency: d.currency || 'EUR',
      base_price: d.basePrice ?? null,
      default_min_nights: d.defaultMinNights || 1,
      short_stay_mode: d.shortStayMode || 'ALLOWED',
      surcharge_type: d.surchargeType || 'PERCENT',
      surcharge_value: d.surchargeValue ?? 0,
    });
  },

  /** The apartment's overrides with from ≤ date < to, by date. */
  async getNightlyRates(
    this: SQLiteStore,
    apartmentId: string,
    from: string,
    to: string,
  ): Promise<NightlyRate[]> {
    const rows = await this.query(
      'SELECT * FROM apartment_nightly_rates WHERE apartment_id = ? AND date >= ? AND date < ? ORDER BY date',
      [apartmentId, from, to],
    );
    return rows.map(rateOf);
  },

  /** All the rates in one transaction: every one is written, or none. */
  async upsertNightlyRatesBulk(
    this: SQLiteStore,
    apartmentId: string,
    rates: readonly NightlyRate[],
  ): Promise<void> {
    await this.transaction((tx) => {
      for (const r of rates) {
        if (!r.date) continue;
        tx.executeWithParams(UPSERT_RATE, [
          apartmentId,
          r.date,
          r.price ?? null,
          r.minNights ?? null,
          r.shortStayMode ?? null,
          r.surchargeType ?? null,
          r.surchargeValue ?? null,
        ]);
      }
    });
  },

  async deleteNightlyRatesRange(
    this: SQLiteStore,
    apartmentId: string,
    from: string,
    to: string,
  ): Promise<void> {
    await this.executeWithParams(
      'DELETE FROM apartment_nightly_rates WHERE apartment_id = ? AND date >= ? AND date < ?',
      [apartmentId, from, to],
    );
  },
};

type StudioMethods = typeof studioMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends StudioMethods {}
}

/** Adds the pricing-defaults and nightly-rate methods to every store; the app entry calls it once. */
export function registerPricingStudioStore(): void {
  registerStoreMethods('pricing-studio', studioMethods);
}
