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

/** What the tools page takes from the project manager; the shell wires it in. */
export interface ToolsPorts {
  getStore: () => SQLiteStore;
  saveProject: () => Promise<void>;
  exportFullBackupZip: () => Promise<{ blob: Blob; filename: string }>;
  exportProjectDataOnly: () => Promise<void>;
  exportProjectStructureOnly: () => Promise<void>;
  importProjectDataOnly: (text: string) => Promise<DataRestoreResult>;
  importProjectStructureOnly: (text: string) => Promise<StructureRestoreResult>;
  triggerDownload: (blob: Blob, filename: string) => void;
}
