import {
  SQLiteStore,
  logger,
  notifyDataChanged,
  registerOpenStep,
  registerStoreMethods,
  type OpenContext,
} from '../store';
import { builtInTemplates, type MarketingEmailTemplate } from './template-spec';

const marketingMethods = {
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
