import { addDaysIso, type SQLiteStore } from '../store';
import { projectStore } from './ports';
import type { NightlyRate, PricingDefaultsInput, ShortStayMode, SurchargeType } from './studio-store';

/** Defaults the service hands out: always with a usable base price. */
export interface NormalizedDefaults {
  apartmentId: string;
  currency: string;
  basePrice: number;
  defaultMinNights: number;
  shortStayMode: ShortStayMode;
  surchargeType: SurchargeType;
  surchargeValue: number;
}

/** A nightly rate merged with the defaults: every value set. */
export interface MergedRate {
  apartmentId: string;
  date: string;
  price: number;
  minNights: number;
  shortStayMode: ShortStayMode;
  surchargeType: SurchargeType;
  surchargeValue: number;
}

/** One day's resolved price and stay rule. */
export interface StayRule {
  date: string;
  price: number;
  minNights: number;
  shortStayMode: ShortStayMode;
  surchargeType: SurchargeType;
  surchargeValue: number;
  isOverride: boolean;
}

const MODES: readonly ShortStayMode[] = ['ALLOWED', 'NOT_ALLOWED', 'WITH_SURCHARGE'];
const TYPES: readonly SurchargeType[] = ['PERCENT', 'FIXED'];
const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

function toNumber(value: unknown): number {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return NaN;
  return typeof value === 'number' ? value : Number(value);
}

const isMode = (v: unknown): v is ShortStayMode => MODES.includes(v as ShortStayMode);
const isType = (v: unknown): v is SurchargeType => TYPES.includes(v as SurchargeType);

