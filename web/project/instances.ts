// The page's one library, manager and homes, and the sync coordinator. The entry wires them
// together; the start screens and the vault read them from here, not through the entry.
import { invoke, isDesktopRuntime, openFolderDialog } from '../host';
import { LaterSyncCoordinator } from '../sync';
import { FileHome, FolderHome, WorkspaceHome } from './homes';
import type { DemoGenerator } from './demo';
import type { HostCommands } from './host';
import { ProjectFileProvider } from './ProjectFileProvider';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { WorkspaceManager } from './WorkspaceManager';

const host: HostCommands = { isDesktop: isDesktopRuntime, invoke };

// The demo's generator and its sample data load only when a demo is made.
const demoGenerator: DemoGenerator = async (store, onProgress) =>
  (await import('./demo-generator')).demoGenerator(store, onProgress);

export const projectPersistence = new ProjectPersistence();
export const syncCoordinator: LaterSyncCoordinator = new LaterSyncCoordinator({
  getStore: () => projectManager.getStore(),
  getCurrentProjectId: () => projectManager.getCurrentProjectId(),
  // The host's engine works on a project folder: only when the open project lives in one.
  getProjectFolder: () =>
    projectManager.getCurrentHome() === folderHome.name ? folderHome.getLocation() : null,
  isDesktop: isDesktopRuntime,
  invoke: (cmd, args, options) => invoke(cmd, args, options),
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
