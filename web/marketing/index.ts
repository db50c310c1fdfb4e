export { registerMarketingStore, type MarketingTraveler } from './store';
export {
  builtInTemplates,
  MARKETING_LINK_BASE,
  type EmailTemplateSpec,
  type MarketingEmailTemplate,
} from './template-spec';
