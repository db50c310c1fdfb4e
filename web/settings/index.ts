// Settings: the tabs of the settings page.
export { SyncTab, SyncTabIcon, SYNC_TAB_LABEL, type SyncTabProps } from './SyncTab';
export { PoliciesTab, POLICIES_TAB_LABEL } from './PoliciesTab';
export type { SettingsPorts, SettingsEnv, DataImportOutcome, StructureImportOutcome } from './ports';
/** The settings page, loaded on first visit. */
export const loadSettings = () => import('./Settings');
