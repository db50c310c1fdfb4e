// The two housekeeping pages load with the core (no lazy chunk of their own).
export { CleaningPage, MaintenancePage } from '../housekeeping';
