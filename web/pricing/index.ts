export {
  registerPricingStore,
  usablePrice,
  type Property,
  type Apartment,
  type PropertySnapshot,
} from './store';
