// Imported first by the app entry: every start opens a database, so the SQLite engine starts
// compiling before the rest of the app's modules are even evaluated.
import { loadSqlEngine } from './store';

void loadSqlEngine().catch(() => undefined);
