// The public web tab: a property's web calendar (token, allowed origins, prices, range) and
// its publishing to the installation's public worker.
import { Check, CircleCheck, CircleX, Copy, Eye, EyeOff, Globe, KeyRound } from 'lucide-react';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import type { Property } from '../pricing';
import { formatUserDateTime, type SQLiteStore } from '../store';
import { allowedWorkerUrl, originsFromText, originsToText, rangeDays } from './form-rules';
import { messageOf, type SettingsEnv } from './ports';
import { Card, Field, Switch, inputClass } from './ui';

export const WEB_TAB_LABEL = 'Web Pública';
export { Globe as WebTabIcon };

const COPIED_MS = 2_000;

interface WebForm {
  web_calendar_enabled: boolean;
  public_token: string;
  show_prices: boolean;
  last_published_at: number | null;
}
interface Status {
  ok: boolean;
  message: string;
  time: number | null;
}

function formOf(p: Property): { form: WebForm; origins: string; range: string; status: Status | null } {
  const last =
    typeof p.last_published_at === 'number' && p.last_published_at > 0 ? p.last_published_at : null;
  return {
    form: {
      web_calendar_enabled: p.web_calendar_enabled === true,
      public_token: typeof p.public_token === 'string' ? p.public_token : '',
      show_prices: p.show_prices === true,
      last_published_at: last,
    },
    origins: originsToText(p.allowed_origins_json ?? '[]'),
    range: String(p.max_range_days ?? 365),
    status: last ? { ok: true, message: 'Último publish exitoso', time: last } : null,
  };
}

type WebEnv = Pick<SettingsEnv, 'copy' | 'publish' | 'workerConfig' | 'generateToken'>;

/** The worker's address and administrator key: installation settings, the key never shown again. */
function WorkerSettings({ env }: { env: WebEnv }) {
  const [url, setUrl] = useState(() => env.workerConfig.url());
  const [key, setKey] = useState('');
  const [keyStored, setKeyStored] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    void env.workerConfig
      .adminKey()
      .then((k) => live && setKeyStored(k !== ''))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [env]);

  const save = async () => {
    const address = url.trim();
    if (address && !allowedWorkerUrl(address)) {
      setError('La URL del Worker debe empezar por https:// (http:// solo para este mismo equipo).');
      return;
    }
    setError('');
    env.workerConfig.setUrl(address);
    if (key) {
      await env.workerConfig.setAdminKey(key);
      setKey('');
      setKeyStored(true);
    }
    toast.success('Worker público guardado');
  };

  return (
    <div className="space-y-3 rounded-lg border border-slate-200 bg-slate-50 p-4" data-block="worker">
      <div className="flex gap-2 text-sm text-slate-700">
        <KeyRound className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
        <p>
          Para publicar hacen falta dos valores de este equipo (no se guardan en el proyecto): la URL base del
          Worker público y su clave de administrador.
        </p>
      </div>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field
          type="url"
          label="URL del Worker público"
          placeholder="https://disponibilidad.example.com"
          value={url}
          onChange={setUrl}
        />
        <Field
          type="password"
          label="Clave de administrador del Worker"
          autoComplete="new-password"
          placeholder={keyStored ? 'Guardada (no se muestra)' : 'Pega aquí la clave'}
          value={key}
          onChange={setKey}
        />
      </div>
      {error && (
        <p role="alert" className="text-xs text-red-600">
          {error}
        </p>
      )}
      <button
        type="button"
        className="rounded-lg border border-slate-300 bg-white px-3 py-1.5 text-sm"
        onClick={() => void save()}
      >
        Guardar Worker
      </button>
    </div>
  );
}

