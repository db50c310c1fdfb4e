import { useSyncExternalStore } from 'react';
import { projectManager } from '../project';
import type { ProjectManager } from '../project';

let version = 0;
projectManager.subscribe(() => {
  version++;
});

/** Re-renders the caller whenever the open project, its store or its state changes. */
export function useProjectManager(): ProjectManager {
  useSyncExternalStore(
    (onChange) => projectManager.subscribe(onChange),
    () => version,
  );
  return projectManager;
}
