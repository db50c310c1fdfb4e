// Channel manager: calendar events and the outbound feed.
export { registerBookingEventStore, mirrorEventId, type MirroredBooking } from './booking-events';
