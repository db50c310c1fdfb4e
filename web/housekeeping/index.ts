// Housekeeping: cleaning tasks made from each day's departures and worked through their
// checklists, and maintenance issues reported, assigned and resolved.
export { registerHousekeepingStore } from './store';
export { CleaningTaskService } from './CleaningTaskService';
// The pages (with their modals and the checklist's schemas) are fetched the first time their
// route is shown: a start opens neither.
export const loadCleaningPage = () => import('./CleaningPage');
export const loadMaintenancePage = () => import('./MaintenancePage');
export type { CleaningChecklistModalProps } from './CleaningChecklistModal';
export type { MaintenanceIssueModalProps } from './MaintenanceIssueModal';
export { localDateIso } from './dates';
export {
  DEFAULT_CHECKLIST,
  URGENT_NOTE,
  type CleaningTask,
  type CleaningTaskStatus,
  type CleaningTemplate,
  type CleaningTaskPhoto,
  type IssuePriority,
  type IssueStatus,
  type MaintenanceIssue,
  type MaintenancePhoto,
} from './records';
