import { addDaysIso, type SQLiteStore } from '../store';
import { projectStore } from '../pricing';
import { PublicPricingService } from './public-pricing';

export interface PublicRatePlan {
  ratePlanId: string;
  name: string;
  cancellationPolicyId: string;
  price_modifier_type: string;
  price_modifier_value: number | null | undefined;
  fromPrice: number;
}

/** A property's public calendar file: its units, what is taken, their prices and rules. */
export interface PublicCalendar {
  schema: 'varnelo.public_calendar.v1';
  generatedAt: string;
  property: { propertyId: string; name: string; timezone: 'Europe/Madrid'; currency: 'EUR' };
  version: { calendarRevision: number; pricingRuleSetRevisions: Record<string, number> };
  units: { id: string; name: string }[];
  range: { from: string; to: string };
  availability: Record<string, { blocked: string[] }>;
  pricing: Record<string, { mode: 'PER_DAY'; days: Record<string, { price: number; currency: string }> }>;
  restrictions: Record<string, { days: Record<string, { minStay: number }> }>;
  ratePlans: Record<string, PublicRatePlan[]>;
  cancellationPolicies: Record<string, { name: string; type: string; rules: unknown }>;
}

function parseRules(text: string | null | undefined): unknown {
  if (!text) return {};
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return {};
  }
}

export class PublicCalendarExporter {
  constructor(private readonly getStore: () => SQLiteStore = projectStore) {}

  async export(propertyId: string): Promise<PublicCalendar> {
    const store = this.getStore();
    const property = (await store.getProperties()).find((p) => p.id === propertyId);
    if (!property) throw new Error('Propiedad no encontrada');
    const apartments = await store.getApartments(propertyId);
    const bookings = await store.getBookings();
    const pricingService = new PublicPricingService(() => store);

    const now = new Date();
    const from = now.toISOString().slice(0, 10);
    const end = new Date(now);
    end.setDate(end.getDate() + 365);
    const to = end.toISOString().slice(0, 10);

    const doc: PublicCalendar = {
      schema: 'varnelo.public_calendar.v1',
      generatedAt: now.toISOString(),
      property: { propertyId: property.id, name: property.name, timezone: 'Europe/Madrid', currency: 'EUR' },
      version: { calendarRevision: now.getTime(), pricingRuleSetRevisions: {} },
      units: apartments.map((a) => ({ id: a.id, name: a.name })),
      range: { from, to },
      availability: {},
      pricing: {},
      restrictions: {},
      ratePlans: {},
      cancellationPolicies: {},
    };
    for (const p of await store.getCancellationPolicies(propertyId)) {
      doc.cancellationPolicies[p.id] = { name: p.name, type: p.type, rules: parseRules(p.rules_json) };
    }

    const byApartment = new Map<string, typeof bookings>();
    for (const b of bookings) {
      if (b.status === 'cancelled' || !b.check_in || !b.check_out) continue;
      if (!(b.check_out > from && b.check_in < to)) continue;
      const list = byApartment.get(b.apartment_id ?? '') ?? [];
      list.push(b);
      byApartment.set(b.apartment_id ?? '', list);
    }

    for (const apartment of apartments) {
      const blocked = new Set<string>();
      for (const b of byApartment.get(apartment.id) ?? []) {
        const last = b.check_out! < to ? b.check_out! : to;
        for (let d = b.check_in! > from ? b.check_in! : from; d < last; d = addDaysIso(d, 1)) blocked.add(d);
      }
      doc.availability[apartment.id] = { blocked: [...blocked].sort() };

      const data = await pricingService.getPublicData(apartment.id, from, to);
      doc.pricing[apartment.id] = { mode: 'PER_DAY', days: data.pricing };
      doc.restrictions[apartment.id] = { days: data.restrictions };
      if (data.ruleSetVersion !== undefined)
        doc.version.pricingRuleSetRevisions[apartment.id] = data.ruleSetVersion;

      const plans: PublicRatePlan[] = [];
      for (const plan of await store.getRatePlans(apartment.id)) {
        if (!plan.is_active) continue;
        const planData = await pricingService.getPublicData(apartment.id, from, to, plan.id);
        const prices = Object.values(planData.pricing)
          .map((d) => d.price)
          .filter((p) => p > 0);
        plans.push({
          ratePlanId: plan.id,
          name: plan.name,
          cancellationPolicyId: plan.cancellation_policy_id,
          price_modifier_type: plan.price_modifier_type,
          price_modifier_value: plan.price_modifier_value,
          fromPrice: prices.length ? Math.min(...prices) : 0,
        });
      }
      doc.ratePlans[apartment.id] = plans;
    }
    return doc;
  }
}

export const publicCalendarExporter = new PublicCalendarExporter();
