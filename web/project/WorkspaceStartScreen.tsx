// The desktop start screen: opens the remembered workspace, sets up a new one, or restores
// an external backup into it.
import { FolderOpen, Upload } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { notifyDataChanged } from '../store';
import { confirmAsync, openFolderDialog, toast } from '../host';
import { projectManager, workspaceHome, workspaceManager } from './instances';
import { nextPaint, OpeningLayout } from './OpeningLayout';
import { useBusyAction } from './useBusyAction';

export const UNSUPPORTED_FORMAT = 'Formato no soportado. Usa .varnelo, .zip o .sqlite';

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** What failed, in a Spanish sentence, and the error it came from. */
interface Failure {
  summary: string;
  cause: string;
}

// The host answers in English ("Failed creating dir …: Read-only file system (os error 30)");
// the usual causes get a Spanish reading in front.
const CAUSES: [RegExp, string][] = [
  [/read-only file system|os error 30\b/i, 'la carpeta es de solo lectura'],
  [/permission denied|os error 13\b/i, 'no hay permiso para escribir en la carpeta'],
  [/no space left|os error 28\b/i, 'no queda espacio en el disco'],
];

export function describeFailure(what: string, err: unknown): Failure {
  const cause = message(err);
  const reading = CAUSES.find(([pattern]) => pattern.test(cause))?.[1];
  return { summary: reading ? `${what}: ${reading}.` : `${what}.`, cause };
}

/** Thrown when the app's own storage drops what it is told to keep (a read-only data folder). */
export const CHOICE_NOT_KEPT =
  'El almacenamiento de la aplicación no guarda datos (carpeta de datos de solo lectura o disco lleno): la carpeta elegida se olvidaría al cerrar.';

const STORAGE_CHECK_DB = 'varnelo-storage-check';

/**
 * Whether the app's own storage keeps the chosen folder. The window keeps its storage in its
 * data folder; when that cannot be written, opening a database there fails and the values the
 * page sets are dropped a moment later, so the choice would be gone at the next start.
 */
async function storageKeepsChoice(path: string): Promise<boolean> {
  const databaseOpens = await new Promise<boolean>((resolve) => {
    try {
      const request = indexedDB.open(STORAGE_CHECK_DB);
      request.onsuccess = () => {
        request.result.close();
        indexedDB.deleteDatabase(STORAGE_CHECK_DB);
        resolve(true);
      };
      request.onerror = () => resolve(false);
    } catch {
      resolve(false);
    }
  });
  return databaseOpens && workspaceManager.getWorkspacePath() === path;
}

async function chooseFolder(): Promise<string | null> {
  let answer: string | string[] | null;
  try {
    answer = await openFolderDialog({ directory: true, multiple: false, title: 'Elegir carpeta de trabajo' });
  } catch (err) {
    throw new Error(message(err) || 'No se pudo abrir el selector de carpetas');
  }
  if (Array.isArray(answer)) return answer[0] ?? null;
  return answer || null;
}

/** Puts an outside file into the remembered workspace; gives its database. */
export async function restoreIntoWorkspace(file: File): Promise<Uint8Array> {
  const name = file.name.toLowerCase();
  if (name.endsWith('.sqlite'))
    return workspaceManager.importSqliteFile(new Uint8Array(await file.arrayBuffer()));
  if (name.endsWith('.zip') || name.endsWith('.varnelo'))
    return workspaceManager.importExternalBackupZip(file);
  throw new Error(UNSUPPORTED_FORMAT);
}

