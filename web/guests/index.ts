// Guests: travellers and their records.
export { registerGuestsStore, type Traveler } from './store';
export { checkinService } from './checkinService';