export function WebPublicTab({ store, env }: { store: SQLiteStore | null; env: WebEnv }) {
  const [properties, setProperties] = useState<Property[] | null>(null);
  const [selected, setSelected] = useState('');
  const [form, setForm] = useState<WebForm | null>(null);
  const [origins, setOrigins] = useState('');
  const [range, setRange] = useState('365');
  const [status, setStatus] = useState<Status | null>(null);
  const [tokenShown, setTokenShown] = useState(false);
  const [copied, setCopied] = useState(false);
  const [publishing, setPublishing] = useState(false);

  const select = (p: Property | undefined) => {
    setSelected(p?.id ?? '');
    if (!p) return setForm(null);
    const loaded = formOf(p);
    setForm(loaded.form);
    setOrigins(loaded.origins);
    setRange(loaded.range);
    setStatus(loaded.status);
  };

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const list = store ? await store.getProperties() : [];
        if (!live) return;
        setProperties(list);
        select(list[0]);
      } catch (err) {
        console.error('[WEB:PUBLISH] Error loading properties:', err);
        if (live) setProperties([]);
      }
    })();
    return () => {
      live = false;
    };
  }, [store]);

  if (!properties) return <p className="text-sm text-slate-500">Cargando propiedades...</p>;
  const listed = properties.find((p) => p.id === selected);

  /** Stores the listed property with the form over it; gives what was stored. */
  const storeProperty = async (over: Partial<WebForm> = {}): Promise<Property> => {
    if (!store || !listed || !form) throw new Error('No hay propiedad seleccionada');
    const next: Property = {
      ...listed,
      ...form,
      ...over,
      allowed_origins_json: JSON.stringify(originsFromText(origins)),
      max_range_days: rangeDays(range),
      updated_at: Date.now(),
    };
    await store.saveProperty(next);
    setProperties((list) => (list ?? []).map((p) => (p.id === next.id ? next : p)));
    return next;
  };

  const save = async () => {
    try {
      await storeProperty();
      toast.success('Configuración web guardada');
    } catch (err) {
      toast.error(`Error al guardar: ${messageOf(err)}`);
    }
  };

  const publish = async () => {
    try {
      const property = await storeProperty();
      const base = env.workerConfig.url().replace(/\/$/, '');
      if (!base) {
        toast.error('Configura la URL del Worker público (abajo) antes de publicar.');
        return;
      }
      setPublishing(true);
      setStatus(null);
      console.log('[WEB:PUBLISH] Initiating publish...');
      const result = await env.publish(property, base, await env.workerConfig.adminKey(), { store: store! });
      if (result.ok) {
        await storeProperty({ last_published_at: result.publishedAt });
        setForm((f) => (f ? { ...f, last_published_at: result.publishedAt } : f));
        setStatus({ ok: true, message: 'Publicado correctamente', time: result.publishedAt });
        toast.success('Disponibilidad publicada correctamente');
      } else {
        setStatus({ ok: false, message: result.error || 'Error desconocido', time: null });
        toast.error(`Error al publicar: ${result.error || 'Error desconocido'}`);
      }
    } catch (err) {
      setStatus({ ok: false, message: messageOf(err), time: null });
      toast.error(`Error al publicar: ${messageOf(err)}`);
    } finally {
      setPublishing(false);
    }
  };

  const copyToken = async () => {
    if (!form?.public_token) return;
    if (await env.copy(form.public_token)) {
      setCopied(true);
      setTimeout(() => setCopied(false), COPIED_MS);
    } else {
      toast.error('No se pudo copiar el token (permiso denegado)');
    }
  };

  const canPublish = !!form && form.web_calendar_enabled && form.public_token !== '' && !publishing;
  return (
    <div className="space-y-6" data-tab="web_publica">
      <Card
        title="Web Pública"
        subtitle="Expone la disponibilidad de tu propiedad a tu web pública vía API segura."
      >
        {properties.length === 0 || !form ? (
          <p className="text-sm text-slate-500">
            No hay propiedades configuradas. Crea una propiedad primero.
          </p>
        ) : (
          <div className="space-y-4">
            {properties.length > 1 && (
              <label className="block space-y-1">
                <span className="block text-sm font-medium text-slate-700">Propiedad</span>
                <select
                  className={inputClass}
                  value={selected}
                  onChange={(e) => select(properties.find((p) => p.id === e.target.value))}
                >
                  {properties.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <Switch
              label="Calendario web activo"
              line="Permite que tu web pública consulte la disponibilidad."
              checked={form.web_calendar_enabled}
              onChange={(c) => setForm({ ...form, web_calendar_enabled: c })}
            />
            <div className="space-y-1">
              <label htmlFor="public-token" className="block text-sm font-medium text-slate-700">
                Token Público
              </label>
              <div className="flex flex-wrap gap-2">
                <input
                  id="public-token"
                  type={tokenShown ? 'text' : 'password'}
                  autoComplete="off"
                  className={`${inputClass} min-w-0 basis-full font-mono sm:basis-0 sm:flex-1`}
                  placeholder="Genera un token con el botón →"
                  value={form.public_token}
                  onChange={(e) => setForm({ ...form, public_token: e.target.value })}
                />
                <button
                  type="button"
                  title={tokenShown ? 'Ocultar' : 'Mostrar'}
                  aria-label={tokenShown ? 'Ocultar' : 'Mostrar'}
                  className="rounded-lg border border-slate-300 p-2"
                  onClick={() => setTokenShown(!tokenShown)}
                >
                  {tokenShown ? (
                    <EyeOff className="h-4 w-4" aria-hidden />
                  ) : (
                    <Eye className="h-4 w-4" aria-hidden />
                  )}
                </button>
                <button
                  type="button"
                  title="Copiar token"
                  aria-label="Copiar token"
                  className="rounded-lg border border-slate-300 p-2"
                  onClick={() => void copyToken()}
                >
                  {copied ? (
                    <Check className="h-4 w-4 text-emerald-600" aria-hidden />
                  ) : (
                    <Copy className="h-4 w-4" aria-hidden />
                  )}
                </button>
                <button
                  type="button"
                  className="rounded-lg bg-slate-800 px-3 py-2 text-sm font-medium text-white"
                  onClick={() => {
                    setForm({ ...form, public_token: env.generateToken() });
                    setTokenShown(true);
                    toast.success('Token generado. Guarda la configuración.');
                  }}
                >
                  Generar/Rotar
                </button>
              </div>
              <p className="flex items-center gap-1 text-xs text-amber-700">
                ⚠️ El token se guarda localmente. El Worker almacena solo su hash SHA-256.
              </p>
            </div>
            <label className="block space-y-1">
              <span className="block text-sm font-medium text-slate-700">Orígenes Permitidos (CORS)</span>
              <textarea
                rows={4}
                className={`${inputClass} font-mono`}
                placeholder={'https://www.example.com\nhttps://reservas.example.org'}
                value={origins}
                onChange={(e) => setOrigins(e.target.value)}
              />
              <span className="block text-xs text-slate-500">
                Un dominio por línea. Solo estos orígenes podrán consultar la API desde el navegador.
              </span>
            </label>
            <Switch
              label="Mostrar precios"
              line="Incluye el precio por noche en la respuesta pública."
              checked={form.show_prices}
              onChange={(c) => setForm({ ...form, show_prices: c })}
            />
            <Field
              type="number"
              min={7}
              max={730}
              label="Rango Máximo Consultable (días)"
              hint="El payload publicado cubrirá este número de días desde hoy."
              value={range}
              onChange={setRange}
            />
            <button
              type="button"
              className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white"
              onClick={() => void save()}
            >
              Guardar configuración
            </button>
            <div className="space-y-2 border-t border-slate-100 pt-4">
              <h3 className="font-medium text-slate-800">Publicar Ahora</h3>
              <p className="text-xs text-slate-500">Calcula la disponibilidad y la sube al Worker público.</p>
              <button
                type="button"
                disabled={!canPublish}
                className="inline-flex items-center gap-2 rounded-lg bg-emerald-600 px-4 py-2 text-sm font-medium text-white disabled:opacity-50"
                onClick={() => void publish()}
              >
                <Globe className="h-4 w-4" aria-hidden />
                {publishing ? 'Publicando...' : 'Publicar ahora'}
              </button>
              {!form.web_calendar_enabled && (
                <p className="text-xs text-slate-500">Activa el calendario web para poder publicar.</p>
              )}
              {status && (
                <p
                  data-status={status.ok ? 'ok' : 'failed'}
                  className={`flex items-start gap-1 text-sm ${status.ok ? 'text-emerald-700' : 'text-red-700'}`}
                >
                  {status.ok ? (
                    <CircleCheck className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
                  ) : (
                    <CircleX className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
                  )}
                  <span className="break-all">
                    {status.message}
                    {status.time !== null && ` · ${formatUserDateTime(status.time)}`}
                  </span>
                </p>
              )}
            </div>
          </div>
        )}
      </Card>
      <WorkerSettings env={env} />
    </div>
  );
}
