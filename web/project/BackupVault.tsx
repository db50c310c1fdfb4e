// The backup vault (/backup): makes and restores backups of the open project, with a small
// activity log. In the desktop host with a workspace the backups are the workspace's own;
// everywhere else a backup is the full backup ZIP, downloaded.
import { ArrowLeft, Download, RotateCcw, ShieldCheck, Upload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { confirmAsync, downloadBlob, isDesktopRuntime } from '../host';
import { formatLocaleDateTime, formatLocaleTime } from '../store';
import { KEYS, browserKeys, type KeyName } from './browser-keys';
import { projectManager, workspaceHome, workspaceManager } from './instances';
import { ProjectManager } from './ProjectManager';
import { useBusyAction } from './useBusyAction';
import { useLaterHome } from './useLaterHome';
import { restoreIntoWorkspace, UNSUPPORTED_FORMAT } from './WorkspaceStartScreen';

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

function readDate(key: KeyName): string | null {
  const iso = browserKeys.get(key);
  return iso ? formatLocaleDateTime(iso) || null : null;
}

/** A log line; its mark is the emoji it begins with. */
interface LogLine {
  at: string;
  text: string;
  mark?: 'done' | 'warning';
}

const LOG_MARKS: Record<NonNullable<LogLine['mark']>, string> = { done: '✅', warning: '⚠️' };

const workspaceWay = () => isDesktopRuntime() && !!workspaceManager.getWorkspacePath();

export function BackupVault() {
  const navigate = useNavigate();
  const homeAfter = useLaterHome();
  const [lastBackup, setLastBackup] = useState(() => readDate(KEYS.lastBackupDate));
  const [lastRestore, setLastRestore] = useState(() => readDate(KEYS.lastRestoreDate));
  const backup = useBusyAction<never>();
  const restoring = useBusyAction<never>();
  const [lines, setLines] = useState<LogLine[]>([]);
  const [backups, setBackups] = useState<string[]>([]);
  const [selected, setSelected] = useState('');
  const chooser = useRef<HTMLInputElement>(null);
  const logBox = useRef<HTMLDivElement>(null);
  const busy = backup.busy || restoring.busy;
  const workspace = workspaceWay();

  const log = (text: string, mark?: LogLine['mark']) =>
    setLines((l) => [...l, { at: formatLocaleTime(new Date()), text, mark }]);

  // Only the log box follows its last line; scrolling it into view would move the page too.
  useEffect(() => {
    const box = logBox.current;
    if (box && lines.length) box.scrollTo?.({ top: box.scrollHeight, behavior: 'smooth' });
  }, [lines]);

  useEffect(() => {
    if (!isDesktopRuntime()) return;
    workspaceManager
      .listBackups()
      .then((list) => {
        setBackups(list);
        setSelected(list[0] ?? '');
      })
      .catch(() => undefined);
  }, []);

  const createBackup = async () => {
    setLines([]);
    log('Iniciando exportación de backup...');
    let popup: Window | null = null;
    const onError = (err: unknown) => {
      if (popup && !popup.closed) popup.close();
      console.error(err);
      log(`ERROR: ${message(err)}`);
      toast.error('Error al crear el backup');
      return null;
    };
    await backup.run(
      async () => {
        if (workspaceWay()) {
          // The host copies the database on disk: the open project's changes go there first.
          log('Guardando el proyecto abierto...');
          await projectManager.saveProject();
          log('Creando backup local en workspace...');
          const { filename } = await workspaceManager.createBackup();
          const list = await workspaceManager.listBackups();
          setBackups(list);
          setSelected(filename);
          log(`Backup local creado: ${filename}`, 'done');
          toast.success('Backup local creado en /backups/');
          setLastBackup(formatLocaleDateTime(new Date()));
          return;
        }
        popup = window.open('', '_blank');
        if (popup) popup.document.write('Generando backup... Espere por favor.');
        else log('Popup bloqueado. Se intentará descarga directa (puede fallar en iOS).', 'warning');
        await new Promise((r) => setTimeout(r, 100));
        log('Generando archivo ZIP...');
        const { blob, filename } = await projectManager.exportFullBackupZip();
        if (popup && !popup.closed) {
          const opened: Window = popup;
          opened.document.body.innerHTML = '';
          downloadBlob(blob, filename, {
            doc: opened.document,
            text: 'Descargando...',
            revokeAfterMs: 2_000,
            afterRevoke: () => opened.close(),
          });
        } else {
          ProjectManager.triggerDownload(blob, filename);
        }
        log(`Export generado: ${filename} (${Math.round(blob.size / 1024)} KB)`, 'done');
        toast.success('Backup creado y descargado correctamente');
        setLastBackup(formatLocaleDateTime(new Date()));
      },
      { onError },
    );
  };

  const restoreFailed = (err: unknown) => {
    log(`ERROR FATAL: ${message(err)}`);
    toast.error(`Error al restaurar: ${message(err)}`);
    return null;
  };

  const restoreFile = async (file: File | undefined) => {
    if (!file) return;
    const yes = await confirmAsync(
      'ADVERTENCIA: Restaurar un backup SOBREESCRIBIRÁ todos los datos actuales. ¿Estás seguro?',
    );
    if (!yes) {
      if (chooser.current) chooser.current.value = '';
      return;
    }
    setLines([]);
    log(`Archivo seleccionado: ${file.name}`);
    const name = file.name.toLowerCase();
    await restoring.run(
      async () => {
        if (workspaceWay()) {
          const bytes = await restoreIntoWorkspace(file);
          log('Cargando DB importada...');
          await workspaceHome.load(projectManager, bytes);
          toast.success('Restauración completada en el workspace');
          setLastRestore(formatLocaleDateTime(new Date()));
          homeAfter(1_200);
        } else {
          if (name.endsWith('.zip') || name.endsWith('.varnelo')) {
            await projectManager.importFullBackupZip(file, log);
          } else if (name.endsWith('.sqlite')) {
            log('Detectado formato legacy .sqlite');
            await projectManager.importProjectFromFile(file);
            log('Restauración completada.');
          } else {
            throw new Error(UNSUPPORTED_FORMAT);
          }
          toast.success('Restauración completada');
          setLastRestore(formatLocaleDateTime(new Date()));
          homeAfter(1_500);
        }
      },
      {
        step: '',
        onError: (err) => {
          console.error(err);
          return restoreFailed(err);
        },
      },
    );
    if (chooser.current) chooser.current.value = '';
  };

  const restoreLocal = async () => {
    if (!selected) return;
    const yes = await confirmAsync(
      'ADVERTENCIA: Restaurar un backup local SOBREESCRIBIRA los datos actuales del workspace. ¿Continuar?',
    );
    if (!yes) return;
    setLines([]);
    log(`Restaurando backup local: ${selected}`);
    await restoring.run(
      async () => {
        const bytes = await workspaceManager.restoreBackup(selected);
        await workspaceHome.load(projectManager, bytes);
        log('Restauración local completada', 'done');
        toast.success('Backup local restaurado');
        setLastRestore(formatLocaleDateTime(new Date()));
        homeAfter(1_200);
      },
      { onError: restoreFailed },
    );
  };

  const card = 'rounded-2xl border border-slate-200 bg-white p-6 shadow-sm space-y-3';
  const button =
    'inline-flex items-center gap-2 rounded-xl bg-indigo-600 px-4 py-2 text-sm font-bold text-white hover:bg-indigo-500 disabled:opacity-50';

  return (
    <div data-page="BackupVault" className="mx-auto max-w-3xl space-y-6 p-6">
      <div className="flex items-center gap-3">
        <button
          type="button"
          aria-label="Volver"
          className="rounded-lg p-2 hover:bg-slate-100"
          onClick={() => navigate(-1)}
        >
          <ArrowLeft className="h-5 w-5" />
        </button>
        <div>
          <h1 className="text-2xl font-black text-slate-900">Backup Vault</h1>
          <p className="text-sm text-slate-500">Gestión segura de copias de seguridad locales.</p>
        </div>
      </div>

      <section className={card}>
        <h2 className="text-lg font-bold">Crear Backup Completo</h2>
        <p className="text-sm text-slate-600">
          {workspace
            ? 'Crea un backup local dentro del workspace (/backups/).'
            : 'Descarga un archivo .varnelo con toda tu base de datos, configuraciones y sitios web.'}
        </p>
        <button type="button" className={button} disabled={busy} onClick={() => void createBackup()}>
          <Download className="h-4 w-4" />
          {backup.busy ? 'Generando...' : workspace ? 'Crear Backup Local' : 'Descargar Backup'}
        </button>
        <p className="text-xs text-slate-500">
          {lastBackup ? `Último backup: ${lastBackup}` : 'Aún no hay backups recientes'}
        </p>
      </section>

      <section className={card}>
        <h2 className="text-lg font-bold">Restaurar Backup</h2>
        <p className="text-sm text-slate-600">
          {workspace
            ? 'Restaura un backup local del workspace o importa un archivo externo.'
            : 'Recupera tus datos subiendo un archivo de backup previo (.varnelo / .zip).'}
        </p>
        <p className="flex items-center gap-1.5 text-sm font-semibold text-amber-600">
          ⚠️ Sobreescribirá los datos actuales
        </p>
        {workspace && (
          <div className="space-y-2">
            <div className="flex gap-2">
              <select
                aria-label="Backups locales"
                className="flex-1 rounded-xl border border-slate-200 px-3 py-2 text-sm"
                value={selected}
                onChange={(e) => setSelected(e.target.value)}
              >
                <option value="" disabled>
                  {backups.length ? 'Selecciona backup local' : 'Sin backups locales'}
                </option>
                {backups.map((b) => (
                  <option key={b} value={b}>
                    {b}
                  </option>
                ))}
              </select>
              <button
                type="button"
                className={button}
                disabled={!selected || busy}
                onClick={() => void restoreLocal()}
              >
                <RotateCcw className="h-4 w-4" /> Restaurar
              </button>
            </div>
            <p className="text-xs text-slate-500">
              Carpeta: {workspaceManager.getWorkspaceDisplayName()} / backups
            </p>
          </div>
        )}
        <div className="relative inline-block">
          <button type="button" className={button} disabled={busy} onClick={() => chooser.current?.click()}>
            <Upload className="h-4 w-4" />
            {restoring.busy ? 'Restaurando...' : 'Seleccionar Archivo'}
          </button>
          <input
            ref={chooser}
            type="file"
            accept=".varnelo,.zip,.sqlite"
            className="hidden"
            data-testid="vault-restore-input"
            disabled={busy}
            onChange={(e) => void restoreFile(e.target.files?.[0])}
          />
        </div>
        <p className="text-xs text-slate-500">
          {lastRestore ? `Última restauración: ${lastRestore}` : 'Sin restauraciones recientes'}
        </p>
      </section>

      <section className={card}>
        <div className="flex items-center justify-between">
          <h2 className="text-lg font-bold">Activity Log</h2>
          {lines.length > 0 && (
            <button
              type="button"
              className="text-xs font-semibold text-slate-500 hover:underline"
              onClick={() => setLines([])}
            >
              Clear
            </button>
          )}
        </div>
        <div
          ref={logBox}
          className="max-h-64 overflow-y-auto rounded-xl bg-slate-900 p-3 font-mono text-xs text-slate-100"
          data-testid="vault-log"
        >
          {lines.length === 0 ? (
            <div className="text-slate-300">Esperando acciones...</div>
          ) : (
            lines.map((line, i) => (
              <div key={i}>
                [{line.at}] {line.mark ? `${LOG_MARKS[line.mark]} ${line.text}` : line.text}
              </div>
            ))
          )}
        </div>
      </section>

      <section className="flex gap-3 rounded-2xl bg-emerald-50 p-4 text-sm text-emerald-900">
        <ShieldCheck className="h-5 w-5 flex-none" />
        <div>
          <div className="font-bold">Nota de Seguridad</div>
          Los backups se generan localmente en tu navegador. Tus datos nunca se envían a ningún servidor
          externo. Guarda el archivo descargado en un lugar seguro.
        </div>
      </section>
    </div>
  );
}
