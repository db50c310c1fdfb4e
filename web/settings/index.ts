// Settings: the tabs of the settings page.
export { SyncTab, SyncTabIcon, SYNC_TAB_LABEL, type SyncTabProps } from './SyncTab';
export { PoliciesTab, POLICIES_TAB_LABEL } from './PoliciesTab';
export type { SettingsPorts, SettingsEnv, DataImportOutcome, StructureImportOutcome } from './ports';
/** The settings page, loaded on first visit. */
export const loadSettings = () => import('./Settings');
export type { DiagnosticsManager, DiagnosticsPorts, QualityAssurancePorts, SyncEngineFactory } from './ports';
/** The diagnostics page, loaded on first visit and bound to the shell's ports. */
export const loadDiagnostics = async (ports: import('./ports').DiagnosticsPorts) => {
  const { createDiagnosticsPage } = await import('./Diagnostics');
  return { Diagnostics: createDiagnosticsPage(ports) };
};
/** The test bench page, loaded on first visit and bound to the shell's ports. */
export const loadQualityAssurance = async (ports: import('./ports').QualityAssurancePorts) => {
  const { createQualityAssurancePage } = await import('./QualityAssurance');
  return { QualityAssurance: createQualityAssurancePage(ports) };
};
export { QaBench, isBookingComSource, type TerminalLine } from './qa-bench';
export { runScan, type ScanResult } from './diagnostics-scan';
