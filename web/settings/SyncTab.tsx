// The settings tab "Sincronización (BYOC)" (its mark is the refresh icon): the WebDAV account and the upload and download
// buttons. The buttons act on the saved settings (the coordinator reads them), so unsaved
// edits of the fields take no part.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { confirmAsync, progressToast } from '../host';
import type { SQLiteStore, UserSettings } from '../store';
import { allowedWebDavUrl, credentialsInAddress, type SyncResult } from '../sync';

export const SYNC_TAB_LABEL = 'Sincronización (BYOC)';
/** The tab's mark (the window has no emoji font). */
export { RefreshCw as SyncTabIcon } from 'lucide-react';

export interface SyncTabProps {
  store: SQLiteStore | null;
  sync: {
    syncUp(force?: boolean): Promise<SyncResult>;
    syncDown(force?: boolean): Promise<SyncResult>;
    /** Tells the window the saved sync address. */
    allowServer?(url: string): Promise<void>;
    /** What a run the owner did not start here met and no tab has shown yet, once. */
    takeNotice?(): Promise<string | null>;
  };
  /** Reloads the page after a forced download. */
  reload?: () => void;
  confirm?: (message: string) => Promise<boolean>;
  /** The settings page's working copy: given, the tab edits it instead of a copy of its own. */
  draft?: UserSettings;
  onDraftChange?: (next: UserSettings) => void;
  /** Writes the page's copy (given with `draft`). */
  onSave?: () => Promise<void>;
}

const DOWN_CONFLICT =
  'Conflicto detectado: La nube tiene una versión diferente que también ha sido modificada. ¿Quieres SOBRESCRIBIR tu local con la versión de la nube?';
const UP_CONFLICT =
  'Conflicto detectado: La nube tiene una versión más reciente. ¿Quieres SOBRESCRIBIR la nube con tu versión local?';

const CREDENTIALS_MOVED =
  'La dirección llevaba usuario y contraseña: se pasaron a sus campos (la contraseña se guarda ' +
  'cifrada, nunca en la dirección). Guarda los cambios.';

/** The settings with a user and password typed into the address moved into their fields. */
function withCredentialsMoved(settings: UserSettings): UserSettings | null {
  const moved = credentialsInAddress(text(settings.webdav_url));
  if (!moved) return null;
  return {
    ...settings,
    webdav_url: moved.url,
    webdav_user: moved.user || settings.webdav_user,
    webdav_pass: moved.pass || settings.webdav_pass,
  };
}

const field = 'w-full rounded-lg border border-slate-300 px-3 py-2 text-sm';
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const failureText = (lead: string, error: string | undefined) => (error ? `${lead}: ${error}` : lead);

/** One field of the account: the stored value shown as text, each edit handed on. */
function AccountInput({
  value,
  onChange,
  ...attributes
}: {
  type: 'url' | 'text' | 'password';
  value: unknown;
  onChange: (value: string) => void;
  placeholder?: string;
  autoComplete?: string;
}) {
  return (
    <input {...attributes} className={field} value={text(value)} onChange={(e) => onChange(e.target.value)} />
  );
}

