// The project subsystem's entry: the one library and the one manager of the page, with the
// homes a project can live in and the sync coordinator.
import { fileHome, folderHome, projectManager, workspaceHome, workspaceManager } from './instances';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { guardUnsavedWork } from './unload-guard';
import { WorkspaceManager } from './WorkspaceManager';

export {
  fileHome,
  folderHome,
  projectManager,
  projectPersistence,
  readRememberedWorkspaceAhead,
  syncCoordinator,
  workspaceHome,
  workspaceManager,
} from './instances';

// Start-up tries them in this order, then the library's active project.
projectManager.registerHome(workspaceHome);
projectManager.registerHome(folderHome);
projectManager.registerHome(fileHome);

// A restore into the open workspace saves its changes first and holds its saves until it reopens.
workspaceManager.setReplaceGuard(() => projectManager.prepareForReplace(workspaceHome.name));
// The browser asks before unsaved work is dropped; the desktop window's close waits for the save.
guardUnsavedWork(projectManager, typeof window === 'undefined' ? undefined : window);

export { ProjectManager, ProjectPersistence, WorkspaceManager };
export { SaveBadge } from './SaveBadge';
export { demoGenerator, seededRandom, type RandomSource } from './demo-generator';
export { startupRequest } from './startup';
export { StartScreen } from './StartScreen';
/** The backup vault page, loaded on first visit. */
export const loadBackupVault = () => import('./BackupVault');
export {
  KEYS,
  SESSION_KEYS,
  STARTUP_KEYS,
  SYNC_STATE_PREFIX,
  browserKeys,
  sessionKeys,
  type KeyName,
} from './browser-keys';
export type {
  ProjectHome,
  SqliteLoadOptions,
  StorageMode,
  FileSaveState,
  SaveStatus,
  SyncPort,
  DemoGenerator,
} from './ProjectManager';
export type { StoredProject, StoredProjectEntry, ProjectMode } from './ProjectPersistence';
