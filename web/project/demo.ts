// The demo project: one library project, generated once and reopened after that.
import type { SQLiteStore } from '../store';
import type { ManagerOps } from './ops';

export const DEMO_PROJECT_ID = 'demo_project';
export const DEMO_PROJECT_NAME = 'DEMO Varnelo';

/** Fills a fresh database with the demo project's data. */
export type DemoGenerator = (store: SQLiteStore, onProgress?: (text: string) => void) => Promise<void>;

/** Generates the demo into a fresh database and opens it. Runs under the manager's lock. */
export async function generateDemo(
  ops: ManagerOps,
  generate: DemoGenerator | undefined,
  report: (text: string) => void,
): Promise<void> {
  if (!generate) throw new Error('Demo data generator is not available in this build');
  await ops.openPrepared(
    { id: DEMO_PROJECT_ID, mode: 'demo' },
    async (store) => {
      await generate(store, report);
      report('Guardando proyecto...');
      await ops.persist(store, DEMO_PROJECT_ID, 'demo', DEMO_PROJECT_NAME);
    },
    true,
  );
}
