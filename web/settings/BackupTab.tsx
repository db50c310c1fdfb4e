// The backup tab: the full backup ZIP and the modular JSON exports and imports.
import { Database, Download, FileJson, Loader2, Upload } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent, type MouseEvent } from 'react';
import { progressToast } from '../host';
import { messageOf, type SettingsEnv, type SettingsPorts } from './ports';
import { Card } from './ui';

const READY_CLEAR_MS = 2_000;
const POPUP_REVOKE_MS = 2_000;
const URL_REVOKE_MS = 30_000;
const IMPORT_RELOAD_MS = 1_000;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function progressText(step: string, done: number, total: number): string {
  const percent = total > 0 ? Math.floor((done / total) * 100) : 0;
  if (step === 'save') return 'Guardando el proyecto...';
  if (step === 'calendar') return `Reconstruyendo el calendario... ${percent} %`;
  return `Importando datos... ${percent} %`;
}

type BackupPorts = Pick<
  SettingsPorts,
  | 'exportFullBackupZip'
  | 'triggerDownload'
  | 'exportProjectDataOnly'
  | 'exportProjectStructureOnly'
  | 'importProjectDataOnly'
  | 'importProjectStructureOnly'
  | 'saveBeforeReload'
>;

interface Ready {
  blob: Blob;
  url: string;
  filename: string;
}

/** Clicks a download link to `url` inside the helper window, which closes once the URL is revoked. */
function downloadInWindow(popup: Window, url: string, filename: string) {
  const link = popup.document.createElement('a');
  link.href = url;
  link.download = filename;
  link.textContent = 'Descargando...';
  popup.document.body.replaceChildren(link);
  link.click();
  setTimeout(() => {
    URL.revokeObjectURL(url);
    popup.close();
  }, POPUP_REVOKE_MS);
}

