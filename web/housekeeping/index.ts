// Housekeeping: cleaning tasks made from each day's departures and worked through their
// checklists, and maintenance issues reported, assigned and resolved.
export { registerHousekeepingStore } from './store';
export { CleaningTaskService } from './CleaningTaskService';
export { CleaningPage } from './CleaningPage';
export { CleaningChecklistModal, type CleaningChecklistModalProps } from './CleaningChecklistModal';
export { MaintenancePage } from './MaintenancePage';
export { MaintenanceIssueModal, type MaintenanceIssueModalProps } from './MaintenanceIssueModal';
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
