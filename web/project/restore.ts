// Restoring a full backup as a new library project, with the steps told to the user.
import { logger, notifyDataChanged } from '../store';
import { extractBackupDatabase } from './backup';
import { KEYS } from './browser-keys';
import { localeDate, type ChosenFile, type ManagerOps } from './ops';
import { checkImportedSqlite } from './sqlite-check';

/**
 * The database is checked and opened beside the current one; only when it is open and
 * stored does it replace the current project, so a failed restore leaves the previous
 * database and identity in place. Runs under the manager's lock.
 */
export async function restoreFullBackup(
  ops: ManagerOps,
  file: ChosenFile,
  report: (text: string) => void,
): Promise<true> {
  const resume = ops.pauseAutoSave();
  try {
    await ops.waitForFileSave();
    report('Leyendo archivo ZIP...');
    // A large database is held once at a time where it can be: neither the ZIP nor the
    // extracted bytes stay referenced once the next step has what it needs.
    let extracted: Uint8Array | null = await extractBackupDatabase(new Uint8Array(await file.arrayBuffer()));
    const takeExtracted = () => {
      const bytes = extracted!;
      extracted = null;
      return bytes;
    };
    report('Extrayendo base de datos...');
    const id = `proj_restored_${Date.now()}`;
    const name = `Restored ${localeDate()}`;
    report('Cargando base de datos...');
    await ops.openPrepared({ id, mode: 'real' }, async (store) => {
      try {
        await store.load(await checkImportedSqlite(takeExtracted()), { projectId: id });
      } catch (err) {
        const detail = err instanceof Error && err.message ? ` Detalles: ${err.message}` : '';
        throw new Error(`La base de datos del backup es inválida o está corrupta.${detail}`);
      }
      report('Persistiendo en almacenamiento local...');
      await ops.persist(store, id, 'real', name);
    });
    report('Configurando sincronización manual y pendiente...');
    ops.channelSchedule.setInterval('MANUAL');
    ops.keys.set(KEYS.syncPending, 'true');
    const store = ops.getStore();
    const counts = await store.getCounts().catch(() => null);
    const connections = await store.query('SELECT id FROM channel_connections').catch(() => []);
    report('Restauración completada con éxito.');
    report(`- Reservas: ${counts?.bookings ?? 0}`);
    report(`- Movimientos: ${counts?.accounting ?? 0}`);
    report(`- Conexiones iCal: ${connections.length}`);
    report('- Sync Restore Status: PENDING (Manual required)');
    ops.keys.set(KEYS.lastRestoreDate, new Date().toISOString());
    notifyDataChanged('all');
    return true;
  } catch (err) {
    logger.error('Full Restore Failed', err);
    report(`ERROR: ${err instanceof Error ? err.message : String(err)}`);
    resume();
    throw err;
  }
}
