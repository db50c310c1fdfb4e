export {
  registerAccountingStore,
  type AccountingBooking,
  type AccountingPayment,
  type AccountingMovement,
  type AccountingMonthRow,
  type AccountingSummaryRow,
  type BucketFilter,
  type FiscalProfile,
  type KeyedBooking,
  type LedgerMovement,
  type MovementType,
} from './store';
export * from './csv';
export type { LedgerPorts, LedgerProject } from './ports';
/** The ledger page, loaded on first visit. */
export const loadAccountingPage = () => import('./Accounting');
export {
  runFinancialImport,
  runTravelerImport,
  runDataIntegrityCheck,
  pendingTravelersCsv,
  type FinancialImportResult,
  type TravelerImportResult,
  type PendingTraveler,
} from './import';
export type { ToolsPorts } from './tools/ports';
/** The data tools page, loaded on first visit. */
export const loadImportersPage = () => import('./tools/Importers');
