// Reservations: the booking family and the helpers the booking screens write names and dates with.
export { registerBookingStore } from './store';
export type { Booking, FieldSources, Payment, PaymentState, PaymentType, RangeQueryOptions } from './booking';
export { getBookingDisplayName, formatDayMonthYear, formatDayMonthYearRange } from './display';
export { DateFormatService, dateFormatService, type UserDateFormat } from './date-format';
export {
  ICAL_AUTO_PUBLISH_EVENT,
  requestIcalAutoPublish,
  onIcalAutoPublish,
  type AutoPublishDetail,
} from './auto-publish';
export {
  parseDayIndex,
  formatDayIndex,
  reservationDayRange,
  isStatusShown,
  intersectDayRanges,
  splitIntoWeekSegments,
  packWeekSegments,
  layoutWeekLanes,
  layoutMonthSegments,
  buildMonthGrid,
  buildYearDayMap,
  localDateString,
  localDayIndex,
  mondayOf,
  runMonthlyLanesSelfTest,
  type LayoutInput,
  type MonthGrid,
  type MonthSegment,
  type WeekBar,
} from './calendar/layout';
export { connectProjectSave } from './calendar/ports';
/** The calendar page, loaded on first visit. */
export const loadCalendar = () => import('./calendar/Calendar');
/** The home page, loaded on first visit. */
export const loadDashboard = () => import('./dashboard/Dashboard');
/** The bookings page, loaded on first visit. */
export const loadBookingsPage = () => import('./bookings/Bookings');
export { connectBookingsProject, type BookingsProjectPort, type ListedProject } from './bookings/ports';
export {
  mergeBookings,
  filterBookings,
  getStayPhase,
  madridDay,
  sortBookings,
  type ListedBooking,
  type StayPhase,
  type SortKey,
} from './bookings/list';
export { getTodayInTimezone, getDateString, type ArrivalRecord } from './dashboard/arrivals';
