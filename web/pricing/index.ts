export {
  registerPricingStore,
  usablePrice,
  type Property,
  type Apartment,
  type PropertySnapshot,
} from './store';
export { DEFAULT_PROPERTY_ID, seedDefaultProperty } from './default-property';
export {
  checkoutService,
  CheckoutService,
  DEFAULT_BOOKING_POLICY,
  type BookingPolicy,
  type CancellationRule,
  type CheckoutBreakdown,
  type PolicyScopeType,
  type ScheduleEntry,
} from './checkout';
export { registerBookingPolicyStore, GENERAL_POLICY_SCOPE_ID } from './policies';
// The editor is a part of pages: loaded with them, not with the app.
export const loadBookingPolicyEditor = () => import('./BookingPolicyEditor');
export type { BookingPolicyEditorProps } from './BookingPolicyEditor';
export {
  registerRatePlanStore,
  type BookingPriceSnapshotInput,
  type CancellationPolicy,
  type Fee,
  type PricingModifier,
  type PricingRule,
  type PricingRuleInput,
  type PricingRuleSet,
  type PricingRuleSetInput,
  type RatePlan,
} from './rate-plans';
export * from './studio-entry';
