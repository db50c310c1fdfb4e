// The desktop host answers in English ("Action thing: cause"); what reaches the user is a
// Spanish sentence for the failed action, followed by the cause in Spanish.
import { CORRUPT_ZIP, entryOverrunMessage, NOT_A_ZIP } from './zip';

const DB_ENTRY = 'database.sqlite';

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

/** A file failure of the host in Spanish, naming the file (not its folders); null for any other text. */
export function spanishFileFailure(text: string): string | null {
  const folder = FOLDER_TEXTS[text];
  if (folder) return folder;
  const step = FILE_STEPS.find(([prefix]) => text.startsWith(prefix));
  if (!step) return null;
  const rest = text.slice(step[0].length);
  const cut = rest.lastIndexOf(': ');
  const path = (cut < 0 ? rest : rest.slice(0, cut)).replace(/\/+$/, '');
  const name = (path.split('/').pop() ?? '').replace(/\.tmp$/, '');
  const what = name ? `${step[1]} ${name}` : step[1];
  const os = /\(os error (\d+)\)\s*$/.exec(text);
  const cause = os ? (OS_CAUSES[Number(os[1])] ?? `error del sistema n.º ${os[1]}`) : null;
  return cause ? `${what}: ${cause}.` : `${what}.`;
}

// A backup's database the host could not take, in the words the file picker uses for the same ZIP.
const ZIP_CONTENT: readonly (readonly [RegExp, (m: RegExpExecArray) => string])[] = [
  [
    /^Failed reading database from ZIP: entry holds more than its declared/,
    () => entryOverrunMessage(DB_ENTRY),
  ],
  [
    /^Failed reading database from ZIP: entry is larger than 2 GiB/,
    () => `La entrada '${DB_ENTRY}' del ZIP supera el tamaño máximo admitido (2048 MB).`,
  ],
  [/^Failed reading database from ZIP: /, () => CORRUPT_ZIP],
  [/^Invalid ZIP: /, () => NOT_A_ZIP],
  [/^Backup ZIP does not contain 'database\.sqlite'$/, () => "El archivo no contiene 'database.sqlite'."],
  [
    /^database\.sqlite extracted from backup is not valid SQLite bytes$/,
    () => "'database.sqlite' no parece un archivo SQLite valido.",
  ],
  [
    /^Failed opening (\S+) in ZIP: /,
    (m) => `No se pudo abrir '${m[1]}' dentro del ZIP: está cifrado o dañado.`,
  ],
];

// The host's other fixed texts: the cause that follows the action's sentence.
const CAUSES: readonly (readonly [RegExp, (m: RegExpExecArray) => string])[] = [
  // a system cause says most, wherever it stands
  [/No space left on device/, () => 'no queda espacio en el disco.'],
  [/Read-only file system/, () => 'la carpeta es de solo lectura.'],
  [/Permission denied|Operation not permitted/, () => 'no hay permiso.'],
  [/^Missing (\S+) in workspace$/, (m) => `falta el archivo ${m[1]} en la carpeta del espacio de trabajo.`],
  [
    /^(\S+) is not a valid SQLite database$/,
    (m) => `el archivo ${m[1]} no es una base de datos SQLite válida.`,
  ],
  [
    /^Refusing to write: (\S+) is not valid SQLite bytes$/,
    (m) => `lo recibido para ${m[1]} no es una base de datos SQLite.`,
  ],
  [/^Invalid db base64: /, () => 'la base de datos no llegó completa a la aplicación de escritorio.'],
  [/^Backup file not found$/, () => 'el archivo de la copia ya no está en la carpeta de copias.'],
  [/^Invalid backup name$/, () => 'el nombre de la copia no es válido.'],
  [/^Restore failed: database not written$/, () => 'la base de datos no llegó a escribirse.'],
  [/^(\S+) already exists$/, (m) => `la carpeta ya tiene un archivo ${m[1]}.`],
  [/^Path is not a folder$/, () => 'la ruta no es una carpeta.'],
  [/^Invalid project folder$/, () => 'la carpeta no es una carpeta de proyecto de Varnelo.'],
  [/^Failed creating backup /, () => 'no se pudo escribir la copia en la carpeta de copias.'],
  [/^Failed listing backups: |^Failed reading backup entry: /, () => 'no se pudo leer la carpeta de copias.'],
  [/^Failed opening backup /, () => 'no se pudo abrir el archivo de la copia.'],
  [/^Failed locking (workspace|folder) /, () => 'no se pudo reservar la carpeta para esta ventana.'],
];

const matched = (table: typeof CAUSES, text: string): string | null => {
  for (const [pattern, words] of table) {
    const m = pattern.exec(text);
    if (m) return words(m);
  }
  return null;
};

/** The host's cause in Spanish, or null when it is not one the page knows. */
function spanishCause(text: string): string | null {
  return spanishFileFailure(text) ?? matched(CAUSES, text);
}

/**
 * What the user reads for a host command that failed with `hostText`: the action's sentence and
 * the cause in Spanish. A cause the page does not know is left out (the host's English text is
 * kept on the error and in the console).
 */
export function describeHostError(command: string, hostText: string): string {
  const text = hostText.trim();
  if (text === HOST_WORKSPACE_OPEN_ELSEWHERE) return WORKSPACE_OPEN_ELSEWHERE;
  const refused = backupRefused(text);
  if (refused) return refused;
  if (text.startsWith(HOST_SAFETY_BACKUP_FAILED))
    return safetyBackupFailed(text.slice(HOST_SAFETY_BACKUP_FAILED.length)).message;
  // the same words the file picker gives for the same archive
  const zip = matched(ZIP_CONTENT, text);
  if (zip) return zip;
  const sentence = ACTIONS[command] ?? ANY_ACTION;
  const cause = spanishCause(text);
  if (cause) return `${sentence} Causa: ${cause}`;
  if (text) console.warn(`[host] ${command}: ${text}`);
  return sentence;
}

/** A restore refused because the safety copy of the current database could not be made. */
export function safetyBackupFailed(hostCause: string): Error {
  const cause = spanishCause(hostCause.trim());
  if (!cause && hostCause.trim()) console.warn(`[host] safety backup: ${hostCause}`);
  return new Error(cause ? `${SAFETY_BACKUP_FAILED}Causa: ${cause}` : SAFETY_BACKUP_FAILED.trimEnd());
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
