import type { ComponentType } from 'react';

/** The channel-sync scheduler: runs while a project is open. */
export interface SyncSchedulerPort {
  /** Runs a pass now and then one every interval, unless set to manual. */
  start(): void;
  stop(): void;
  /** Called after each pass (the start's, every interval's, one asked for); returns the unsubscribe. */
  onPassEnd(listener: () => void): () => void;
}

/** The cloud-sync coordinator, as far as the frame shows it (a badge while a sync runs). */
export interface SyncCoordinatorPort {
  subscribe(listener: (syncing: boolean) => void): () => void;
}

/**
 * Parts of the frame contributed by other subsystems when they are present. The frame
 * works without each of them (no scheduler, no cloud badge, no iCal console).
 */
export const integrations: {
  syncScheduler: SyncSchedulerPort | null;
  syncCoordinator: SyncCoordinatorPort | null;
  ICalDebugConsole: ComponentType<{ isOpen: boolean; onClose: () => void }> | null;
} = {
  syncScheduler: null,
  syncCoordinator: null,
  ICalDebugConsole: null,
};
