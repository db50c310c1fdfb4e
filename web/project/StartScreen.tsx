import {
  ArrowRight,
  Database,
  Download,
  FilePlus,
  FolderOpen,
  LoaderCircle,
  Lock,
  PlayCircle,
  Plus,
  Sparkles,
  Upload,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { APP_VERSION, formatLocaleDate, notifyDataChanged } from '../store';
import { isDesktopRuntime } from '../host';
import { KEYS, browserKeys } from './browser-keys';
import { projectManager, projectPersistence } from './instances';
import type { StoredProjectEntry } from './ProjectPersistence';
import { useBusyAction } from './useBusyAction';
import { WorkspaceStartScreen } from './WorkspaceStartScreen';

type Outcome = 'opened' | 'cancelled';
interface Action {
  label: string;
  work: () => Promise<Outcome>;
}

export const STALL_SECONDS = 12;

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

const activeId = () => browserKeys.get(KEYS.activeProjectId);

const emptyCounts = (p: StoredProjectEntry) => !(p.bookingsCount || 0) && !(p.accountingCount || 0);

/** The start screen: the desktop workspace screen in the host, the project screen in a browser. */
export function StartScreen({ onOpen }: { onOpen: () => void }) {
  if (isDesktopRuntime()) return <WorkspaceStartScreen onOpen={onOpen} />;
  return <ProjectStartScreen onOpen={onOpen} />;
}

export function ProjectStartScreen({ onOpen }: { onOpen: () => void }) {
  const { busy, step, error, setStep, setError, dismiss, run: runBusy } = useBusyAction<string>();
  const [projects, setProjects] = useState<StoredProjectEntry[]>([]);
  const [fileAccess] = useState(() => projectManager.supportsFileProjects());
  const [seconds, setSeconds] = useState(0);
  const [lastAction, setLastAction] = useState<Action | null>(null);
  const importInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let gone = false;
    projectPersistence
      .listProjects()
      .then((list) => {
        if (!gone) setProjects(list);
      })
      .catch((err: unknown) => console.error('Failed to list projects', err));
    return () => {
      gone = true;
    };
  }, []);

  useEffect(() => {
    if (!busy) return;
    const timer = setInterval(() => setSeconds((s) => s + 1), 1000);
    return () => clearInterval(timer);
  }, [busy]);

  const run = async (action: Action) => {
    setSeconds(0);
    setLastAction(action);
    await runBusy(
      async () => {
        if ((await action.work()) === 'opened') {
          notifyDataChanged('all');
          onOpen();
        }
      },
      {
        step: `${action.label}...`,
        onError: (err) => {
          console.error(`[Startup] ${action.label} failed:`, err);
          return message(err);
        },
      },
    );
    setSeconds(0);
  };

  const loadAction = (id: string): Action => ({
    label: 'Cargando proyecto',
    work: async () => {
      if (!(await projectManager.loadProject(id)))
        throw new Error('No se pudo cargar el proyecto seleccionado.');
      return 'opened';
    },
  });

  const newAction: Action = {
    label: 'Creando proyecto nuevo',
    work: async () => {
      setStep('Inicializando base de datos...');
      if (!(await projectManager.createBlankProject())) throw new Error('No se pudo crear el proyecto.');
      return 'opened';
    },
  };

  const demoAction: Action = {
    label: 'Preparando demo',
    work: async () => {
      if (!(await projectManager.createDemoProject((text) => setStep(text))))
        throw new Error('Error al generar datos demo.');
      return 'opened';
    },
  };

  const importAction = (file: File): Action => ({
    label: 'Importando archivo',
    work: async () => {
      await projectManager.importProjectFromFile(file);
      return 'opened';
    },
  });

  const openFileAction: Action = {
    label: 'Abriendo proyecto desde archivo',
    work: async () => ((await projectManager.openProjectFromFile()) ? 'opened' : 'cancelled'),
  };

  const newFileAction: Action = {
    label: 'Creando proyecto en archivo',
    work: async () =>
      (await projectManager.createNewProjectFileAndInit('varnelo.varnelo')) ? 'opened' : 'cancelled',
  };

  const resetEnvironment = () => {
    setStep('Limpiando entorno...');
    browserKeys.remove(KEYS.activeProjectId);
    browserKeys.remove(KEYS.activeProjectMode);
    dismiss();
    setLastAction(null);
  };

  const clearDemo = async () => {
    setStep('Borrando caché demo...');
    try {
      await projectPersistence.deleteProject('demo_project');
    } catch (err) {
      setError('Error borrando caché: ' + message(err));
      return;
    }
    await run(demoAction);
  };

  if ((busy || error) && (error || seconds > STALL_SECONDS)) {
    return (
      <Centered>
        <div className="w-full max-w-lg rounded-3xl bg-white p-8 shadow-xl">
          <h1 className="mb-2 text-xl font-black text-slate-900">
            {error ? 'Vaya, algo ha fallado' : 'Está tardando más de lo normal'}
          </h1>
          <p className="mb-4 text-sm break-words text-slate-600">
            {error
              ? `Error: ${error}`
              : 'El proceso de inicialización parece haberse detenido. Puedes intentar recuperar el sistema a continuación.'}
          </p>
          <div className="mb-6 rounded-xl bg-slate-100 p-3 font-mono text-xs text-slate-600">
            <div className="mb-1 font-bold text-slate-500">Registro de pasos</div>
            <div>
              {seconds}s · {step || 'Iniciando...'}
            </div>
          </div>
          <div className="grid grid-cols-2 gap-2">
            {lastAction && (
              <button type="button" className={primaryBtn} onClick={() => void run(lastAction)}>
                Reintentar Acción
              </button>
            )}
            <button type="button" className={secondaryBtn} onClick={resetEnvironment}>
              Reset Entorno
            </button>
            <button type="button" className={secondaryBtn} onClick={() => void clearDemo()}>
              Limpiar Demo
            </button>
            <button
              type="button"
              className={secondaryBtn}
              onClick={() => {
                dismiss();
                setSeconds(0);
              }}
            >
              Cancelar y volver
            </button>
          </div>
        </div>
      </Centered>
    );
  }

  if (busy) {
    return (
      <Centered>
        <div className="flex flex-col items-center gap-4 text-center" role="status">
          <LoaderCircle className="h-10 w-10 animate-spin text-indigo-600" />
          <div className="text-base font-bold text-slate-800">{step || 'Cargando...'}</div>
          <div className="text-xs text-slate-500">Paso actual • {seconds}s</div>
        </div>
      </Centered>
    );
  }

  const active = activeId();
  const continueProject = projects.find((p) => p.mode === 'real');
  const others = projects.length > 1 ? projects.filter((p) => p !== continueProject) : [];
  const buildDay = formatLocaleDate(__BUILD_DATE__);
  const fileTitle = (enabled: string) => (fileAccess ? enabled : 'Disponible en Chrome / Edge');

  return (
    <div className="flex min-h-screen items-center justify-center bg-slate-50 p-4 sm:p-8">
      <div className="grid w-full max-w-5xl overflow-hidden rounded-3xl bg-white shadow-2xl md:grid-cols-[2fr_3fr]">
        <div className="flex flex-col justify-between gap-8 bg-gradient-to-br from-indigo-600 to-violet-700 p-8 text-white">
          <div>
            <img
              src="./logo.png"
              alt=""
              className="mb-6 h-16 w-16 rounded-2xl shadow-lg ring-1 ring-white/30"
            />
            <h1 className="text-3xl font-black tracking-tight">Varnelo</h1>
            <p className="mt-2 text-indigo-100">Gestión profesional de alquiler vacacional.</p>
          </div>
          <div className="space-y-4">
            <Note
              icon={<Lock className="h-4 w-4" />}
              title="Local & Privado"
              text="Tus datos nunca salen de tu dispositivo."
            />
            <Note
              icon={<Sparkles className="h-4 w-4" />}
              title="Modo Demo"
              text="Prueba todas las funcionalidades sin miedo."
            />
          </div>
          <div className="text-xs text-indigo-200">
            v{APP_VERSION} • Build {buildDay}
          </div>
        </div>

        <div className="space-y-5 p-6 sm:p-8">
          <div>
            <h2 className="text-2xl font-black text-slate-900">Bienvenido</h2>
            <p className="text-sm text-slate-500">Selecciona cómo quieres empezar hoy.</p>
          </div>

          <div className="rounded-2xl border border-slate-200 bg-slate-50 p-3">
            <a
              href={`./downloads/varnelo/linux/varnelo_${APP_VERSION}_amd64.deb`}
              className="flex items-center gap-2 text-sm font-bold text-indigo-600 hover:underline"
            >
              <Download className="h-4 w-4" /> Descargar Varnelo para Linux
            </a>
            <p className="mt-1 text-xs text-slate-500">Paquete .deb para Debian y Ubuntu (64 bits).</p>
          </div>

          {continueProject && (
            <button
              type="button"
              onClick={() => void run(loadAction(continueProject.id))}
              className="group flex w-full items-center gap-4 rounded-2xl bg-indigo-600 p-4 text-left text-white shadow-lg shadow-indigo-600/30 hover:bg-indigo-500"
            >
              <PlayCircle className="h-8 w-8 shrink-0" />
              <span className="min-w-0 flex-1">
                <span className="flex flex-wrap items-center gap-2">
                  <span className="font-black">Continuar Proyecto</span>
                  {continueProject.id === active && <Badge tone="light">Último activo</Badge>}
                  <Badge tone="light">
                    {emptyCounts(continueProject)
                      ? 'Vacío'
                      : `${continueProject.bookingsCount || 0} resv • ${continueProject.accountingCount || 0} mov`}
                  </Badge>
                </span>
                <span className="block truncate text-sm text-indigo-100">{continueProject.name}</span>
              </span>
              <ArrowRight className="h-5 w-5 shrink-0 transition group-hover:translate-x-1" />
            </button>
          )}

          <div className="grid gap-3 sm:grid-cols-3">
            <Choice
              icon={<Plus className="h-5 w-5" />}
              title="Nuevo Proyecto"
              text="Base de datos vacía"
              onClick={() => void run(newAction)}
            />
            <Choice
              icon={<Sparkles className="h-5 w-5" />}
              title="Ver Demo"
              text="Datos de prueba generados"
              onClick={() => void run(demoAction)}
            />
            <Choice
              icon={<Upload className="h-5 w-5" />}
              title="Importar"
              text="Desde archivo .sqlite"
              onClick={() => importInput.current?.click()}
            />
            <input
              ref={importInput}
              type="file"
              accept=".sqlite"
              className="hidden"
              data-testid="import-input"
              onChange={(e) => {
                const file = e.target.files?.[0];
                e.target.value = '';
                if (file) void run(importAction(file));
              }}
            />
          </div>

          <div>
            <div
              className="mb-2 text-xs font-bold tracking-wider text-slate-400 uppercase"
              title={fileAccess ? undefined : 'Solo disponible en Chrome / Edge'}
            >
              Modo Escritorio
              {!fileAccess && (
                <span className="font-normal normal-case"> · No disponible en este navegador</span>
              )}
            </div>
            <div className="grid gap-3 sm:grid-cols-2">
              <Choice
                icon={<FolderOpen className="h-5 w-5" />}
                title="Abrir proyecto (archivo)"
                text="Abre .varnelo desde disco"
                tooltip={fileTitle('Abre un archivo .varnelo desde disco')}
                disabled={!fileAccess}
                onClick={() => void run(openFileAction)}
              />
              <Choice
                icon={<FilePlus className="h-5 w-5" />}
                title="Nuevo proyecto (archivo)"
                text="Guarda en disco directamente"
                tooltip={fileTitle('Crea un nuevo proyecto guardado como archivo')}
                disabled={!fileAccess}
                onClick={() => void run(newFileAction)}
              />
            </div>
          </div>

          {others.length > 0 && (
            <div>
              <div className="mb-2 text-xs font-bold tracking-wider text-slate-400 uppercase">
                Otros Proyectos Guardados
              </div>
              <div className="custom-scrollbar max-h-48 space-y-2 overflow-y-auto pr-1">
                {others.map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    onClick={() => void run(loadAction(p.id))}
                    className="flex w-full items-center gap-3 rounded-xl border border-slate-200 px-3 py-2 text-left hover:border-indigo-200 hover:bg-indigo-50"
                  >
                    <Database className="h-4 w-4 shrink-0 text-slate-400" />
                    <span className="min-w-0 flex-1 truncate text-sm font-semibold text-slate-800">
                      {p.name}
                    </span>
                    {p.id === active && <Badge tone="indigo">Activo</Badge>}
                    <span className="shrink-0 text-xs text-slate-500">
                      {emptyCounts(p)
                        ? 'Vacío'
                        : `${p.bookingsCount || 0} res / ${p.accountingCount || 0} mov`}
                    </span>
                  </button>
                ))}
              </div>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

const primaryBtn =
  'col-span-2 rounded-xl bg-indigo-600 px-4 py-2 text-sm font-bold text-white hover:bg-indigo-500';
const secondaryBtn =
  'rounded-xl border border-slate-200 px-4 py-2 text-sm font-semibold text-slate-700 hover:bg-slate-50';

function Centered({ children }: { children: ReactNode }) {
  return <div className="flex min-h-screen items-center justify-center bg-slate-50 p-6">{children}</div>;
}

function Note({ icon, title, text }: { icon: ReactNode; title: string; text: string }) {
  return (
    <div className="flex gap-3">
      <span className="mt-0.5 flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-white/15">
        {icon}
      </span>
      <span>
        <span className="block text-sm font-bold">{title}</span>
        <span className="block text-xs text-indigo-100">{text}</span>
      </span>
    </div>
  );
}

function Badge({ tone, children }: { tone: 'light' | 'indigo'; children: ReactNode }) {
  return (
    <span
      className={`rounded-full px-2 py-0.5 text-[10px] font-bold ${
        tone === 'light' ? 'bg-white/20 text-white' : 'bg-indigo-100 text-indigo-700'
      }`}
    >
      {children}
    </span>
  );
}

function Choice(props: {
  icon: ReactNode;
  title: string;
  text: string;
  tooltip?: string;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={props.tooltip}
      disabled={props.disabled}
      onClick={props.onClick}
      className="flex flex-col items-start gap-2 rounded-2xl border border-slate-200 p-4 text-left transition hover:border-indigo-300 hover:shadow-md disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:border-slate-200 disabled:hover:shadow-none"
    >
      <span className="flex h-9 w-9 items-center justify-center rounded-xl bg-indigo-50 text-indigo-600">
        {props.icon}
      </span>
      <span className="text-sm font-bold text-slate-900">{props.title}</span>
      <span className="text-xs text-slate-500">{props.text}</span>
    </button>
  );
}
