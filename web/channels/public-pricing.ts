import { logger, type SQLiteStore } from '../store';
import { PricingStudioStore, projectStore } from '../pricing';

export interface PublicPricingData {
  pricing: Record<string, { price: number; currency: string }>;
  restrictions: Record<string, { minStay: number }>;
  ruleSetVersion?: number;
}

/** Per-day price and minimum stay of an apartment, from its pricing studio. */
export class PublicPricingService {
  constructor(private readonly getStore: () => SQLiteStore = projectStore) {}

  async getPublicData(
    apartmentId: string,
    from: string,
    to: string,
    _ratePlanId?: string,
  ): Promise<PublicPricingData> {
    try {
      const studio = new PricingStudioStore(this.getStore());
      const rules = await studio.computeStayRules(apartmentId, from, to);
      if (rules.length === 0) return { pricing: {}, restrictions: {} };
      const currency = (await studio.getPricingDefaults(apartmentId))?.currency || 'EUR';
      const pricing: PublicPricingData['pricing'] = {};
      const restrictions: PublicPricingData['restrictions'] = {};
      for (const rule of rules) {
        pricing[rule.date] = { price: rule.price, currency };
        restrictions[rule.date] = { minStay: rule.minNights };
      }
      return { pricing, restrictions, ruleSetVersion: Date.now() };
    } catch (err) {
      logger.error('[PRICING:ENGINE] Error fetching public data', err);
      return { pricing: {}, restrictions: {} };
    }
  }
}

export const publicPricingService = new PublicPricingService();
