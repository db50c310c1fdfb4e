import './store';

export { usablePrice, type Property, type Apartment, type PropertySnapshot } from './store';
