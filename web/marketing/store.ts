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
import type { Traveler } from '../guests';
import { builtInTemplates, type MarketingEmailTemplate } from './template-spec';

export type CampaignType = 'birthday' | 'anniversary' | 'seasonal';
export type AutomationLevel = 'automatic' | 'semi' | 'manual';

export interface MarketingCampaign {
  id: string;
  type: CampaignType | string;
  name: string;
  automation_level: AutomationLevel | string;
  template_id?: string | null;
  email_template_id?: string | null;
  enabled: boolean;
  config_json?: string | null;
  created_at: number;
  project_id?: string | null;
}

export interface MarketingEmailLog {
  id: string;
  campaign_id: string;
  to_email: string;
  status: string;
  error_message?: string | null;
  created_at: number;
}

export interface Coupon {
  id: string;
  code: string;
  discount_type: string;
  discount_value: number;
  expiration_date?: string | null;
  status: string;
  created_at: number;
  project_id?: string | null;
}

/** A saved plain-text reply. */
export interface MarketingTemplate {
  id: string;
  name: string;
  subject: string;
  body: string;
  created_at: number;
}

/** A traveller row with the stays and spending of every row of the same guest. */
export type TravelerMarketingData = Omit<Traveler, 'total_stays' | 'last_checkout'> & {
  total_stays: number;
  last_checkout: string | null;
  total_spent: number;
  [column: string]: unknown;
};

const COUNTED = new Set(['confirmed', 'completed']);

interface Summary {
  total_stays: number;
  last_checkout: string | null;
  total_spent: number;
}

/** Stays, last check-out and spending over the bookings of some travellers, each booking once. */
function summarise(lists: readonly (readonly Row[])[]): Summary {
  const seen = lists.length > 1 ? new Set<unknown>() : null;
  let stays = 0;
  let last: string | null = null;
  let spent = 0;
  for (const list of lists)
    for (const b of list) {
      if (seen) {
        if (seen.has(b.id)) continue;
        seen.add(b.id);
      }
      if (!COUNTED.has(b.status as string)) continue;
      stays++;
      spent += Number(b.total_price ?? 0) || 0;
      const out = b.check_out as string | null;
      if (out && (last === null || out > last)) last = out;
    }
  return { total_stays: stays, last_checkout: last, total_spent: spent };
}

const toCampaign = (r: Row): MarketingCampaign => ({
  ...(r as unknown as MarketingCampaign),
  enabled: r.enabled === 1,
});