export function BackupTab({
  ports,
  env,
}: {
  ports: BackupPorts;
  env: Pick<SettingsEnv, 'openWindow' | 'reload'>;
}) {
  const [generating, setGenerating] = useState(false);
  const [ready, setReady] = useState<Ready | null>(null);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (clearTimer.current) clearTimeout(clearTimer.current);
    },
    [],
  );

  const backup = async () => {
    const progress = progressToast('Generando Backup...');
    // opened now, while the click still allows a window
    const popup = env.openWindow();
    try {
      popup?.document.write('Preparando descarga de backup, por favor espere...');
    } catch {
      // a window we cannot write into still serves the link below
    }
    setGenerating(true);
    try {
      await sleep(100);
      const { blob, filename } = await ports.exportFullBackupZip();
      const url = URL.createObjectURL(blob);
      if (popup && !popup.closed) {
        downloadInWindow(popup, url, filename);
      } else {
        ports.triggerDownload(blob, filename);
        setTimeout(() => URL.revokeObjectURL(url), URL_REVOKE_MS);
      }
      setReady({ blob, url, filename });
      progress.success('Backup completado con éxito');
    } catch (err) {
      if (popup && !popup.closed) popup.close();
      console.error('Export error:', err);
      progress.error(`Error exportando: ${messageOf(err)}`);
    } finally {
      setGenerating(false);
    }
  };

  // The kept blob gets a fresh URL at each click: the first one is revoked after a while.
  const downloadReady = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (!ready) return;
    ports.triggerDownload(ready.blob, ready.filename || 'backup.varnelo');
    if (clearTimer.current) clearTimeout(clearTimer.current);
    clearTimer.current = setTimeout(() => setReady(null), READY_CLEAR_MS);
  };

  const importFile = (kind: 'data' | 'structure') => async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    const data = kind === 'data';
    const progress = progressToast(data ? 'Importando datos...' : 'Importando estructura...');
    try {
      let ok: boolean;
      let failure: string | undefined;
      if (data) {
        const result = await ports.importProjectDataOnly(file, ({ step, done, total }) =>
          progress.update(progressText(step, done, total)),
        );
        ok = result.success;
        failure = result.errors?.general;
      } else {
        const result = await ports.importProjectStructureOnly(file);
        ok = result.success;
        failure = result.error;
      }
      if (ok) {
        progress.success(data ? 'Datos importados!' : 'Estructura importada!');
        // The reload waits for the save the import started (a large project takes a while):
        // leaving while it runs would ask the user about work that is being saved.
        await sleep(IMPORT_RELOAD_MS);
        try {
          await ports.saveBeforeReload();
        } catch (err) {
          console.warn('[Settings][Backup] reload after import held', err);
          return;
        }
        env.reload();
      } else {
        progress.error(`Fallo la importación: ${failure || 'Error desconocido'}`);
      }
    } catch (err) {
      console.error(`[Settings][Backup] Import ${kind} failed`, err);
      progress.error(`Error al importar: ${messageOf(err)}`);
    } finally {
      // the same file can be chosen again at once
      input.value = '';
    }
  };

  const button =
    'inline-flex w-full items-center justify-center gap-2 rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm font-medium text-slate-700 hover:bg-slate-50';
  const chooser = (kind: 'data' | 'structure', label: string) => (
    <div className="relative">
      <span className={button} aria-hidden>
        <Upload className="h-4 w-4" />
        {label}
      </span>
      <input
        type="file"
        accept=".json"
        aria-label={`Importar ${label}`}
        data-import={kind}
        className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        onChange={(e) => void importFile(kind)(e)}
      />
    </div>
  );

  return (
    <Card title="Copia de Seguridad" subtitle="Exporta e importa tus datos.">
      {ready ? (
        <div className="space-y-2 rounded-lg border border-emerald-200 bg-emerald-50 p-4" data-block="ready">
          <a
            href={ready.url}
            download={ready.filename || 'backup.varnelo'}
            className="inline-flex items-center gap-2 font-semibold text-emerald-800 underline"
            onClick={downloadReady}
          >
            <Download className="h-4 w-4" aria-hidden />
            ¡Listo! Haz clic para Descargar
          </a>
          <p className="break-all text-xs text-emerald-700">{ready.filename}</p>
          <button
            type="button"
            className="text-sm text-slate-600 underline"
            onClick={() => {
              if (clearTimer.current) clearTimeout(clearTimer.current);
              setReady(null);
            }}
          >
            Cancelar / Generar otro
          </button>
        </div>
      ) : (
        <button
          type="button"
          disabled={generating}
          className="flex w-full items-center gap-3 rounded-lg border border-indigo-200 bg-indigo-50 p-4 text-left hover:bg-indigo-100 disabled:opacity-60"
          onClick={() => void backup()}
        >
          {generating ? (
            <Loader2 className="h-6 w-6 animate-spin text-indigo-600" aria-hidden />
          ) : (
            <Database className="h-6 w-6 text-indigo-600" aria-hidden />
          )}
          <span>
            <span className="block font-semibold text-indigo-900">
              {generating ? 'Generando Backup...' : 'Preparar Backup Completo'}
            </span>
            <span className="block text-xs text-indigo-700">
              Bases de datos, Configuración y Archivos (.varnelo)
            </span>
          </span>
        </button>
      )}
      <div className="grid gap-4 sm:grid-cols-2">
        <div className="space-y-2">
          <h3 className="flex items-center gap-2 text-sm font-semibold text-slate-700">
            <FileJson className="h-4 w-4" aria-hidden />
            Exportación Modular
          </h3>
          <div className="grid grid-cols-2 gap-2">
            <button type="button" className={button} onClick={() => void ports.exportProjectDataOnly()}>
              <Download className="h-4 w-4" aria-hidden />
              Solo Datos
            </button>
            <button type="button" className={button} onClick={() => void ports.exportProjectStructureOnly()}>
              <Download className="h-4 w-4" aria-hidden />
              Estructura
            </button>
          </div>
        </div>
        <div className="space-y-2">
          <h3 className="flex items-center gap-2 text-sm font-semibold text-slate-700">
            <Upload className="h-4 w-4" aria-hidden />
            Importación Modular
          </h3>
          <div className="grid grid-cols-2 gap-2">
            {chooser('data', 'Solo Datos')}
            {chooser('structure', 'Estructura')}
          </div>
        </div>
      </div>
      <p className="text-xs text-slate-500">
        Recomendado: Usar &quot;Backup Completo&quot; para traspasar proyectos entre dispositivos.
      </p>
    </Card>
  );
}
