// Leaving the page with unsaved work: the browser asks first (and a save starts meanwhile),
// and the desktop window's close waits for the save through `__varneloBeforeClose`.
import { KeptOpenError, type ProjectManager } from './ProjectManager';

export interface HostCloseHook {
  /**
   * Called by the desktop window before it closes; it closes once the promise resolves, and
   * stays open when it resolves false (the user kept the unsaved changes).
   */
  __varneloBeforeClose?: () => Promise<boolean>;
}

export function guardUnsavedWork(pm: ProjectManager, target: (Window & HostCloseHook) | undefined): void {
  if (!target || typeof target.addEventListener !== 'function') return;
  target.addEventListener('beforeunload', (event) => {
    if (!pm.hasUnsavedWork()) return;
    // If the user stays, the changes are saved by then.
    pm.saveInBackground();
    event.preventDefault();
    // Engines that predate preventDefault here ask only when a return value is set.
    (event as { returnValue: unknown }).returnValue = '';
  });
  target.__varneloBeforeClose = () =>
    pm.saveBeforeClose().then(
      () => true,
      (err: unknown) => {
        if (err instanceof KeptOpenError) return false;
        throw err;
      },
    );
}
