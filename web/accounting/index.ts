import './store';

export type { AccountingBooking, AccountingPayment } from './store';
