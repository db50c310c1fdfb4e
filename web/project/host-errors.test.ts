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
      'Failed writing /w/database.sqlite: No space left on device',
      'No se pudo guardar el espacio de trabajo. Failed writing /w/database.sqlite: No space left on device',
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
