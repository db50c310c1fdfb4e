// The ledger page with what it needs from the rooms below the shell.
import { scanDocument } from '../guests';
import { loadAccountingPage, type LedgerPorts } from '../accounting';
import { ProjectManager, projectManager, projectPersistence } from '../project';
import { stableColorById } from '../pricing';

const ports: LedgerPorts = {
  getStore: () => projectManager.getStore(),
  saveProject: () => projectManager.saveProject(),
  isProjectEmpty: () => projectManager.isProjectEmpty(),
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