const marketingMethods = {
  async getMarketingEmailTemplates(this: SQLiteStore): Promise<MarketingEmailTemplate[]> {
    return (await this.query(
      'SELECT * FROM marketing_email_templates ORDER BY created_at DESC',
    )) as unknown as MarketingEmailTemplate[];
  },

  async getMarketingEmailTemplateById(this: SQLiteStore, id: string): Promise<MarketingEmailTemplate | null> {
    const rows = await this.query('SELECT * FROM marketing_email_templates WHERE id = ?', [id]);
    return (rows[0] as unknown as MarketingEmailTemplate | undefined) ?? null;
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

  async deleteMarketingEmailTemplate(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM marketing_email_templates WHERE id = ?', [id]);
    notifyDataChanged('marketing_templates');
  },

  async duplicateMarketingEmailTemplate(this: SQLiteStore, id: string): Promise<void> {
    const original = await this.getMarketingEmailTemplateById(id);
    if (!original) return;
    const now = Date.now();
    await this.saveMarketingEmailTemplate({
      id: crypto.randomUUID(),
      name: `${original.name} (Copia)`,
      template_spec_json: original.template_spec_json,
      created_at: now,
      updated_at: now,
    });
  },

  async getCampaigns(this: SQLiteStore): Promise<MarketingCampaign[]> {
    const rows = await this.query('SELECT * FROM marketing_campaigns WHERE project_id = ?', [
      this.getProjectScopeId(),
    ]);
    return rows.map(toCampaign);
  },

  async saveCampaign(this: SQLiteStore, campaign: MarketingCampaign): Promise<void> {
    const values: [string, unknown][] = [
      ['id', campaign.id],
      ['type', campaign.type],
      ['name', campaign.name],
      ['automation_level', campaign.automation_level],
      ['template_id', campaign.template_id ?? null],
      ['email_template_id', campaign.email_template_id ?? null],
      ['enabled', campaign.enabled ? 1 : 0],
      ['config_json', campaign.config_json ?? null],
      ['created_at', campaign.created_at],
      ['project_id', this.getProjectScopeId()],
    ];
    const written = this.schemaFlags.marketing_email_template_id
      ? values
      : values.filter(([column]) => column !== 'email_template_id');
    await this.executeWithParams(
      `INSERT OR REPLACE INTO marketing_campaigns (${written.map(([c]) => c).join(', ')}) VALUES (${written
        .map(() => '?')
        .join(', ')})`,
      written.map(([, v]) => v),
    );
  },

  async saveMarketingEmailLog(this: SQLiteStore, log: MarketingEmailLog): Promise<void> {
    await this.executeWithParams(
      'INSERT INTO marketing_email_logs (id, campaign_id, to_email, status, error_message, created_at, project_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
      [
        log.id,
        log.campaign_id,
        log.to_email,
        log.status,
        log.error_message ?? null,
        log.created_at,
        this.getProjectScopeId(),
      ],
    );
  },

  async getMarketingEmailLogs(this: SQLiteStore, campaignId: string): Promise<MarketingEmailLog[]> {
    if (!this.db) await this.waitForReady(1, 0);
    if (!this.db) return [];
    return (await this.query(
      'SELECT id, campaign_id, to_email, status, error_message, created_at FROM marketing_email_logs ' +
        'WHERE project_id = ? AND campaign_id = ? ORDER BY created_at DESC',
      [this.getProjectScopeId(), campaignId],
    )) as unknown as MarketingEmailLog[];
  },

  async getCoupons(this: SQLiteStore): Promise<Coupon[]> {
    return (await this.query('SELECT * FROM coupons WHERE project_id = ?', [
      this.getProjectScopeId(),
    ])) as unknown as Coupon[];
  },

  async saveCoupon(this: SQLiteStore, coupon: Coupon): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO coupons (id, code, discount_type, discount_value, expiration_date, status, created_at, project_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      [
        coupon.id,
        coupon.code,
        coupon.discount_type,
        coupon.discount_value,
        coupon.expiration_date ?? null,
        coupon.status,
        coupon.created_at,
        this.getProjectScopeId(),
      ],
    );
  },

  async deleteCoupon(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM coupons WHERE id = ?', [id]);
  },

  async getMarketingTemplates(this: SQLiteStore): Promise<MarketingTemplate[]> {
    return (await this.query(
      'SELECT * FROM marketing_templates ORDER BY created_at DESC',
    )) as unknown as MarketingTemplate[];
  },

  async saveMarketingTemplate(this: SQLiteStore, template: MarketingTemplate): Promise<void> {
    await this.executeWithParams(
      'INSERT OR REPLACE INTO marketing_templates (id, name, subject, body, created_at) VALUES (?, ?, ?, ?, ?)',
      [template.id, template.name, template.subject, template.body, template.created_at],
    );
  },

  /**
   * Every traveller of the project, each with the counted stays of all rows of the same guest;
   * with `ids`, only the travellers of those ids (the same figures, read for them alone).
   */
  async getTravelersMarketingData(
    this: SQLiteStore,
    ids?: readonly string[],
  ): Promise<TravelerMarketingData[]> {
    const scope = this.getProjectScopeId();
    const TRAVELERS = 'SELECT * FROM travelers WHERE project_id = ? OR project_id IS NULL ORDER BY rowid';
    // the guests' bookings in one order, whatever the read: the figures add them in it
    const BOOKINGS = `SELECT id, traveler_id, status, check_out, total_price FROM bookings
       WHERE project_id = ? AND status IN ('confirmed', 'completed')`;
    let travelers: Row[];
    let bookings: Row[];
    if (!ids) {
      [travelers, bookings] = await Promise.all([
        this.query(TRAVELERS, [scope]),
        this.query(`${BOOKINGS} ORDER BY rowid`, [scope]),
      ]);
    } else {
      const wanted = await this.query(
        `SELECT * FROM travelers WHERE (project_id = ? OR project_id IS NULL)
            AND id IN (SELECT value FROM json_each(?)) ORDER BY rowid`,
        [scope, JSON.stringify(ids)],
      );
      if (wanted.length === 0) return [];
      // with their rows of the same guest (found by what makes the signature), in the order
      // of the whole read
      const signatures = new Set(wanted.map((t) => getGuestSignature(t as { id?: string })));
      const byId = new Map(wanted.map((t) => [t.id, t]));
      travelers = (
        await this.query(
          'SELECT id, email, telefono FROM travelers WHERE project_id = ? OR project_id IS NULL ORDER BY rowid',
          [scope],
        )
      ).flatMap((t) => {
        const row = byId.get(t.id);
        if (row) return [row];
        return signatures.has(getGuestSignature(t as { id?: string })) ? [t] : [];
      });
      bookings = await this.query(
        `${BOOKINGS} AND traveler_id IN (SELECT value FROM json_each(?)) ORDER BY rowid`,
        [scope, JSON.stringify(travelers.map((t) => t.id))],
      );
    }
    const byTraveler = new Map<unknown, Row[]>();
    for (const b of bookings) {
      if (!b.traveler_id) continue;
      const list = byTraveler.get(b.traveler_id);
      if (list) list.push(b);
      else byTraveler.set(b.traveler_id, [b]);
    }
    // the booking lists of every traveller row of one guest
    const signatures = travelers.map((t) => getGuestSignature(t as { id?: string }));
    const bySignature = new Map<string, Row[][]>();
    travelers.forEach((t, i) => {
      const own = byTraveler.get(t.id);
      if (signatures[i] === 'unknown' || !own) return;
      const lists = bySignature.get(signatures[i]);
      if (lists) lists.push(own);
      else bySignature.set(signatures[i], [own]);
    });
    const summaries = new Map<string, Summary>();
    const none: Row[][] = [];
    // the rows are this call's own: the three figures are set on them in place
    travelers.forEach((t, i) => {
      const signature = signatures[i];
      let summary: Summary | undefined;
      if (signature === 'unknown') {
        const own = byTraveler.get(t.id);
        summary = summarise(own ? [own] : none);
      } else {
        summary = summaries.get(signature);
        if (!summary) summaries.set(signature, (summary = summarise(bySignature.get(signature) ?? none)));
      }
      Object.assign(t, summary);
    });
    const listed = ids ? travelers.filter((t) => ids.includes(String(t.id))) : travelers;
    return listed as unknown as TravelerMarketingData[];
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
