// What the developer pages take from the rooms above them, wired by the shell.
import type { SQLiteStore } from '../store';

/** The project manager as the diagnostics page reads it. */
export interface DiagnosticsManager {
  getStore(): SQLiteStore;
  getActivePropertyId(): string;
  readonly currentProjectId: string | null;
  readonly storageMode: string;
  readonly fileSaveState: string;
  readonly lastSyncedAt: number | null;
  readonly isSavingToFile: boolean;
  /** When the running linked-file write began (ms), or null while none runs. */
  readonly fileSaveStartedAt?: number | null;
  forceResetSavingState?(): void;
}

export interface DiagnosticsPorts {
  manager: DiagnosticsManager;
}

/** One channel sync run, as the engine reports it. */
export interface SyncRunResult {
  processed: number;
  conflicts: number;
  errors: string[];
}

/** The sync engine bound to a store of the caller's choosing. */
export type SyncEngineFactory = (store: () => SQLiteStore) => {
  syncApartment(apartmentId: string): Promise<SyncRunResult>;
};

export interface NetworkPort {
  isOnline(): boolean;
  subscribe(listener: (online: boolean) => void): () => void;
}

export interface QualityAssurancePorts {
  /** A sync engine working on the given store (the test bench's scratch store). */
  createSyncEngine: SyncEngineFactory;
  network: NetworkPort;
}
