import { useState } from 'react';
import { CHANNEL_WORKER_ADMIN_KEY_KEY, PROXY_URL_KEY, channelWorkerAdminKey } from './config';
import { Field, FormActions, FormDialog } from './dialog-parts';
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
    <FormDialog
      label="Configuración Proxy"
      className="w-full max-w-md space-y-4 rounded-2xl bg-white p-5 shadow-xl"
      onSubmit={save}
      onClose={onClose}
    >
      <h3 className="text-lg font-black text-slate-900">Configuración Proxy</h3>
      <p className="text-sm text-slate-600">
        Varnelo utiliza un proxy intermediario para evitar errores CORS al descargar calendarios iCal de
        Booking/Airbnb.
      </p>
      <Field label="URL del Worker">
        <input
          className="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm"
          placeholder="https://..."
          value={url}
          onChange={(e) => setUrl(e.target.value)}
        />
      </Field>
      <p className="text-xs text-slate-500">
        Recomendado: un Worker propio (https://). No uses proxies públicos: verían los enlaces privados de tus
        calendarios.
      </p>
      <Field label="Clave de administrador (publicación iCal)">
        <input
          type="password"
          autoComplete="off"
          className="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm"
          placeholder={hasKey ? 'Guardada (escribe otra para cambiarla)' : 'Sin configurar'}
          value={adminKey}
          onChange={(e) => setAdminKey(e.target.value)}
        />
      </Field>
      <FormActions onCancel={onClose} submit="Guardar URL" />
    </FormDialog>
  );
}
