export { runFinancialImport, type FinancialImportResult, type FinancialImportOptions } from './financial';
export {
  runTravelerImport,
  pendingTravelersCsv,
  pendingTravelersFileName,
  type PendingTraveler,
  type TravelerImportMode,
  type TravelerImportResult,
} from './travelers';
export { runDataIntegrityCheck } from './integrity';
export type { ImportLog, ImportProgress, LogMark } from './run';
