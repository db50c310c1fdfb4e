// A campaign's promotional one-page site, written as a website record through the site
// builder's store (reached through a port: the builder stands beside this room, not below it).
import { LANDING_CONTACT_EMAIL } from './template-spec';
import type { MarketingCampaign } from './store';

/** The fields of a `web_sites` record the landing page sets; the site store fills the rest. */
export interface LandingRecord {
  id: string;
  name: string;
  subdomain: string;
  theme_config: string;
  seo_title: string;
  seo_description: string;
  booking_config: string;
  property_ids_json: string;
  sections_json: string;
  config_json: string;
  created_at: number;
  updated_at: number;
}

export interface LandingDeps {
  saveWebsite: (record: LandingRecord) => Promise<void>;
  now?: () => number;
  /** Four base-36 characters for a subdomain that clashed. */
  randomSuffix?: () => string;
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function cryptoSuffix(): string {
  const out: string[] = [];
  while (out.length < 4)
    for (const byte of crypto.getRandomValues(new Uint8Array(8)))
      if (byte < 252 && out.length < 4) out.push(BASE36[byte % 36]);
  return out.join('');
}

export function landingRecord(campaign: MarketingCampaign, now: number, suffix: string): LandingRecord {
  const sections = [
    {
      id: 'hero',
      type: 'hero',
      content: {
        title: campaign.name,
        subtitle: 'Oferta Exclusiva por tiempo limitado. ¡No te lo pierdas!',
        bg_image: '',
        cta_text: 'Ver Oferta',
      },
    },
    {
      id: 'benefits',
      type: 'text_image',
      content: {
        title: '¿Por qué reservar con nosotros?',
        body: '✔ Mejor precio garantizado\n✔ Cancelación flexible\n✔ Atención directa 24/7',
      },
    },
    {
      id: 'coupon',
      type: 'text_image',
      content: {
        title: 'Tu Cupón de Descuento',
        body: `Usa el código: PROMO-${new Date(now).getFullYear()} al reservar.`,
      },
    },
    {
      id: 'booking',
      type: 'booking_cta',
      content: { title: 'Reserva Ahora', bullets: ['Pago Seguro', 'Confirmación Inmediata'] },
    },
    {
      id: 'contact',
      type: 'contact',
      content: { title: 'Contáctanos', email: LANDING_CONTACT_EMAIL, phone: '+34 600 000 000' },
    },
  ];
  return {
    id: crypto.randomUUID(),
    name: `Landing: ${campaign.name}`,
    subdomain: `promo-${campaign.type}-${suffix}`,
    theme_config: JSON.stringify({ primary_color: '#F43F5E', font_family: 'Inter' }),
    seo_title: campaign.name,
    seo_description: `Oferta especial: ${campaign.name}. ¡Reserva ahora y ahorra!`,
    booking_config: '{}',
    property_ids_json: '[]',
    sections_json: JSON.stringify(sections),
    // ties the site to its campaign
    config_json: JSON.stringify({
      status: 'landing',
      campaign_id: campaign.id,
      utm_defaults: { source: 'marketing_module', medium: 'landing', campaign: campaign.name },
    }),
    created_at: now,
    updated_at: now,
  };
}

const isUniqueClash = (err: unknown) =>
  /UNIQUE constraint failed/i.test(err instanceof Error ? err.message : String(err));

/**
 * Stores the campaign's landing page. A subdomain another site already holds is tried once
 * more with a random ending; any other refusal, or a second clash, is passed on.
 */
export async function createLandingPage(
  campaign: MarketingCampaign,
  deps: LandingDeps,
): Promise<LandingRecord> {
  const now = (deps.now ?? Date.now)();
  const first = landingRecord(campaign, now, now.toString(36).slice(-4));
  try {
    await deps.saveWebsite(first);
    return first;
  } catch (err) {
    if (!isUniqueClash(err)) throw err;
  }
  const retry = landingRecord(campaign, now, (deps.randomSuffix ?? cryptoSuffix)());
  await deps.saveWebsite(retry);
  return retry;
}
