import { useState } from 'react';
import { CHANNEL_WORKER_ADMIN_KEY_KEY, PROXY_URL_KEY, channelWorkerAdminKey } from './config';
import { getProxyUrl } from './ical-fetch';

function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (err) {
    console.error('Could not store the proxy settings', err);
  }
}

/**
 * "Configuración Proxy": the user's own worker and, once, the worker's administrator key (an
 * installation setting kept in this browser only and never shown again).
 */
export function ProxyDialog({
  onClose,
  onSaved,
}: {
  onClose: () => void;
  onSaved: () => void | Promise<void>;
}) {
  const [url, setUrl] = useState(() => getProxyUrl());
  const [adminKey, setAdminKey] = useState('');
  const hasKey = channelWorkerAdminKey() !== '';

  const save = async () => {
    store(PROXY_URL_KEY, url);
    if (adminKey.trim()) store(CHANNEL_WORKER_ADMIN_KEY_KEY, adminKey.trim());
    onClose();
    await onSaved();
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4">
      <form
        role="dialog"
        aria-label="Configuración Proxy"
        className="w-full max-w-md space-y-4 rounded-2xl bg-white p-5 shadow-xl"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h3 className="text-lg font-black text-slate-900">Configuración Proxy</h3>
        <p className="text-sm text-slate-600">
          Varnelo utiliza un proxy intermediario para evitar errores CORS al descargar calendarios iCal de
          Booking/Airbnb.
        </p>
        <label className="block space-y-1">
          <span className="text-xs font-bold text-slate-600">URL del Worker</span>
          <input
            className="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm"
            placeholder="https://..."
            value={url}
            onChange={(e) => setUrl(e.target.value)}
          />
        </label>
        <p className="text-xs text-slate-500">
          Recomendado: un Worker propio (https://). No uses proxies públicos: verían los enlaces privados de
          tus calendarios.
        </p>
        <label className="block space-y-1">
          <span className="text-xs font-bold text-slate-600">Clave de administrador (publicación iCal)</span>
          <input
            type="password"
            autoComplete="off"
            className="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm"
            placeholder={hasKey ? 'Guardada (escribe otra para cambiarla)' : 'Sin configurar'}
            value={adminKey}
            onChange={(e) => setAdminKey(e.target.value)}
          />
        </label>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg px-4 py-2 text-sm font-bold text-slate-600 hover:bg-slate-100"
          >
            Cancelar
          </button>
          <button type="submit" className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white">
            Guardar URL
          </button>
        </div>
      </form>
    </div>
  );
}
