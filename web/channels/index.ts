// The channel manager's entry: the public calendar export, the channel-manager page and the
// calendar event that mirrors a booking.
export { PublicCalendarExporter, publicCalendarExporter, type PublicCalendar } from './public-calendar';
/** The channel-manager page, loaded on first visit. */
export const loadChannelManager = () => import('./ChannelManager');
export { registerBookingEventStore, mirrorEventId, type MirroredBooking } from './booking-events';
