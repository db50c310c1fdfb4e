// What the pricing studio, the properties page and the booking widget offer other rooms.
export {
  registerPricingStudioStore,
  type NightlyRate,
  type PricingDefaults,
  type PricingDefaultsInput,
  type ShortStayMode,
  type SurchargeType,
} from './studio-store';
export {
  PricingStudioStore,
  pricingStudioStore,
  type MergedRate,
  type NormalizedDefaults,
  type StayRule,
} from './studio-service';
export { connectProjectStore, connectPublicCalendar, projectStore, type PublicCalendarSource } from './ports';
export { STABLE_COLORS, stableColorById } from './colors';
export { PricingStudioTab, initialPricingStudioState, type PricingStudioState } from './PricingStudioTab';
/** The properties page, loaded on first visit. */
export const loadPropertiesPage = () => import('./Properties');
