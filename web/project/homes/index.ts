// The homes a project can live in besides the browser's library: the desktop workspace, a
// desktop project folder and a linked project file. Each records where the project it
// opened lives, and its saves go there (never to whatever path is remembered for start-up).
export type { HomeContext, ProjectHome } from './context';
export { WorkspaceHome } from './workspace';
export { FolderHome } from './folder';
export { FileHome, FILE_MISSING_DB, NOT_A_PROJECT_FILE, SQLITE_NOT_LINKABLE } from './file';
