// Channel manager: calendar events and the outbound feed.
export { registerBookingEventStore, mirrorEventId, type MirroredBooking } from './booking-events';
export {
  ICAL_AUTO_PUBLISH_EVENT,
  requestIcalAutoPublish,
  onIcalAutoPublish,
  type AutoPublishDetail,
} from './auto-publish';
