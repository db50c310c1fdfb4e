// The demo project: one library project, generated once and reopened after that.
import { logger, notifyDataChanged, type SQLiteStore } from '../store';
import type { LibraryCopies } from './library';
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

/** What opening the demo needs besides the generation. */
export interface DemoPort {
  library: Pick<LibraryCopies, 'record' | 'delete'>;
  /** Opens the stored demo; false when it does not open. */
  reopen(id: string): Promise<boolean>;
  /** Generates and opens a new demo (queued on the manager's lock). */
  generate(report: (text: string) => void): Promise<void>;
}

/** Reopens the stored demo, or generates a new one when there is none or it does not open. */
export async function openDemo(port: DemoPort, report: (text: string) => void): Promise<true> {
  if (await port.library.record(DEMO_PROJECT_ID)) {
    report('Cargando proyecto demo existente...');
    if (await port.reopen(DEMO_PROJECT_ID)) return true;
    await port.library.delete(DEMO_PROJECT_ID).catch(() => {});
  }
  report('Inicializando nueva demo...');
  try {
    await port.generate(report);
  } catch (err) {
    logger.error('Error creating demo project:', err);
    throw err;
  }
  notifyDataChanged('all');
  return true;
}
