import type { SQLiteStore } from '../store';

/** A library project as the diagnosis lists it. */
export interface LedgerProject {
  id: string;
  name: string;
  sizeBytes?: number;
}

/** What the ledger page takes from the rooms above it; the shell wires them in. */
export interface LedgerPorts {
  getStore: () => SQLiteStore;
  saveProject: () => Promise<void>;
  isProjectEmpty: () => boolean;
  listProjects: () => Promise<LedgerProject[]>;
  triggerDownload: (blob: Blob, filename: string) => void;
  /** The palette colour of an id without a colour of its own. */
  colorOf: (id: string) => string;
  /** Reads a photo's text on the device; rejects when the reader cannot run. */
  scanDocument: (
    image: File,
    onProgress: (fraction: number) => void,
  ) => Promise<{ raw_text?: string | null }>;
}
