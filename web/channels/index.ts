// The channel manager's entry: connections and calendar events, the iCal fetch and parser,
// their debug log and console, the public calendar export and the channel-manager page.
export { PublicCalendarExporter, publicCalendarExporter, type PublicCalendar } from './public-calendar';
/** The channel-manager page, loaded on first visit. */
export const loadChannelManager = () => import('./ChannelManager');
/** The channel-sync scheduler and the iCal debug console, loaded after the first page. */
export const loadChannelSync = () => import('./sync-entry');
export { onAnyPassEnd } from './pass-end';
export {
  registerChannelStore,
  mirrorEventId,
  type ChannelConnection,
  type CalendarEvent,
  type MirroredBooking,
} from './store';
export {
  type ProvisionalBooking,
  type ProposalStatus,
  type CapturedPolicy,
  type CancellationOutcome,
  type WebHoldRequest,
} from './proposals';
export { CancellationService, cancellationService } from './cancellation';
export { reconcileBookings } from './reconcile';
export { SyncEngine, syncEngine, type ApartmentSyncResult, type SyncOptions } from './sync-engine';
export { SyncScheduler, SYNC_INTERVAL_KEY, readStoredInterval, type SyncInterval } from './sync-scheduler';
export { ICalExporter, icalExporter, escapeText, type ExportedBooking } from './ical-export';
export { ICalPublisher, icalPublisher, MISSING_ADMIN_KEY, type PublishResult } from './ical-publish';
export { PublicPricingService, publicPricingService, type PublicPricingData } from './public-pricing';
export {
  connectChannelProject,
  connectChannelOnline,
  connectChannelDates,
  type ChannelProjectPort,
  type OnlinePort,
  type ChannelDatesPort,
} from './ports';
export { matchEventToProvisional } from './provisional-match';
export { mergeEventIntoBooking } from './merge-event';
export { parseGuestAndPrice } from './guest-price';
export { CHANNEL_PRIORITY, getChannelPriority, effectivePriority } from './priority';
export {
  CHANNEL_WORKER_URL,
  CHANNEL_WORKER_URL_KEY,
  CHANNEL_WORKER_ADMIN_KEY_KEY,
  channelWorkerAdminKey,
  ICAL_EXPORT_UID_DOMAIN,
  ICAL_IMPORT_UID_DOMAIN,
  PROXY_URL_KEY,
  PUBLIC_PROXIES,
  channelWorkerUrl,
  connectOnlineState,
} from './config';
export {
  ICalDebugLog,
  icalDebugLog,
  ICAL_DEBUG_LOGS_KEY,
  type ICalDebugEntry,
  type ICalLogLevel,
  type ICalLogStep,
  type ICalLogSink,
} from './debug-log';
export { ICalDebugConsole } from './ICalDebugConsole';
export { redactUrl, redactUrls } from './redact';
export {
  parseICal,
  parseICalInSlices,
  isBlockSummary,
  ICalFeedRefused,
  FEED_LIMITS,
  NO_LIMITS,
  type ICalLimits,
  unfoldICalLines,
  unfoldICalBytes,
  parseICalDate,
  parseICalDuration,
  type ParsedICalEvent,
} from './ical-parser';
export {
  ApiChannelAdapter,
  ChannelPullError,
  ICalChannelAdapter,
  REQUEST_TIMEOUT_MS,
  fetchViaProxy,
  getChannelAdapter,
  getProxyUrl,
  rotateProxy,
  type ChannelAdapter,
  type ICalEvent,
  type PullResult,
} from './ical-fetch';
