// Settings: the tabs of the settings page.
export { SyncTab, SyncTabIcon, SYNC_TAB_LABEL, type SyncTabProps } from './SyncTab';
