// The tabs "Renta" (the income-tax draft and its mail to the accountant) and "Fiscal" (the
// fiscal profile the draft needs).
import { useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { AlertTriangle, Download, Mail, Save } from 'lucide-react';
import { alertAsync, isDesktopRuntime, onHostDownload, openExternal } from '../host';
import type { UserSettings } from '../store';
import type { LedgerData } from './ledger-data';
import { failed } from './step-failure';
import type { FiscalProfile } from './store';
import type { LedgerPorts } from './ports';
import { card, fieldClass, labelClass, primaryButton, secondaryButton } from './ui';
import { toast } from 'sonner';
import {
  FISCAL_FIELDS,
  TAX_DRAFT_FILENAME,
  accountantMailto,
  localEuros,
  taxDraftText,
  totals,
  type LedgerFilter,
  type MailSettings,
  type PreparedMovement,
} from './view';

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** Said a second after the mail client opens: the draft is not attached by the link. */
export const ATTACH_REMINDER = `Adjunta al mensaje el archivo ${TAX_DRAFT_FILENAME} que se acaba de descargar.`;

/** Resolves when the host reports its next finished download, or after `ms`. */
function nextHostDownload(ms: number): Promise<void> {
  return new Promise((resolve) => {
    const stop = onHostDownload(() => done());
    const timer = setTimeout(() => done(), ms);
    function done() {
      stop();
      clearTimeout(timer);
      resolve();
    }
  });
}

export function TaxDraftTab({
  ports,
  filter,
  data,
  filtered,
  settings,
}: {
  ports: LedgerPorts;
  filter: LedgerFilter;
  data: LedgerData;
  filtered: readonly PreparedMovement[];
  settings: UserSettings | null;
}) {
  const sum = useMemo(() => totals(filtered), [filtered]);
  // the one fiscal record, whichever of its two forms filled it
  const fiscalType = text(data.fiscal?.tipo_fiscal);
  const incomplete = !text(data.fiscal?.nif_cif).trim() || !fiscalType.trim();

  /** Downloads the draft; false when there is no fiscal profile to make it from. */
  const downloadDraft = async (): Promise<boolean> => {
    if (!data.fiscal) {
      await alertAsync('Completa los Ajustes Fiscales para generar el borrador.');
      return false;
    }
    const body = taxDraftText(filter.period, filter.year, sum);
    ports.triggerDownload(new Blob([body], { type: 'text/plain' }), TAX_DRAFT_FILENAME);
    return true;
  };

  const send = async () => {
    // a click before the page's settings have arrived reads them itself
    const known = settings ?? (await ports.getStore().getSettings());
    const url = accountantMailto(known as MailSettings, filter.year);
    if (!url) {
      await alertAsync('Por favor, configura el email de tu gestor en Configuración > Contacto.');
      return;
    }
    // In the window a link opened while the draft is still being fetched would cancel it:
    // the mail program opens once the file is in Downloads.
    const landed = isDesktopRuntime() ? nextHostDownload(5000) : Promise.resolve();
    // No draft, no mail: the reminder would ask for a file that was never made.
    if (!(await downloadDraft())) return;
    await landed;
    openExternal(url);
    setTimeout(() => void alertAsync(ATTACH_REMINDER), 1000);
  };

  return (
    <div className={`${card} space-y-4`}>
      <div>
        <h2 className="text-lg font-bold text-slate-800">Borrador Renta</h2>
        <p className="text-sm text-slate-500">
          Cálculo basado en los filtros actuales y tu configuración fiscal.
        </p>
        {fiscalType && <p className="text-sm text-slate-600">{`Régimen: ${fiscalType}`}</p>}
      </div>
      {incomplete && (
        <div className="rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800">
          <p className="flex items-center gap-1 font-semibold">
            <AlertTriangle className="h-4 w-4" aria-hidden />
            Perfil Fiscal Incompleto
          </p>
          <p>
            {'Ve a '}
            <Link to="/settings" className="font-semibold underline">
              Configuración
            </Link>
            {' para rellenar tu NIF y Tipo de Régimen.'}
          </p>
        </div>
      )}
      <dl className="grid gap-3 sm:grid-cols-3">
        <div className="rounded-lg bg-emerald-50 p-3">
          <dt className="text-xs font-semibold uppercase text-emerald-700">Ingresos Brutos</dt>
          <dd className="text-xl font-bold text-emerald-700">{`+${localEuros(sum.income)}`}</dd>
        </div>
        <div className="rounded-lg bg-rose-50 p-3">
          <dt className="text-xs font-semibold uppercase text-rose-700">Gastos Deducibles</dt>
          <dd className="text-xl font-bold text-rose-700">{`-${localEuros(sum.expense)}`}</dd>
        </div>
        <div className="rounded-lg bg-indigo-50 p-3">
          <dt className="text-xs font-semibold uppercase text-indigo-700">Rendimiento Neto</dt>
          <dd className="text-xl font-bold text-indigo-700">{localEuros(sum.income - sum.expense)}</dd>
        </div>
      </dl>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={primaryButton} onClick={() => void downloadDraft()}>
          <Download className="h-4 w-4" aria-hidden />
          Descargar Borrador
        </button>
        <button type="button" className={secondaryButton} onClick={() => void send()}>
          <Mail className="h-4 w-4" aria-hidden />
          Enviar al Gestor
        </button>
      </div>
    </div>
  );
}

type FiscalForm = Record<(typeof FISCAL_FIELDS)[number], string>;

const FISCAL_LABELS: Record<(typeof FISCAL_FIELDS)[number], string> = {
  tipo_fiscal: 'Tipo fiscal',
  nombre_razon_social: 'Nombre o razón social',
  nif_cif: 'NIF / CIF',
  domicilio_fiscal: 'Domicilio fiscal',
  provincia: 'Provincia',
  email: 'Email',
  telefono: 'Teléfono',
  regimen_iva: 'Régimen de IVA',
  iva_defecto: 'IVA por defecto (%)',
};

const formOf = (p: FiscalProfile | null): FiscalForm =>
  Object.fromEntries(FISCAL_FIELDS.map((f) => [f, text(p?.[f])])) as FiscalForm;

/** The fiscal profile's nine fields; the draft is made only once the row exists. */
export function FiscalTab({
  ports,
  profile,
  onSaved,
}: {
  ports: LedgerPorts;
  profile: FiscalProfile | null;
  onSaved: () => Promise<void>;
}) {
  const [form, setForm] = useState<FiscalForm>(() => formOf(profile));
  const [saving, setSaving] = useState(false);

  const save = async () => {
    setSaving(true);
    try {
      const iva = form.iva_defecto.trim().replace(',', '.');
      await ports.getStore().saveFiscalProfile({
        tipo_fiscal: form.tipo_fiscal.trim() || null,
        nombre_razon_social: form.nombre_razon_social.trim() || null,
        nif_cif: form.nif_cif.trim() || null,
        domicilio_fiscal: form.domicilio_fiscal.trim() || null,
        provincia: form.provincia.trim() || null,
        email: form.email.trim() || null,
        telefono: form.telefono.trim() || null,
        regimen_iva: form.regimen_iva.trim() || null,
        iva_defecto: iva === '' ? 0 : Number(iva),
      });
      await ports.saveProject();
      toast.success('Perfil fiscal guardado');
      await onSaved();
    } catch (err) {
      failed('No se pudo guardar el perfil fiscal', err);
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      className={`${card} space-y-4`}
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div>
        <h2 className="text-lg font-bold text-slate-800">Perfil fiscal</h2>
        <p className="text-sm text-slate-500">Datos con los que se prepara el borrador para tu gestoría.</p>
      </div>
      <div className="grid gap-3 sm:grid-cols-2">
        {FISCAL_FIELDS.map((f) => (
          <label key={f} className="block">
            <span className={labelClass}>{FISCAL_LABELS[f]}</span>
            <input
              name={f}
              className={fieldClass}
              type={f === 'iva_defecto' ? 'number' : f === 'email' ? 'email' : 'text'}
              step={f === 'iva_defecto' ? '0.01' : undefined}
              min={f === 'iva_defecto' ? '0' : undefined}
              value={form[f]}
              onChange={(e) => setForm((s) => ({ ...s, [f]: e.target.value }))}
            />
          </label>
        ))}
      </div>
      <button type="submit" className={primaryButton} disabled={saving}>
        <Save className="h-4 w-4" aria-hidden />
        Guardar perfil fiscal
      </button>
    </form>
  );
}
