import { alertAsync, confirmAsync, copyToClipboard, isDesktopRuntime } from '../host';
import { smtpService, type SmtpResult, type SmtpSettings } from '../comms';
import type { SQLiteStore } from '../store';
import type { SyncResult } from '../sync';
import { generatePublicToken, publicWorkerConfig, publishAvailability } from '../website';

export interface DataImportOutcome {
  success: boolean;
  errors?: Record<string, string>;
}
export interface StructureImportOutcome {
  success: boolean;
  error?: string;
}

/** What the settings page takes from the project manager; the shell wires it in. */
export interface SettingsPorts {
  getStore: () => SQLiteStore | null;
  /** False when the user kept the project open (its changes could not be saved). */
  closeProject: () => Promise<boolean>;
  exportFullBackupZip: () => Promise<{ blob: Blob; filename: string }>;
  triggerDownload: (blob: Blob, filename: string) => void;
  exportProjectDataOnly: () => Promise<void>;
  exportProjectStructureOnly: () => Promise<void>;
  /** The file's text or the file itself (read off the page's thread); progress as rows. */
  importProjectDataOnly: (
    file: string | Blob,
    progress?: (p: { step: string; done: number; total: number }) => void,
  ) => Promise<DataImportOutcome>;
  importProjectStructureOnly: (file: string | Blob) => Promise<StructureImportOutcome>;
  /** Waits for the saves that run and saves what is left; rejects when the user keeps the page. */
  saveBeforeReload: () => Promise<void>;
  sync: {
    syncUp(force?: boolean): Promise<SyncResult>;
    syncDown(force?: boolean): Promise<SyncResult>;
    /** Tells the window the sync address (its requests to it are then not subject to CORS). */
    allowServer?(url: string): Promise<void>;
    /** What a run the owner did not start here met and no tab has shown yet, once. */
    takeNotice?(): Promise<string | null>;
  };
}

/** The page's ties to the browser and the services below it; tests give their own. */
export interface SettingsEnv {
  reload: () => void;
  confirm: (message: string) => Promise<boolean>;
  alert: (message: string) => Promise<void> | void;
  /** An empty helper window, or null where none opens. */
  openWindow: () => Window | null;
  storage: () => Storage | null;
  copy: (text: string) => Promise<boolean>;
  sendEmail: (to: string, subject: string, html: string, settings: SmtpSettings) => Promise<SmtpResult>;
  publish: typeof publishAvailability;
  generateToken: () => string;
  workerConfig: Pick<typeof publicWorkerConfig, 'url' | 'setUrl' | 'adminKey' | 'setAdminKey'>;
}

function browserStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function defaultEnv(): SettingsEnv {
  return {
    reload: () => window.location.reload(),
    confirm: confirmAsync,
    alert: alertAsync,
    // The desktop window opens no second window (it would have no bridge): downloads go
    // through the window's own download handler instead.
    openWindow: () => {
      if (isDesktopRuntime()) return null;
      try {
        return window.open('', '_blank');
      } catch {
        return null;
      }
    },
    storage: browserStorage,
    copy: copyToClipboard,
    sendEmail: (to, subject, html, settings) => smtpService.sendEmail(to, subject, html, settings),
    publish: publishAvailability,
    generateToken: generatePublicToken,
    workerConfig: publicWorkerConfig,
  };
}

export const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The developer pages: what they take from the rooms above them, wired by the shell.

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
