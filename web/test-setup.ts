import initSqlJs from 'sql.js';
import { setSqlEngineLoader } from './store/engine';

// In Node the engine and its compiled module come straight from node_modules.
setSqlEngineLoader(() => initSqlJs());
