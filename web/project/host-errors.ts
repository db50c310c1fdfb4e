// The desktop host answers in English ("Action thing: cause"); what reaches the user is a
// Spanish sentence for the failed action, followed by the host's text as the cause.

const ACTIONS: Record<string, string> = {
  setup_workspace: 'No se pudo preparar la carpeta del espacio de trabajo.',
  open_workspace: 'No se pudo abrir el espacio de trabajo.',
  save_workspace: 'No se pudo guardar el espacio de trabajo.',
  create_backup: 'No se pudo crear la copia de seguridad.',
  list_backups: 'No se pudo leer la lista de copias de seguridad.',
  restore_backup: 'No se pudo restaurar la copia de seguridad.',
  reset_workspace: 'No se pudo reiniciar el espacio de trabajo.',
  validate_project_folder: 'No se pudo comprobar la carpeta del proyecto.',
  open_project_folder: 'No se pudo abrir la carpeta del proyecto.',
  write_project_folder: 'No se pudo guardar la carpeta del proyecto.',
};
const ANY_ACTION = 'La aplicación de escritorio no pudo completar la operación.';

export const HOST_WORKSPACE_OPEN_ELSEWHERE = 'Workspace is already open in another window';
export const WORKSPACE_OPEN_ELSEWHERE = 'Este espacio de trabajo ya está abierto en otra ventana de Varnelo.';
const HOST_SAFETY_BACKUP_FAILED = 'Safety backup before restore failed: ';
const SAFETY_BACKUP_FAILED = 'No se restauró: la copia de seguridad previa falló. ';

/** What the user reads for a host command that failed with `hostText`. */
export function describeHostError(command: string, hostText: string): string {
  const text = hostText.trim();
  if (text === HOST_WORKSPACE_OPEN_ELSEWHERE) return WORKSPACE_OPEN_ELSEWHERE;
  if (text.startsWith(HOST_SAFETY_BACKUP_FAILED))
    return SAFETY_BACKUP_FAILED + text.slice(HOST_SAFETY_BACKUP_FAILED.length);
  const sentence = ACTIONS[command] ?? ANY_ACTION;
  return text ? `${sentence} ${text}` : sentence;
}

/** A restore refused because the safety copy of the current database could not be made. */
export function safetyBackupFailed(cause: string): Error {
  return new Error(SAFETY_BACKUP_FAILED + cause);
}

/** A host command's failure: the message is for the user, `hostText` is what the host said. */
export class HostCommandError extends Error {
  override readonly name = 'HostCommandError';
  constructor(
    readonly command: string,
    readonly hostText: string,
  ) {
    super(describeHostError(command, hostText));
  }
}

/** The host's own text of a failure (for comparisons), or the error's message. */
export function hostTextOf(err: unknown): string {
  if (err instanceof HostCommandError) return err.hostText;
  return err instanceof Error ? err.message : String(err);
}
