// The project subsystem's entry: the one library and the one manager of the page, with the
// homes a project can live in and the sync coordinator.
import { invoke, isDesktopRuntime, openFolderDialog } from '../host';
import { SyncCoordinator } from '../sync';
import { demoGenerator } from './demo-generator';
import { FileHome, FolderHome, WorkspaceHome } from './homes';
import type { HostCommands } from './host';
import { ProjectFileProvider } from './ProjectFileProvider';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { guardUnsavedWork } from './unload-guard';
import { WorkspaceManager } from './WorkspaceManager';

const host: HostCommands = { isDesktop: isDesktopRuntime, invoke };

export const projectPersistence = new ProjectPersistence();
export const syncCoordinator: SyncCoordinator = new SyncCoordinator({
  getStore: () => projectManager.getStore(),
  getCurrentProjectId: () => projectManager.getCurrentProjectId(),
  // The host's engine works on a project folder: only when the open project lives in one.
  getProjectFolder: () =>
    projectManager.getCurrentHome() === folderHome.name ? folderHome.getLocation() : null,
  isDesktop: isDesktopRuntime,
  invoke: (cmd, args) => invoke(cmd, args),
  persist: () => projectManager.saveProject(),
});
export const projectManager = new ProjectManager({
  persistence: projectPersistence,
  sync: syncCoordinator,
  demoGenerator,
});
export const workspaceManager = new WorkspaceManager(host);
export const workspaceHome = new WorkspaceHome(workspaceManager, host);
export const folderHome = new FolderHome(host, () => projectManager, syncCoordinator, openFolderDialog);
export const fileHome = new FileHome(() => projectManager, new ProjectFileProvider(), isDesktopRuntime);

/**
 * At start-up, before the rest of the app is evaluated: on the desktop the host is asked for
 * the remembered workspace at once, the open start-up runs first (see `WorkspaceHome`).
 */
export function readRememberedWorkspaceAhead(): void {
  const path = workspaceManager.getWorkspacePath();
  if (path) workspaceManager.readAhead(path);
}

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
