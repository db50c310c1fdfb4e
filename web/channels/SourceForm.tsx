import { useState } from 'react';
import { CloseButton, Field, FormActions, FormDialog } from './dialog-parts';
import { checkFeedUrl, testFeedShortcuts } from './page-model';
import type { ChannelConnection } from './store';

export interface SourceFormValues {
  channel_name: string;
  ical_url: string;
  alias: string;
  priority: number;
  enabled: boolean;
  force_direct: boolean;
}

export const EMPTY_SOURCE: SourceFormValues = {
  channel_name: 'AIRBNB',
  ical_url: '',
  alias: '',
  priority: 50,
  enabled: true,
  force_direct: false,
};

/** The form's content for a stored connection. */
export function sourceValuesOf(c: ChannelConnection): SourceFormValues {
  return {
    channel_name: c.channel_name,
    ical_url: c.ical_url,
    alias: c.alias ?? '',
    priority: c.priority ?? 0,
    enabled: c.enabled !== false,
    force_direct: c.force_direct === true,
  };
}

/**
 * The connection the form saves: a new one for the apartment, or the edited one with the form's
 * changes (its id, apartment, status, log and times kept).
 */
export function connectionFromForm(
  values: SourceFormValues,
  editing: ChannelConnection | null,
  apartmentId: string,
  now: number = Date.now(),
): ChannelConnection {
  const fields = { ...values, ical_url: values.ical_url.trim() };
  if (editing) return { ...editing, ...fields };
  return {
    id: crypto.randomUUID(),
    apartment_id: apartmentId,
    ...fields,
    connection_type: 'ICAL',
    last_sync: 0,
    last_status: 'PENDING',
    sync_log: 'Creado. Pendiente de sync.',
    created_at: now,
  };
}

const input =
  'w-full rounded-lg border border-slate-300 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none';

/** The test-feed shortcut buttons, by the feed each one fills in. */
const SHORTCUTS = [
  ['airbnb', 'Usar Mock Airbnb (Test)'],
  ['booking', 'Usar Mock Booking (Test)'],
] as const;

/** "Configurar Fuente": one feed of the selected apartment. */
export function SourceForm({
  initial,
  origin,
  onCancel,
  onSave,
  onRefused,
}: {
  initial: SourceFormValues;
  /** The page's own origin: the test-feed shortcuts point at it. */
  origin: string;
  onCancel: () => void;
  onSave: (values: SourceFormValues) => void | Promise<void>;
  onRefused: (message: string) => void | Promise<void>;
}) {
  const [values, setValues] = useState<SourceFormValues>(initial);
  const set = (patch: Partial<SourceFormValues>) => setValues((v) => ({ ...v, ...patch }));
  const shortcuts = testFeedShortcuts(origin);
  const check = values.ical_url.trim() ? checkFeedUrl(values.ical_url) : null;

  const textField = (key: 'alias' | 'ical_url', label: string, placeholder: string) => (
    <Field label={label}>
      <input
        className={input}
        placeholder={placeholder}
        value={values[key]}
        onChange={(e) => set({ [key]: e.target.value })}
      />
    </Field>
  );

  const save = async () => {
    const result = checkFeedUrl(values.ical_url);
    if (!result.ok) return onRefused(result.error);
    await onSave(values);
  };

  return (
    <FormDialog
      label="Configurar Fuente"
      className="max-h-full w-full max-w-lg space-y-4 overflow-y-auto rounded-2xl bg-white p-5 shadow-xl"
      onSubmit={save}
      onClose={onCancel}
    >
      <div className="flex items-center justify-between">
        <h3 className="text-lg font-black text-slate-900">Configurar Fuente</h3>
        <CloseButton onClick={onCancel} />
      </div>
      <label className="flex items-center justify-between rounded-lg bg-slate-50 px-3 py-2 text-sm font-bold">
        <span className="whitespace-pre-wrap"> Estado Conexión</span>
        <input
          type="checkbox"
          role="switch"
          aria-label="Estado Conexión"
          checked={values.enabled}
          onChange={(e) => set({ enabled: e.target.checked })}
        />
      </label>
      <Field label="Canal / Plataforma">
        <select
          className={input}
          value={values.channel_name}
          onChange={(e) => set({ channel_name: e.target.value })}
        >
          <option value="AIRBNB">Airbnb</option>
          <option value="BOOKING">Booking.com</option>
          <option value="VRBO">Vrbo</option>
          <option value="OTHER">Otro</option>
        </select>
      </Field>
      {textField('alias', 'Nombre / Alias', 'Ej. Airbnb Principal')}
      {textField('ical_url', 'URL del Calendario (iCal)', 'https://...')}
      <p className="text-xs whitespace-pre-wrap text-slate-500"> Copia el enlace de exportación de tu OTA.</p>
      {check && !check.ok && <p className="text-xs font-bold text-red-600">{check.error}</p>}
      {check?.ok && check.warning && <p className="text-xs font-bold text-amber-700">{check.warning}</p>}
      {shortcuts && (
        <div className="flex flex-wrap gap-2">
          {SHORTCUTS.map(([which, label]) => (
            <button
              key={which}
              type="button"
              className="rounded-lg bg-slate-100 px-2 py-1 text-xs font-bold text-slate-700 hover:bg-slate-200"
              onClick={() => set({ ical_url: shortcuts[which] })}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      <fieldset className="space-y-1 rounded-lg border border-slate-200 p-3">
        <legend className="px-1 text-xs font-bold whitespace-pre-wrap text-slate-600"> Modo Avanzado</legend>
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={values.force_direct}
            onChange={(e) => set({ force_direct: e.target.checked })}
          />
          Forzar conexión directa (Bypass Proxy)
        </label>
        <p className="text-xs text-slate-500">
          Activa esto solo si tu servidor iCal permite CORS. Por defecto, Varnelo usa un proxy seguro para
          evitar bloqueos.
        </p>
      </fieldset>
      <Field label="Prioridad (0-100)">
        <div className="flex items-center gap-3">
          <input
            type="range"
            min={0}
            max={100}
            aria-label="Prioridad"
            className="flex-1"
            value={values.priority}
            onChange={(e) => set({ priority: Number(e.target.value) })}
          />
          <output className="w-8 text-right text-sm font-bold">{values.priority}</output>
        </div>
      </Field>
      <p className="text-xs whitespace-pre-wrap text-slate-500"> A mayor número, mayor prioridad.</p>
      <FormActions onCancel={onCancel} submit="Guardar" />
    </FormDialog>
  );
}
