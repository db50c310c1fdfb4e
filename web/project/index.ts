// The project subsystem's entry: the one library and the one manager of the page.
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';

export const projectPersistence = new ProjectPersistence();
export const projectManager = new ProjectManager({ persistence: projectPersistence });

export { ProjectManager, ProjectPersistence };
export type {
  ProjectHome,
  SqliteLoadOptions,
  StorageMode,
  FileSaveState,
  SyncPort,
  DemoGenerator,
} from './ProjectManager';
export type { StoredProject, StoredProjectEntry, ProjectMode } from './ProjectPersistence';
