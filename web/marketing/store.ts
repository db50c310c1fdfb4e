import {
  SQLiteStore,
  getGuestSignature,
  logger,
  notifyDataChanged,
  registerOpenStep,
  registerStoreMethods,
  type OpenContext,
  type Row,
} from '../store';
import { builtInTemplates, type MarketingEmailTemplate } from './template-spec';

/** A traveller with the stays of everyone sharing their guest signature. */
export interface MarketingTraveler {
  id: string;
  nombre?: string | null;
  fecha_nacimiento?: string | null;
  nacionalidad?: string | null;
  total_stays: number;
  last_checkout: string | null;
  total_spent: number;
  [column: string]: unknown;
}

interface Totals {
  stays: number;
  last: string | null;
  spent: number;
}

const marketingMethods = {
  /** Every traveller of this project (or of none), with the stays of their guest signature. */
  async getTravelersMarketingData(this: SQLiteStore): Promise<MarketingTraveler[]> {
    const scope = [this.getProjectScopeId()];
    const travelers = await this.query(
      'SELECT * FROM travelers WHERE project_id = ? OR project_id IS NULL ORDER BY nombre ASC',
      scope,
    );
    const stays = await this.query(
      `SELECT traveler_id, check_out, total_price FROM bookings
       WHERE (project_id = ? OR project_id IS NULL) AND traveler_id IS NOT NULL
         AND status IN ('confirmed', 'completed')`,
      scope,
    );
    const signatureOf = new Map<string, string>();
    for (const t of travelers) signatureOf.set(String(t.id), getGuestSignature(t as GuestRow));
    const totals = new Map<string, Totals>();
    for (const stay of stays) {
      const id = String(stay.traveler_id);
      const signature = signatureOf.get(id) ?? `id:${id}`;
      const sum = totals.get(signature) ?? { stays: 0, last: null, spent: 0 };
      sum.stays += 1;
      const out = typeof stay.check_out === 'string' && stay.check_out ? stay.check_out : null;
      if (out && (!sum.last || out > sum.last)) sum.last = out;
      sum.spent += Number(stay.total_price) || 0;
      totals.set(signature, sum);
    }
    return travelers.map((t) => {
      const sum = totals.get(signatureOf.get(String(t.id))!);
      return {
        ...t,
        total_stays: sum?.stays ?? 0,
        last_checkout: sum?.last ?? null,
        total_spent: sum?.spent ?? 0,
      } as MarketingTraveler;
    });
  },

  async getMarketingEmailTemplates(this: SQLiteStore): Promise<MarketingEmailTemplate[]> {
    return (await this.query(
      'SELECT * FROM marketing_email_templates ORDER BY created_at DESC',
    )) as unknown as MarketingEmailTemplate[];
  },

  async saveMarketingEmailTemplate(this: SQLiteStore, template: MarketingEmailTemplate): Promise<void> {
    await this.upsertRow('marketing_email_templates', {
      id: template.id,
      name: template.name,
      template_spec_json: template.template_spec_json,
      created_at: template.created_at,
      updated_at: template.updated_at,
    });
    notifyDataChanged('marketing_templates');
  },
};

/** Seeds the built-in templates into a database that has none; runs at every open. */
export function seedMarketingEmailTemplates(ctx: OpenContext): void {
  try {
    if (ctx.query('SELECT id FROM marketing_email_templates LIMIT 1').length > 0) return;
    for (const { name, spec } of builtInTemplates()) {
      const now = Date.now();
      ctx.upsert('marketing_email_templates', {
        id: crypto.randomUUID(),
        name,
        template_spec_json: JSON.stringify(spec),
        created_at: now,
        updated_at: now,
      });
      ctx.notify('marketing_templates');
    }
  } catch (err) {
    logger.error('[SEED] Error during seeding:', err);
  }
}

type GuestRow = Row & { id?: string; email?: string; telefono?: string };

type MarketingMethods = typeof marketingMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends MarketingMethods {}
}

/** Adds the marketing methods and the template seeding to every store; the app entry calls it once. */
export function registerMarketingStore(): void {
  registerStoreMethods('marketing', marketingMethods);
  registerOpenStep('marketing-email-templates', seedMarketingEmailTemplates);
}
