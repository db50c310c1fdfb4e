// Marketing: campaigns over visual e-mail templates, coupons, birthdays and guest segments.
import type { MarketingPorts } from './ports';

export {
  registerMarketingStore,
  type Coupon,
  type MarketingCampaign,
  type MarketingEmailLog,
  type MarketingTemplate,
  type TravelerMarketingData,
} from './store';
export {
  builtInTemplates,
  completeTemplateSpec,
  newTemplateSpec,
  LANDING_CONTACT_EMAIL,
  MARKETING_FALLBACK_CONTACT,
  MARKETING_LINK_BASE,
  type EmailTemplateSpec,
  type MarketingEmailTemplate,
} from './template-spec';
export { renderEmailHtml, escapeHtml, safeLinkTarget, type RenderSettings } from './render';
export {
  connectMarketingSite,
  type MarketingPorts,
  type MarketingMediaAsset,
  type MarketingSitePorts,
} from './ports';
export { loadMarketingData, type MarketingData } from './load';
export { createLandingPage, landingRecord, type LandingRecord, type LandingDeps } from './landing';

/** The Marketing page, loaded on first visit and bound to the shell's ports. */
export const loadMarketingPage = async (ports: MarketingPorts) => {
  const { bindMarketing } = await import('./Marketing');
  return { Marketing: bindMarketing(ports) };
};
