// Settings: the tabs of the settings page.
export { SyncTab, SyncTabIcon, SYNC_TAB_LABEL, type SyncTabProps } from './SyncTab';
export { PoliciesTab, POLICIES_TAB_LABEL } from './PoliciesTab';
