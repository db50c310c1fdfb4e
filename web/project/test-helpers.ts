// The project room's test kit: what tests and benchmark runs outside the room drive the
// managers and homes with.
export { FileHome, FolderHome, WorkspaceHome } from './homes';
export { memoryKeys } from './browser-keys';
export { cliHost } from './host-cli.test-support';
export { ProjectFileProvider } from './ProjectFileProvider';
export { ProjectManager } from './ProjectManager';
export { ProjectPersistence } from './ProjectPersistence';
export { WorkspaceManager } from './WorkspaceManager';
