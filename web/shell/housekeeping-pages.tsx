import type { SQLiteStore } from '../store';
import { EmptyPage } from './empty-page';

// The two housekeeping pages load with the core; empty until their subsystem lands.
export const CleaningPage = (_props: { store: SQLiteStore }) => <EmptyPage name="CleaningPage" />;
export const MaintenancePage = (_props: { store: SQLiteStore }) => <EmptyPage name="MaintenancePage" />;
