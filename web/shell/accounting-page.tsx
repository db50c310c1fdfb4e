// The ledger page with what it needs from the rooms below the shell.
import * as guests from '../guests';
import { loadAccountingPage, type LedgerPorts } from '../accounting';
import { ProjectManager, projectManager, projectPersistence } from '../project';
import { stableColorById } from '../pricing';

type ScanDocument = LedgerPorts['scanDocument'];

// The document reader comes with the guests' OCR; until that room offers it, a scan reports
// that it cannot run and the form is filled by hand.
const scanDocument: ScanDocument = (image, onProgress) => {
  const reader = (guests as unknown as { scanDocument?: ScanDocument }).scanDocument;
  return reader ? reader(image, onProgress) : Promise.reject(new Error('OCR not available'));
};

const ports: LedgerPorts = {
  getStore: () => projectManager.getStore(),
  saveProject: () => projectManager.saveProject(),
  isProjectEmpty: () => projectManager.isProjectEmpty(),
  getCurrentProjectId: () => projectManager.getCurrentProjectId(),
  listProjects: () => projectPersistence.listProjects(),
  triggerDownload: (blob, name) => ProjectManager.triggerDownload(blob, name),
  colorOf: stableColorById,
  scanDocument,
};

export async function loadAccounting() {
  const { Accounting: Page } = await loadAccountingPage();
  const Accounting = () => <Page ports={ports} />;
  return { Accounting };
}
