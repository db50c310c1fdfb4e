import { describe, expect, it } from 'vitest';
import { call } from './host';
import { describeHostError, HostCommandError, hostTextOf, WORKSPACE_OPEN_ELSEWHERE } from './host-errors';

describe('host error texts for the user', () => {
  it.each([
    ['open_workspace', 'Workspace is already open in another window', WORKSPACE_OPEN_ELSEWHERE],
    ['setup_workspace', 'Workspace is already open in another window', WORKSPACE_OPEN_ELSEWHERE],
    [
      'restore_backup',
      'Safety backup before restore failed: ZIP finalize failed: No space left on device',
      'No se restauró: la copia de seguridad previa falló. ZIP finalize failed: No space left on device',
    ],
    [
      'open_workspace',
      'Missing database.sqlite in workspace',
      'No se pudo abrir el espacio de trabajo. Missing database.sqlite in workspace',
    ],
    [
      'save_workspace',
      'Failed writing /w/database.sqlite: No space left on device (os error 28)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo escribir el archivo: no queda espacio en el disco.',
    ],
    [
      'save_workspace',
      'Failed writing temp /w/database.sqlite.tmp: Read-only file system (os error 30)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo escribir el archivo: la carpeta es de solo lectura.',
    ],
    [
      'save_workspace',
      'Failed creating dir /w/backups: Not a directory (os error 20)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo crear la carpeta: una parte de la ruta no es una carpeta.',
    ],
    [
      'save_workspace',
      'Failed renaming temp into /w/database.sqlite: Operation not permitted (os error 1)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo sustituir el archivo: no hay permiso.',
    ],
    [
      'save_workspace',
      'Workspace folder does not exist',
      'No se pudo guardar el espacio de trabajo. Causa: la carpeta del espacio de trabajo no existe o no se puede leer.',
    ],
    [
      'restore_backup',
      'Backup refused: database entry inflates to 1073741824 bytes from 1048576, over 100 times its compressed size',
      'La copia no se ha restaurado: su base de datos se expandiría de 1 MB a 1024 MB, algo que ninguna base de datos ' +
        'real hace. El archivo está dañado o manipulado; no se ha cambiado nada.',
    ],
    [
      'restore_backup',
      'Backup refused: database entry of 1073741824 bytes does not fit in the memory available (536870912 bytes)',
      'La copia no se ha restaurado: su base de datos ocupa 1024 MB y no cabe en la memoria libre de este equipo ' +
        '(512 MB). No se ha cambiado nada.',
    ],
    [
      'create_backup',
      'Failed listing backups: x',
      'No se pudo crear la copia de seguridad. Failed listing backups: x',
    ],
    [
      'restore_backup',
      'Backup file not found',
      'No se pudo restaurar la copia de seguridad. Backup file not found',
    ],
    ['list_backups', '', 'No se pudo leer la lista de copias de seguridad.'],
    ['webdav_sync', 'boom', 'La aplicación de escritorio no pudo completar la operación. boom'],
  ])('%s failing with %j reads %j', (cmd, hostText, expected) => {
    expect(describeHostError(cmd, hostText)).toBe(expected);
  });

  it("a host rejection becomes the user's sentence and keeps the host's text; page errors pass as they are", async () => {
    const refusing = (reason: unknown) => ({
      isDesktop: () => true,
      invoke: <T>() => Promise.reject(reason) as Promise<T>,
    });
    const err = await call(refusing('Backup file not found'), 'restore_backup', {}).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(HostCommandError);
    expect((err as Error).message).toBe('No se pudo restaurar la copia de seguridad. Backup file not found');
    expect(hostTextOf(err)).toBe('Backup file not found');
    const own = new Error('Command x needs the desktop host');
    await expect(call(refusing(own), 'x', {})).rejects.toBe(own);
  });
});
