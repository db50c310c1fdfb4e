// The campaign's test send and launch: render the bound template and hand it on.
import type { SmtpService } from '../comms';
import type { ProgressToast } from '../host';
import type { SQLiteStore, UserSettings } from '../store';
import { renderEmailHtml } from './render';
import type { MarketingCampaign } from './store';
import type { EmailTemplateSpec, MarketingEmailTemplate } from './template-spec';

/** The toast service, as the sends use it. */
export interface Notifier {
  success(text: string, id?: string | number): void;
  error(text: string, id?: string | number): void;
  /** A toast that stays until its action ends with a result. */
  loading(text: string): Pick<ProgressToast, 'success' | 'error'>;
}

export interface SendDeps {
  store: SQLiteStore;
  smtp: Pick<SmtpService, 'verifyConfig' | 'sendEmail'>;
  notify: Notifier;
  wait: (ms: number) => Promise<void>;
}

export type SendOutcome = 'skipped' | 'sent' | 'failed';

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function boundSpec(
  campaign: MarketingCampaign,
  templates: readonly MarketingEmailTemplate[],
): EmailTemplateSpec {
  const template = templates.find((t) => !!campaign.email_template_id && t.id === campaign.email_template_id);
  if (!template) throw new Error('Plantilla no encontrada');
  return JSON.parse(template.template_spec_json) as EmailTemplateSpec;
}

/** One e-mail of the campaign's template to the user's own address, logged when it went out. */
export async function sendTestEmail(
  deps: SendDeps,
  args: {
    campaign: MarketingCampaign | null;
    address: string;
    settings: UserSettings | null;
    templates: readonly MarketingEmailTemplate[];
  },
): Promise<SendOutcome> {
  const { campaign, address, settings, templates } = args;
  if (!campaign || !address || !settings) return 'skipped';
  const check = deps.smtp.verifyConfig(settings);
  if (!check.valid) {
    deps.notify.error(`Configuración SMTP incompleta: ${check.missing.join(', ')}`);
    return 'skipped';
  }
  try {
    const spec = boundSpec(campaign, templates);
    const html = renderEmailHtml(spec, settings, 'Test User');
    const result = await deps.smtp.sendEmail(address, `[TEST] ${spec.hero.title}`, html, settings);
    if (!result.success) {
      deps.notify.error(`Error al enviar: ${result.error}`);
      return 'failed';
    }
    deps.notify.success('Email de prueba enviado');
    await deps.store.saveMarketingEmailLog({
      id: crypto.randomUUID(),
      campaign_id: campaign.id,
      to_email: address,
      status: 'SENT',
      created_at: Date.now(),
    });
    return 'sent';
  } catch (err) {
    deps.notify.error(`Fallo crítico: ${messageOf(err)}`);
    return 'failed';
  }
}

/** The campaign's launch: simulated, it renders once, waits and logs one batch row. */
export async function launchCampaign(
  deps: SendDeps,
  args: {
    campaign: MarketingCampaign | null;
    settings: UserSettings | null;
    templates: readonly MarketingEmailTemplate[];
    recipients: number;
    acknowledged: boolean;
  },
): Promise<SendOutcome> {
  const { campaign, settings, templates, recipients, acknowledged } = args;
  if (!campaign || !settings) return 'skipped';
  if (settings.marketing_send_mode === 'automatic' && !acknowledged) return 'skipped';
  const progress = deps.notify.loading('Enviando campaña...');
  try {
    renderEmailHtml(boundSpec(campaign, templates), settings, 'Guest Name');
    await deps.wait(2000);
    await deps.store.saveMarketingEmailLog({
      id: crypto.randomUUID(),
      campaign_id: campaign.id,
      to_email: `(Batch Run) ${recipients} recipients`,
      status: 'SENT',
      created_at: Date.now(),
    });
    progress.success('Campaña enviada correctamente (Simulado)');
    return 'sent';
  } catch (err) {
    progress.error(`Error campaña: ${messageOf(err)}`);
    return 'failed';
  }
}
