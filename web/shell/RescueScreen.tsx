import { Database, RefreshCw, Trash2, Upload } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { projectManager, projectPersistence } from '../project';
import { alertAsync, confirmAsync } from '../host';

const LIBRARY_DATABASES = ['VarneloPersistence', 'VarneloFileHandles'];

function goHomeAndReload(): void {
  window.location.hash = '/';
  window.location.reload();
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error ?? new Error(`No se pudo borrar ${name}`));
    // Open connections step aside on versionchange; one that does not is closed by the
    // reload, and the pending deletion then completes.
    req.onblocked = () => setTimeout(resolve, 3000);
  });
}

/** Reset Local: every local store of this origin, after two questions. */
export async function resetLocalData(): Promise<boolean> {
  if (
    !(await confirmAsync(
      '⚠️ ¿RESET TOTAL? Esto borrará tus datos locales (IndexedDB/LocalStorage) para intentar arreglar el arranque.',
    ))
  )
    return false;
  if (!(await confirmAsync('¿Segurísimo? Esta acción es irreversible si no tienes backup.'))) return false;
  try {
    localStorage.clear();
    sessionStorage.clear();
  } catch {
    // storage refused; the databases still go
  }
  await projectPersistence.close();
  await Promise.all(LIBRARY_DATABASES.map((name) => deleteDatabase(name).catch(() => {})));
  await alertAsync('Datos borrados. Recargando...');
  goHomeAndReload();
  return true;
}

/** Restores a chosen backup file into a new project; the name tests are case-sensitive. */
export async function restoreFromFile(file: File): Promise<void> {
  if (file.name.endsWith('.zip') || file.name.endsWith('.varnelo'))
    await projectManager.importFullBackupZip(file);
  else if (file.name.endsWith('.sqlite')) await projectManager.importProjectFromFile(file);
  else throw new Error('Formato no soportado. Usa .varnelo, .zip o .sqlite');
}

function Tile(props: {
  icon: ReactNode;
  title: string;
  text: string;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={props.onClick}
      className={`flex items-start gap-3 rounded-2xl border p-4 text-left transition hover:shadow-md ${
        props.danger
          ? 'border-red-200 bg-red-50 hover:bg-red-100'
          : 'border-slate-200 bg-white hover:bg-slate-50'
      }`}
    >
      <span className={props.danger ? 'text-red-600' : 'text-indigo-600'}>{props.icon}</span>
      <span>
        <span className={`block font-bold ${props.danger ? 'text-red-700' : 'text-slate-900'}`}>
          {props.title}
        </span>
        <span className="block text-sm text-slate-600">{props.text}</span>
      </span>
    </button>
  );
}

/** "Modo Rescate": recovery actions for a start that keeps failing. Needs no open project. */
export function RescueScreen({ error }: { error: Error | null }) {
  const input = useRef<HTMLInputElement>(null);

  const createBlank = async () => {
    if (!(await confirmAsync('Se creará un proyecto vacío en memoria. ¿Continuar?'))) return;
    try {
      await projectManager.createBlankProject();
      goHomeAndReload();
    } catch (err) {
      await alertAsync('Error creando proyecto: ' + message(err));
    }
  };

  const restore = async (file: File | undefined) => {
    if (!file) return;
    try {
      await restoreFromFile(file);
      await alertAsync('Proyecto restaurado. Recargando...');
      goHomeAndReload();
    } catch (err) {
      await alertAsync('Error al restaurar: ' + message(err));
    } finally {
      if (input.current) input.current.value = '';
    }
  };

  return (
    <div className="flex min-h-screen items-center justify-center bg-red-50 p-4 sm:p-8">
      <div className="w-full max-w-3xl overflow-hidden rounded-3xl bg-white shadow-xl">
        <div className="bg-red-600 px-6 py-5 text-white">
          <h1 className="flex items-center gap-2 text-2xl font-black">🚨 Modo Rescate</h1>
          <p className="mt-1 text-sm text-red-50">
            La aplicación ha detectado un error crítico al arrancar. Usa estas opciones para recuperar el
            acceso.
          </p>
        </div>
        <div className="space-y-6 p-6">
          {error && (
            <div className="max-h-40 overflow-auto rounded-xl bg-slate-100 p-4 font-mono text-xs">
              <div className="mb-1 font-bold text-slate-700">Error Técnico:</div>
              <div className="text-red-600">{error.message}</div>
              {error.stack && (
                <div className="mt-2 text-[10px] break-words whitespace-pre-wrap text-slate-500">
                  {error.stack}
                </div>
              )}
            </div>
          )}
          <div className="grid gap-4 sm:grid-cols-2">
            <Tile
              icon={<Database className="h-6 w-6" />}
              title="Crear Vacío"
              text="Inicia una base de datos nueva/temporal."
              onClick={() => void createBlank()}
            />
            <Tile
              icon={<Upload className="h-6 w-6" />}
              title="Restaurar Backup"
              text="Carga tu archivo .sqlite o .zip."
              onClick={() => input.current?.click()}
            />
            <Tile
              icon={<RefreshCw className="h-6 w-6" />}
              title="Reintentar"
              text="Recargar la página por si fue algo puntual."
              onClick={() => window.location.reload()}
            />
            <Tile
              icon={<Trash2 className="h-6 w-6" />}
              title="Reset Local"
              text="Borra caché y datos locales. (Peligroso)"
              danger
              onClick={() => void resetLocalData()}
            />
          </div>
          <input
            ref={input}
            id="rescue-upload"
            type="file"
            accept=".sqlite,.varnelo,.zip"
            className="hidden"
            onChange={(e) => void restore(e.target.files?.[0])}
          />
        </div>
      </div>
    </div>
  );
}
