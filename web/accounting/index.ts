export { registerAccountingStore, type AccountingBooking, type AccountingPayment } from './store';
