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
  type MovementType,
} from './store';
export * from './csv';
