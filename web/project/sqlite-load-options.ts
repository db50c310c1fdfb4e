// How a database that a home (or a restore) holds as bytes is opened: shared by the homes,
// which ask for it, and the open module, which does it.
import type { ProjectMode } from './ProjectPersistence';

export interface SqliteLoadOptions {
  projectId: string;
  /** Other ids the project is known by: rows stamped with them are brought into the store's scope. */
  aliasIds?: readonly string[];
  name?: string;
  mode: ProjectMode;
  setAsActive?: boolean;
  startAutoSave?: boolean;
  persistToIdb?: boolean;
  /** The home the bytes came from (its name); saves go there. None: the library. */
  home?: string;
  /**
   * Called once the bytes are the open project, before any other manager operation can
   * run: the home records there where the project lives, so no save finds it half-switched.
   */
  onOpened?: () => void;
  /**
   * `lastModified` of the library copy these bytes stand for (a linked file's project):
   * later library saves never replace a copy that another tab wrote after it.
   */
  libraryBase?: number | null;
}
