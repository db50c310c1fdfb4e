export {
  registerPricingStore,
  usablePrice,
  type Property,
  type Apartment,
  type PropertySnapshot,
} from './store';
export { DEFAULT_PROPERTY_ID, seedDefaultProperty } from './default-property';
export * from './studio-entry';
