// The channel manager's entry: the public calendar export and the channel-manager page.
export { PublicCalendarExporter, publicCalendarExporter, type PublicCalendar } from './public-calendar';
/** The channel-manager page, loaded on first visit. */
export const loadChannelManager = () => import('./ChannelManager');
