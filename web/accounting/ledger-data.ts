// What the ledger page loads once and hands to each of its tabs.
import type { ProjectCounts } from '../store';
import type { LedgerProject } from './ports';
import type { AccountingMonthRow, AccountingSummaryRow, FiscalProfile, LedgerMovement } from './store';
import type { LedgerApartment, LedgerProperty } from './view';

export interface LedgerData {
  movements: LedgerMovement[];
  properties: LedgerProperty[];
  apartments: LedgerApartment[];
  fiscal: FiscalProfile | null;
  summary: AccountingSummaryRow[];
  series: AccountingMonthRow[];
  counts: ProjectCounts | null;
  projects: LedgerProject[];
}

/** Before the first load has answered. */
export const NO_DATA: LedgerData = {
  movements: [],
  properties: [],
  apartments: [],
  fiscal: null,
  summary: [],
  series: [],
  counts: null,
  projects: [],
};