export function SyncTab({
  store,
  sync,
  reload = () => location.reload(),
  confirm = confirmAsync,
  draft: given,
  onDraftChange,
  onSave,
}: SyncTabProps) {
  const [own, setOwn] = useState<UserSettings | null>(null);
  const draft = given ?? own;
  const setDraft = (next: UserSettings) => (onDraftChange ?? setOwn)(next);
  const [busy, setBusy] = useState(false);
  const [typedMoved, setMoved] = useState(false);
  const [storedUrl, setStoredUrl] = useState('');
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(() => {
    if (given) return;
    let live = true;
    store
      ?.getSettings()
      .then((s) => live && setOwn(s))
      .catch(() => live && setOwn(null));
    return () => {
      live = false;
    };
  }, [store, given]);

  // The window follows the saved address (its requests to that server alone skip CORS).
  useEffect(() => {
    let live = true;
    store
      ?.getSettings()
      .then((s) => {
        if (!live) return;
        setStoredUrl(text(s.webdav_url));
        void sync.allowServer?.(text(s.webdav_url));
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [store, sync]);

  // What an automatic run met (a server without locks) is told here, once.
  useEffect(() => {
    let live = true;
    void sync
      .takeNotice?.()
      .then((t) => live && t && setNotice(t))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [sync]);

  // An address stored with its password in it (before it was refused) is mended on sight.
  const mended = draft ? withCredentialsMoved(draft) : null;
  useEffect(() => {
    if (mended) (onDraftChange ?? setOwn)(mended);
  }, [mended, onDraftChange]);
  const moved = typedMoved || credentialsInAddress(storedUrl) !== null;

  if (!store || !draft) return <p className="text-sm text-slate-500">Cargando configuración...</p>;
  const enabled = draft.webdav_sync_enabled === true || Number(draft.webdav_sync_enabled) === 1;
  const url = text(draft.webdav_url).trim();
  const set = (key: string, value: unknown) => setDraft({ ...draft, [key]: value });

  const save = async () => {
    try {
      await (onSave ? onSave() : store.saveSettings(draft));
      toast.success('Configuración guardada');
      setMoved(false);
      setStoredUrl(url);
      void sync.allowServer?.(url);
    } catch (err) {
      console.error('Error saving settings:', err);
      toast.error(
        failureText('Error al guardar la configuración', err instanceof Error ? err.message : String(err)),
      );
    }
  };

  const act = async (direction: 'down' | 'up') => {
    const down = direction === 'down';
    const run = (force: boolean) => (down ? sync.syncDown(force) : sync.syncUp(force));
    const lead = down ? 'Error de sincronización' : 'Error de subida';
    setBusy(true);
    const progress = progressToast(down ? 'Comprobando nube...' : 'Subiendo a la nube...');
    try {
      const result = await run(false);
      if (result.notice) {
        setNotice(result.notice);
        void sync.takeNotice?.();
      }
      if (result.success) {
        progress.success(down ? 'Sincronización completada.' : 'Subida completada con éxito.');
      } else if (result.conflict) {
        progress.dismiss();
        if (!(await confirm(down ? DOWN_CONFLICT : UP_CONFLICT))) return;
        const forced = await run(true);
        if (!forced.success) {
          progress.error(failureText(lead, forced.error));
        } else if (down) {
          progress.success('Proyecto restaurado desde la nube.');
          reload();
        } else {
          progress.success('Nube actualizada (Sobrescrita).');
        }
      } else {
        progress.error(failureText(lead, result.error));
      }
    } catch (err) {
      progress.error(failureText(lead, err instanceof Error ? err.message : String(err)));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section data-tab="sync" className="space-y-4 rounded-xl border border-slate-200 bg-white p-5">
      <header>
        <h2 className="text-lg font-semibold">Sincronización WebDAV (BYOC)</h2>
        <p className="text-sm text-slate-500">
          Trae tu propia nube (Bring Your Own Cloud) para sincronizar entre dispositivos.
        </p>
      </header>
      <label className="flex items-center gap-3">
        <input
          type="checkbox"
          role="switch"
          aria-label="Estado de Sincronización"
          checked={enabled}
          onChange={(e) => set('webdav_sync_enabled', e.target.checked ? 1 : 0)}
        />
        <span>
          <span className="block font-medium">Estado de Sincronización</span>
          <span className="block text-xs text-slate-500">
            Activa la sincronización remota automática (al abrir/cerrar).
          </span>
        </span>
      </label>
      {enabled && (
        <div className="space-y-3">
          <label className="block space-y-1">
            <span className="text-sm font-medium">URL WebDAV (Endpoint)</span>
            <AccountInput
              type="url"
              placeholder="https://micloud.ejemplo.com/remote.php/dav/files/usuario/"
              value={draft.webdav_url}
              onChange={(v) => {
                const next = withCredentialsMoved({ ...draft, webdav_url: v });
                if (next) setMoved(true);
                setDraft(next ?? { ...draft, webdav_url: v });
              }}
            />
            {moved && (
              <span role="status" className="block text-xs font-medium text-amber-700">
                {CREDENTIALS_MOVED}
              </span>
            )}
            <span className="block text-xs text-slate-500">
              Ej: Nextcloud, OwnCloud, Synology, etc. El sistema creará una carpeta /VarneloSync/
            </span>
            {url && !allowedWebDavUrl(url) && (
              <span role="alert" className="block text-xs text-red-600">
                La dirección debe empezar por https:// (http:// solo para este mismo equipo).
              </span>
            )}
          </label>
          <label className="block space-y-1">
            <span className="text-sm font-medium">Usuario</span>
            <AccountInput
              type="text"
              autoComplete="username"
              value={draft.webdav_user}
              onChange={(v) => set('webdav_user', v)}
            />
          </label>
          <label className="block space-y-1">
            <span className="text-sm font-medium">Contraseña / App Token</span>
            <AccountInput
              type="password"
              autoComplete="new-password"
              value={draft.webdav_pass}
              onChange={(v) => set('webdav_pass', v)}
            />
            {draft.unreadable_credentials?.includes('webdav_pass') && (
              <span className="block text-xs font-medium text-amber-700">
                Guardada en otro dispositivo: vuelve a introducirla.
              </span>
            )}
          </label>
          {notice && (
            <p
              role="alert"
              className="rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm text-amber-800"
            >
              {notice}
            </p>
          )}
          <div className="grid gap-3 sm:grid-cols-2">
            <button
              type="button"
              disabled={busy}
              className="rounded-lg border border-slate-300 p-3 text-left hover:bg-slate-50"
              onClick={() => void act('down')}
            >
              <span className="block font-medium">Descargar de Nube</span>
              <span className="block text-xs text-slate-500">Traer versión remota a este dispositivo</span>
            </button>
            <button
              type="button"
              disabled={busy}
              className="rounded-lg border border-slate-300 p-3 text-left hover:bg-slate-50"
              onClick={() => void act('up')}
            >
              <span className="block font-medium">Subir a la Nube</span>
              <span className="block text-xs text-slate-500">
                Guardar versión local como maestra en la nube
              </span>
            </button>
          </div>
        </div>
      )}
      <button
        type="button"
        className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white"
        onClick={() => void save()}
      >
        Guardar Cambios
      </button>
    </section>
  );
}
