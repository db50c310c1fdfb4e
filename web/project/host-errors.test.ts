import { describe, expect, it, vi } from 'vitest';
import { call } from './host';
import { describeHostError, HostCommandError, hostTextOf, WORKSPACE_OPEN_ELSEWHERE } from './host-errors';

describe('host error texts for the user', () => {
  it.each([
    ['open_workspace', 'Workspace is already open in another window', WORKSPACE_OPEN_ELSEWHERE],
    ['setup_workspace', 'Workspace is already open in another window', WORKSPACE_OPEN_ELSEWHERE],
    [
      'restore_backup',
      'Safety backup before restore failed: ZIP finalize failed: No space left on device',
      'No se restauró: la copia de seguridad previa falló. Causa: no queda espacio en el disco.',
    ],
    [
      'open_workspace',
      'Missing database.sqlite in workspace',
      'No se pudo abrir el espacio de trabajo. Causa: falta el archivo database.sqlite en la carpeta del espacio de trabajo.',
    ],
    [
      'open_workspace',
      'database.sqlite is not a valid SQLite database',
      'No se pudo abrir el espacio de trabajo. Causa: el archivo database.sqlite no es una base de datos SQLite válida.',
    ],
    [
      'open_project_folder',
      'Failed reading db.sqlite: No such file or directory (os error 2)',
      'No se pudo abrir la carpeta del proyecto. Causa: no se pudo leer el archivo db.sqlite: la carpeta o el archivo no existe.',
    ],
    [
      'restore_backup',
      'Failed reading database from ZIP: entry holds more than its declared 5000 bytes',
      "El archivo ZIP está dañado: la entrada 'database.sqlite' ocupa más de lo que declara.",
    ],
    ['restore_backup', 'Failed reading database from ZIP: CRC error', 'El archivo ZIP está dañado.'],
    [
      'restore_backup',
      "Backup ZIP does not contain 'database.sqlite'",
      "El archivo no contiene 'database.sqlite'.",
    ],
    [
      'save_workspace',
      'Failed writing /w/database.sqlite: No space left on device (os error 28)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo escribir el archivo database.sqlite: no queda espacio en el disco.',
    ],
    [
      'save_workspace',
      'Failed writing temp /w/database.sqlite.tmp: Read-only file system (os error 30)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo escribir el archivo database.sqlite: la carpeta es de solo lectura.',
    ],
    [
      'save_workspace',
      'Failed creating dir /w/backups: Not a directory (os error 20)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo crear la carpeta backups: una parte de la ruta no es una carpeta.',
    ],
    [
      'save_workspace',
      'Failed renaming temp into /w/database.sqlite: Operation not permitted (os error 1)',
      'No se pudo guardar el espacio de trabajo. Causa: no se pudo sustituir el archivo database.sqlite: no hay permiso.',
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
      'No se pudo crear la copia de seguridad. Causa: no se pudo leer la carpeta de copias.',
    ],
    [
      'restore_backup',
      'Backup file not found',
      'No se pudo restaurar la copia de seguridad. Causa: el archivo de la copia ya no está en la carpeta de copias.',
    ],
    ['restore_backup', 'Something new went wrong', 'No se pudo restaurar la copia de seguridad.'],
    ['list_backups', '', 'No se pudo leer la lista de copias de seguridad.'],
    ['webdav_sync', 'boom', 'La aplicación de escritorio no pudo completar la operación.'],
  ])('%s failing with %j reads %j', (cmd, hostText, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(describeHostError(cmd, hostText)).toBe(expected);
    // no English tail after the Spanish words
    expect(expected).not.toMatch(/\b(Failed|Missing|Invalid|not found|entry|declared)\b/);
  });

  it("a host rejection becomes the user's sentence and keeps the host's text; page errors pass as they are", async () => {
    const refusing = (reason: unknown) => ({
      isDesktop: () => true,
      invoke: <T>() => Promise.reject(reason) as Promise<T>,
    });
    const err = await call(refusing('Backup file not found'), 'restore_backup', {}).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(HostCommandError);
    expect((err as Error).message).toBe(
      'No se pudo restaurar la copia de seguridad. Causa: el archivo de la copia ya no está en la carpeta de copias.',
    );
    expect(hostTextOf(err)).toBe('Backup file not found');
    const own = new Error('Command x needs the desktop host');
    await expect(call(refusing(own), 'x', {})).rejects.toBe(own);
  });
});
