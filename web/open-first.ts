// Imported by the app entry right after the engine: on the desktop the remembered workspace
// is asked of the host now, so the host reads it while the rest of the app's modules are
// evaluated; the open at start-up then takes that answer.
import { readRememberedWorkspaceAhead, startupRequest } from './project';

if (startupRequest(window.location) === 'open') readRememberedWorkspaceAhead();
