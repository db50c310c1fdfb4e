import type { ProjectCounts, SQLiteStore } from '../../store';

export interface DataRestoreResult {
  success: boolean;
  counts?: Record<string, number>;
  realCounts?: ProjectCounts;
  errors: Record<string, string>;
  wasLegacy?: boolean;
}

export interface StructureRestoreResult {
  success: boolean;
  properties?: number;
  apartments?: number;
  settings?: number;
  wasLegacy?: boolean;
  error?: string;
}

/** A JSON exchange file opened for a restore: parsed, its lists fetched in stretches. */
export interface OpenedExchangeFile {
  readonly head: {
    readonly keys: readonly string[];
    readonly appVersion: unknown;
    readonly schemaVersion: unknown;
    readonly lengths: Readonly<Record<string, number>>;
  };
  rows(key: string, from: number, count: number): Promise<unknown[]>;
  close(): void;
}

/** How far a data restore has come: `done` of `total` rows of its step. */
export interface RestoreProgress {
  step: 'rows' | 'calendar' | 'save';
  key?: string;
  done: number;
  total: number;
}

/** What the tools page takes from the project manager; the shell wires it in. */
export interface ToolsPorts {
  getStore: () => SQLiteStore;
  saveProject: () => Promise<void>;
  exportFullBackupZip: () => Promise<{ blob: Blob; filename: string }>;
  exportProjectDataOnly: () => Promise<void>;
  exportProjectStructureOnly: () => Promise<void>;
  openExchangeFile: (file: Blob) => Promise<OpenedExchangeFile>;
  importProjectDataOnly: (
    file: OpenedExchangeFile,
    progress?: (p: RestoreProgress) => void,
  ) => Promise<DataRestoreResult>;
  importProjectStructureOnly: (file: OpenedExchangeFile) => Promise<StructureRestoreResult>;
  triggerDownload: (blob: Blob, filename: string) => void;
}