export function WorkspaceStartScreen({ onOpen }: { onOpen: () => void }) {
  const { busy, step, error, setStep, setError, run } = useBusyAction<Failure>();
  const [chosen, setChosen] = useState<string | null>(() => workspaceManager.getWorkspacePath());
  const chooser = useRef<HTMLInputElement>(null);
  const started = useRef(false);

  const fail = useCallback((what: string, err: unknown): Failure => {
    const failure = describeFailure(what, err);
    toast.error(failure.summary, { description: failure.cause });
    return failure;
  }, []);

  // Each step is painted before its work starts: opening a database keeps the page busy.
  const showStep = useCallback(
    async (text: string) => {
      setStep(text);
      await nextPaint();
    },
    [setStep],
  );

  /** Opens the workspace at `path` and shows the pages; the caller reports a failure. */
  const openAndShow = useCallback(
    async (path: string) => {
      setChosen(path);
      await showStep('Abriendo workspace...');
      await workspaceHome.open(projectManager, path, showStep);
      notifyDataChanged('all');
      onOpen();
    },
    [onOpen, showStep],
  );

  const openWorkspace = useCallback(
    async (path: string) => {
      await run(() => openAndShow(path), {
        step: 'Abriendo workspace...',
        onError: (err) => fail('No se pudo abrir el workspace', err),
      });
    },
    [openAndShow, fail, run],
  );

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const remembered = workspaceManager.getWorkspacePath();
    if (remembered) void openWorkspace(remembered);
  }, [openWorkspace]);

  const setup = async (openAfterSetup: boolean): Promise<string | null> => {
    setError(null);
    let path: string | null;
    try {
      path = await chooseFolder();
    } catch (err) {
      setError(fail('No se pudo elegir la carpeta', err));
      return null;
    }
    if (!path) return null;
    setChosen(path);
    let what = 'No se pudo preparar la carpeta de trabajo';
    // Setting up and opening run as one action: the opening layout stays up between them.
    const ready = await run(
      async () => {
        await nextPaint();
        await workspaceManager.setupWorkspace(path);
        // Setting up remembers the folder; storage that drops it would lose the choice unseen.
        what = 'No se puede recordar la carpeta elegida';
        if (!(await storageKeepsChoice(path))) throw CHOICE_NOT_KEPT;
        toast.success('Workspace listo');
        if (!openAfterSetup) return;
        what = 'No se pudo abrir el workspace';
        await openAndShow(path);
      },
      { step: 'Preparando workspace...', onError: (err) => fail(what, err) },
    );
    return ready ? path : null;
  };

  const restore = async (file: File) => {
    if (!workspaceManager.getWorkspacePath()) {
      const made = await setup(false);
      if (!made || !workspaceManager.getWorkspacePath()) return;
    }
    const yes = await confirmAsync(
      'ADVERTENCIA: Restaurar un backup SOBREESCRIBIRA todos los datos del workspace actual. ¿Continuar?',
    );
    if (!yes) return;
    await run(
      async () => {
        const bytes = await restoreIntoWorkspace(file);
        setStep('Cargando base de datos restaurada...');
        await workspaceHome.load(projectManager, bytes);
        toast.success('Backup restaurado en el workspace');
        notifyDataChanged('all');
        onOpen();
      },
      { step: 'Importando backup externo...', onError: (err) => fail('No se pudo restaurar el backup', err) },
    );
  };

  const restoreInput = (
    <input
      ref={chooser}
      type="file"
      accept=".varnelo,.zip,.sqlite"
      className="hidden"
      data-testid="workspace-restore-input"
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = '';
        if (file) void restore(file);
      }}
    />
  );

  if (busy) return <OpeningLayout step={step} workspaceName={workspaceManager.getWorkspaceDisplayName()} />;

  const chooseButton = (
    <button
      type="button"
      className="flex w-full items-center justify-center gap-2 rounded-xl bg-indigo-600 px-4 py-3 text-sm font-bold text-white hover:bg-indigo-500"
      onClick={() => void setup(true)}
    >
      <FolderOpen className="h-4 w-4" /> Elegir carpeta de trabajo
    </button>
  );

  if (error) {
    return (
      <Centered>
        <div className="w-full max-w-lg space-y-4 rounded-3xl bg-white p-8 shadow-xl">
          <h1 className="text-xl font-black text-slate-900">Workspace no disponible</h1>
          <div className="space-y-1 text-sm break-words" data-testid="workspace-error">
            <p className="font-semibold text-slate-800">{error.summary}</p>
            <p className="text-xs text-slate-500">{error.cause}</p>
          </div>
          {chosen && (
            <p
              className="flex items-center gap-2 rounded-xl bg-slate-50 px-3 py-2 text-xs break-all text-slate-600"
              data-testid="workspace-choice"
            >
              <FolderOpen className="h-4 w-4 flex-none text-slate-400" />
              Carpeta elegida: {chosen}
            </p>
          )}
          {chooseButton}
          <button
            type="button"
            className="flex w-full items-center justify-center gap-2 rounded-xl border border-slate-200 px-4 py-3 text-sm font-semibold text-slate-700 hover:bg-slate-50"
            onClick={() => chooser.current?.click()}
          >
            <Upload className="h-4 w-4" /> Restaurar backup externo
          </button>
          {restoreInput}
        </div>
      </Centered>
    );
  }

  return (
    <Centered>
      <div className="w-full max-w-lg space-y-5 rounded-3xl bg-white p-8 text-center shadow-xl">
        <img src="./logo.png" alt="" className="mx-auto h-16 w-16 rounded-2xl shadow" />
        <h1 className="text-2xl font-black text-slate-900">Bienvenido</h1>
        <p className="text-sm text-slate-600">
          Elige una carpeta para tu workspace. Dentro se guardaran: database.sqlite, settings, media y
          backups.
        </p>
        {chooseButton}
        {restoreInput}
        <p className="text-xs text-slate-400">Modo escritorio: un único workspace por instalación.</p>
      </div>
    </Centered>
  );
}

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex min-h-screen items-center justify-center bg-slate-50 p-6">{children}</div>;
}
