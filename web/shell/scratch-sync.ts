// A channel-sync engine bound to a store of the caller's own (the test bench's scratch store),
// apart from the open project: it never saves a project and is never a demo.
import { SyncEngine } from '../channels';
import type { SQLiteStore } from '../store';

export function scratchSyncEngine(store: () => SQLiteStore): SyncEngine {
  return new SyncEngine({
    project: () => ({
      store,
      isProjectLoaded: () => true,
      currentMode: () => 'real',
      currentProjectId: () => store().getProjectScopeId(),
      saveProject: async () => {},
    }),
  });
}