/** The local calendar day of `now` as "YYYY-MM-DD". */
export function localIsoDate(now: Date = new Date()): string {
  const pad = (v: number) => String(v).padStart(2, '0');
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** A stored defaults row made usable, or null when its base price is not a positive number. */
export function normalizeDefaults(row: {
  apartmentId: string;
  currency?: unknown;
  basePrice?: unknown;
  defaultMinNights?: unknown;
  shortStayMode?: unknown;
  surchargeType?: unknown;
  surchargeValue?: unknown;
}): NormalizedDefaults | null {
  const basePrice = toNumber(row.basePrice);
  if (!Number.isFinite(basePrice) || basePrice <= 0) return null;
  const minNights = toNumber(row.defaultMinNights);
  const surcharge = toNumber(row.surchargeValue);
  return {
    apartmentId: row.apartmentId,
    currency: row.currency ? String(row.currency) : 'EUR',
    basePrice,
    defaultMinNights: Number.isFinite(minNights) && minNights >= 1 ? Math.floor(minNights) : 1,
    shortStayMode: isMode(row.shortStayMode) ? row.shortStayMode : 'ALLOWED',
    surchargeType: isType(row.surchargeType) ? row.surchargeType : 'PERCENT',
    surchargeValue: Number.isFinite(surcharge) ? surcharge : 0,
  };
}

/** A night's override over the defaults, value by value. */
export function mergeRate(rate: NightlyRate, d: NormalizedDefaults): MergedRate {
  const price = toNumber(rate.price);
  const nights = toNumber(rate.minNights);
  return {
    apartmentId: rate.apartmentId ?? d.apartmentId,
    date: String(rate.date),
    price: Number.isFinite(price) && price > 0 ? price : d.basePrice,
    minNights: Number.isFinite(nights) && nights > 0 ? Math.floor(nights) : d.defaultMinNights,
    shortStayMode: (rate.shortStayMode ?? d.shortStayMode) as ShortStayMode,
    surchargeType: (rate.surchargeType ?? d.surchargeType) as SurchargeType,
    surchargeValue: rate.surchargeValue ?? d.surchargeValue,
  };
}

/** The stricter of two short-stay modes. */
export function resolvePolicy(a: unknown, b: unknown): ShortStayMode {
  if (a === 'NOT_ALLOWED' || b === 'NOT_ALLOWED') return 'NOT_ALLOWED';
  if (a === 'WITH_SURCHARGE' || b === 'WITH_SURCHARGE') return 'WITH_SURCHARGE';
  return 'ALLOWED';
}

/** One rule per calendar day of [from, to), from the defaults and the merged overrides. */
export function stayRulesOf(
  d: NormalizedDefaults,
  merged: readonly MergedRate[],
  from: string,
  to: string,
): StayRule[] {
  if (!ISO_DATE.test(from) || !ISO_DATE.test(to) || to <= from) return [];
  const byDate = new Map(merged.map((r) => [r.date, r]));
  const rules: StayRule[] = [];
  for (let date = from; date < to;) {
    const r = byDate.get(date);
    rules.push({
      date,
      price: r ? r.price : d.basePrice,
      minNights: Math.max(d.defaultMinNights, r ? r.minNights : d.defaultMinNights),
      shortStayMode: resolvePolicy(d.shortStayMode, r ? r.shortStayMode : 'ALLOWED'),
      surchargeType: r ? r.surchargeType : d.surchargeType,
      surchargeValue: r ? r.surchargeValue : d.surchargeValue,
      isOverride: r !== undefined,
    });
    const next = addDaysIso(date, 1);
    if (next <= date) break;
    date = next;
  }
  return rules;
}

/**
 * Pricing defaults and nightly overrides of apartments, merged into stay rules. Dates before
 * today (the local calendar day, taken at each call) are never written or deleted.
 */
export class PricingStudioStore {
  constructor(private readonly store?: SQLiteStore) {}

  getStore(): SQLiteStore {
    return this.store ?? projectStore();
  }

  getTodayStr(): string {
    return localIsoDate();
  }

  async getPricingDefaults(apartmentId: string): Promise<NormalizedDefaults | null> {
    const row = await this.getStore().getPricingDefaults(apartmentId);
    return row ? normalizeDefaults(row) : null;
  }

  async upsertPricingDefaults(apartmentId: string, defaults: PricingDefaultsInput): Promise<void> {
    const withSurcharge = defaults.shortStayMode === 'WITH_SURCHARGE';
    await this.getStore().savePricingDefaults(apartmentId, {
      ...defaults,
      surchargeValue: withSurcharge ? defaults.surchargeValue : 0,
    });
  }

  /** The overrides of [from, to), merged with usable defaults; the rows as stored without them. */
  async getNightlyRates(
    apartmentId: string,
    from: string,
    to: string,
  ): Promise<(MergedRate | NightlyRate)[]> {
    const [defaults, rates] = await Promise.all([
      this.getPricingDefaults(apartmentId),
      this.getStore().getNightlyRates(apartmentId, from, to),
    ]);
    return defaults ? rates.map((r) => mergeRate(r, defaults)) : rates;
  }

  async upsertNightlyRatesBulk(
    apartmentId: string,
    rates: readonly NightlyRate[],
  ): Promise<{ skippedCount: number }> {
    const today = this.getTodayStr();
    const kept = rates.filter((r) => typeof r.date === 'string' && r.date !== '' && r.date >= today);
    if (kept.length > 0) await this.getStore().upsertNightlyRatesBulk(apartmentId, kept);
    return { skippedCount: rates.length - kept.length };
  }

  async deleteNightlyRatesRange(apartmentId: string, from: string, to: string): Promise<void> {
    const today = this.getTodayStr();
    const start = from > today ? from : today;
    if (start <= to) await this.getStore().deleteNightlyRatesRange(apartmentId, start, to);
  }

  resolvePolicy(a: unknown, b: unknown): ShortStayMode {
    return resolvePolicy(a, b);
  }

  async computeStayRules(apartmentId: string, from: string, to: string): Promise<StayRule[]> {
    const defaults = await this.getPricingDefaults(apartmentId);
    if (!defaults) return [];
    const rates = await this.getStore().getNightlyRates(apartmentId, from, to);
    return stayRulesOf(
      defaults,
      rates.map((r) => mergeRate(r, defaults)),
      from,
      to,
    );
  }
}

/** The one pricing studio service; it works on the open project's store. */
export const pricingStudioStore = new PricingStudioStore();
