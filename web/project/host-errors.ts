// The desktop host answers in English ("Action thing: cause"); what reaches the user is a
// Spanish sentence for the failed action, followed by the cause: in Spanish for a refused
// backup and a failed save, else the host's text.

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

const HOST_BACKUP_REFUSED = 'Backup refused: ';
const HOST_INFLATES = /^database entry inflates to (\d+) bytes from (\d+),/;
const HOST_NO_ROOM = /^database entry of (\d+) bytes does not fit in the memory available \((\d+) bytes\)/;
const mb = (bytes: string) =>
  `${(Number(bytes) / 1048576).toLocaleString('es-ES', { maximumFractionDigits: 1 })} MB`;

/** A backup the host refused to inflate, in the user's words; null for any other text. */
function backupRefused(text: string): string | null {
  if (!text.startsWith(HOST_BACKUP_REFUSED)) return null;
  const cause = text.slice(HOST_BACKUP_REFUSED.length);
  const inflates = HOST_INFLATES.exec(cause);
  if (inflates)
    return (
      `La copia no se ha restaurado: su base de datos se expandiría de ${mb(inflates[2]!)} a ${mb(inflates[1]!)}, ` +
      'algo que ninguna base de datos real hace. El archivo está dañado o manipulado; no se ha cambiado nada.'
    );
  const room = HOST_NO_ROOM.exec(cause);
  if (room)
    return (
      `La copia no se ha restaurado: su base de datos ocupa ${mb(room[1]!)} y no cabe en la memoria libre de este ` +
      `equipo (${mb(room[2]!)}). No se ha cambiado nada.`
    );
  return 'La copia no se ha restaurado: su base de datos no es válida. No se ha cambiado nada.';
}

// The host's file failures, "<step> <path>: <system cause> (os error N)", in the user's words.
const FILE_STEPS: readonly (readonly [prefix: string, words: string])[] = [
  ['Failed writing temp ', 'no se pudo escribir el archivo'],
  ['Failed renaming temp into ', 'no se pudo sustituir el archivo'],
  ['Failed creating dir ', 'no se pudo crear la carpeta'],
  ['Failed writing ', 'no se pudo escribir el archivo'],
  ['Failed reading ', 'no se pudo leer el archivo'],
];
const OS_CAUSES: Record<number, string> = {
  1: 'no hay permiso',
  2: 'la carpeta o el archivo no existe',
  5: 'error de lectura o escritura del disco',
  13: 'no hay permiso',
  17: 'hay un archivo con ese nombre',
  20: 'una parte de la ruta no es una carpeta',
  21: 'la ruta es una carpeta',
  24: 'demasiados archivos abiertos',
  27: 'el archivo es demasiado grande',
  28: 'no queda espacio en el disco',
  30: 'la carpeta es de solo lectura',
  36: 'el nombre es demasiado largo',
  122: 'se ha superado la cuota de disco',
};
const FOLDER_TEXTS: Record<string, string> = {
  'Workspace folder does not exist': 'la carpeta del espacio de trabajo no existe o no se puede leer.',
  'Workspace path is not a folder': 'la ruta del espacio de trabajo no es una carpeta.',
};

/** A file failure of the host in Spanish (the path left out); null for any other text. */
export function spanishFileFailure(text: string): string | null {
  const folder = FOLDER_TEXTS[text];
  if (folder) return folder;
  const step = FILE_STEPS.find(([prefix]) => text.startsWith(prefix));
  if (!step) return null;
  const os = /\(os error (\d+)\)\s*$/.exec(text);
  const cause = os ? (OS_CAUSES[Number(os[1])] ?? `error del sistema n.º ${os[1]}`) : null;
  return cause ? `${step[1]}: ${cause}.` : `${step[1]}.`;
}

/** What the user reads for a host command that failed with `hostText`. */
export function describeHostError(command: string, hostText: string): string {
  const text = hostText.trim();
  if (text === HOST_WORKSPACE_OPEN_ELSEWHERE) return WORKSPACE_OPEN_ELSEWHERE;
  const refused = backupRefused(text);
  if (refused) return refused;
  if (text.startsWith(HOST_SAFETY_BACKUP_FAILED))
    return SAFETY_BACKUP_FAILED + text.slice(HOST_SAFETY_BACKUP_FAILED.length);
  const sentence = ACTIONS[command] ?? ANY_ACTION;
  // a failed save shows on the sidebar, in the user's words throughout
  const file = command === 'save_workspace' ? spanishFileFailure(text) : null;
  if (file) return `${sentence} Causa: ${file}`;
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
