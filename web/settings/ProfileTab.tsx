// The profile tab: business and fiscal identity, co-owners, contact and social profiles,
// preferences, then the developer and project blocks.
import { AtSign, Camera, CirclePlay, Music2, Plus, Trash2, Users, type LucideIcon } from 'lucide-react';
import type { InputHTMLAttributes } from 'react';
import type { Owner, UserSettings } from '../store';
import { webLink } from './form-rules';
import { Card, Field, Select, columnFields, inputClass, text } from './ui';

export interface FormTabProps {
  copy: UserSettings;
  set: (column: string, value: unknown) => void;
}

const SOCIALS: readonly [column: string, label: string, icon: LucideIcon, placeholder: string][] = [
  ['social_instagram', 'Instagram', Camera, 'https://instagram.com/...'],
  ['social_facebook', 'Facebook', Users, 'https://facebook.com/...'],
  ['social_tiktok', 'TikTok', Music2, 'https://tiktok.com/@...'],
  ['social_x', 'X (Twitter)', AtSign, 'https://x.com/...'],
  ['social_youtube', 'YouTube', CirclePlay, 'https://youtube.com/...'],
];

const REGIMES = [
  ['IRPF_PARTICULAR', 'IRPF Particular (Rendimientos Inmob.)'],
  ['AUTONOMO', 'Autónomo (Actividad Económica)'],
  ['SOCIEDAD_SL', 'Sociedad Mercantil (S.L.)'],
] as const;
const CURRENCIES = [
  ['EUR', 'EUR - Euro'],
  ['USD', 'USD - Dólar'],
  ['GBP', 'GBP - Libra'],
] as const;
const TIMEZONES = [
  ['Europe/Madrid', 'Europa/Madrid'],
  ['Europe/London', 'Europa/Londres'],
  ['America/New_York', 'América/Nueva York'],
  ['America/Los_Angeles', 'América/Los Ángeles'],
] as const;
const DATE_FORMATS = [
  ['DD/MM/YYYY', 'DD/MM/YYYY (31/12/2024)'],
  ['MM/DD/YYYY', 'MM/DD/YYYY (12/31/2024)'],
  ['YYYY-MM-DD', 'YYYY-MM-DD (2024-12-31)'],
] as const;

/** One link icon per filled-in social profile; only web addresses become links. */
function SocialLinks({ copy }: { copy: UserSettings }) {
  const links = SOCIALS.flatMap(([column, label, Icon]) => {
    const href = webLink(copy[column]);
    return href ? [{ column, label, Icon, href }] : [];
  });
  if (links.length === 0) return null;
  return (
    <div className="flex gap-2">
      {links.map(({ column, label, Icon, href }) => (
        <a
          key={column}
          href={href}
          target="_blank"
          rel="noopener noreferrer"
          title={label}
          aria-label={label}
          className="rounded-lg border border-slate-200 p-2 text-slate-600 hover:bg-slate-50"
        >
          <Icon className="h-4 w-4" aria-hidden />
        </a>
      ))}
    </div>
  );
}

/** A share typed as a decimal number; 0 when it does not parse. */
const share = (value: string) => {
  const n = Number.parseFloat(value);
  return Number.isFinite(n) ? n : 0;
};

/** One small labelled input of a co-owner's row. */
function OwnerInput({ label, ...input }: { label: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="block space-y-1">
      <span className="block text-xs text-slate-600">{label}</span>
      <input className={inputClass} {...input} />
    </label>
  );
}

function CoOwners({ copy, set }: FormTabProps) {
  const owners: Owner[] = copy.owners ?? [];
  const update = (index: number, change: Partial<Owner>) =>
    set(
      'owners',
      owners.map((o, i) => (i === index ? { ...o, ...change } : o)),
    );
  return (
    <div className="space-y-3 rounded-lg border border-slate-200 bg-slate-50 p-3" data-block="owners">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div>
          <h3 className="font-medium text-slate-800">Copropietarios</h3>
          <p className="text-xs text-slate-500">Añade los titulares para el reparto de rentas.</p>
        </div>
        <button
          type="button"
          className="inline-flex items-center gap-1 rounded-lg border border-slate-300 bg-white px-3 py-1.5 text-sm"
          onClick={() => set('owners', [...owners, { id: crypto.randomUUID(), name: '', nif: '', share: 0 }])}
        >
          <Plus className="h-4 w-4" aria-hidden />
          Añadir Propietario
        </button>
      </div>
      {owners.length === 0 ? (
        <p className="text-sm text-slate-500">
          No hay propietarios añadidos. Se asumirá 100% para el titular principal.
        </p>
      ) : (
        owners.map((owner, i) => (
          <div key={owner.id} className="grid grid-cols-[1fr_1fr_5rem_auto] items-end gap-2" data-owner={i}>
            <OwnerInput
              label="Nombre"
              placeholder="Nombre completo"
              value={text(owner.name)}
              onChange={(e) => update(i, { name: e.target.value })}
            />
            <OwnerInput
              label="NIF"
              placeholder="DNI/NIF"
              value={text(owner.nif)}
              onChange={(e) => update(i, { nif: e.target.value })}
            />
            <OwnerInput
              label="% Part."
              type="number"
              min={0}
              max={100}
              placeholder="%"
              value={String(owner.share ?? 0)}
              onChange={(e) => update(i, { share: share(e.target.value) })}
            />
            <button
              type="button"
              aria-label="Eliminar propietario"
              className="rounded-lg p-2 text-red-600 hover:bg-red-50"
              onClick={() =>
                set(
                  'owners',
                  owners.filter((_, j) => j !== i),
                )
              }
            >
              <Trash2 className="h-4 w-4" aria-hidden />
            </button>
          </div>
        ))
      )}
    </div>
  );
}

export function ProfileTab({ copy, set }: FormTabProps) {
  const field = columnFields(copy, set);
  /**
   * A Select bound to one column: it shows what the row holds (a value it does not list
   * too), or "Selecciona…" when the row holds nothing, never a default it does not hold.
   */
  const select = (column: string, label: string, options: readonly (readonly [string, string])[]) => {
    const stored = text(copy[column]);
    const shown: (readonly [string, string])[] = [...options];
    if (!stored) shown.unshift(['', 'Selecciona…']);
    else if (!options.some(([v]) => v === stored)) shown.push([stored, stored]);
    return <Select label={label} value={stored} options={shown} onChange={(v) => set(column, v)} />;
  };
  return (
    <div className="space-y-6">
      <Card
        title="Datos del Negocio"
        subtitle="Información general de tu empresa"
        aside={<SocialLinks copy={copy} />}
      >
        {field('business_name', 'Nombre del Negocio', { placeholder: 'Ej: Alojamientos Costa Serena' })}
        <label className="block space-y-1">
          <span className="block text-sm font-medium text-slate-700">Descripción</span>
          <textarea
            rows={3}
            className={inputClass}
            placeholder="Breve descripción de tu negocio"
            value={text(copy.business_description)}
            onChange={(e) => set('business_description', e.target.value)}
          />
        </label>
      </Card>

      <Card title="Información Fiscal" subtitle="Datos legales y fiscales">
        <div className="grid gap-4 sm:grid-cols-2">
          {field('fiscal_name', 'Razón Social', { placeholder: 'Nombre legal de la empresa' })}
          {field('fiscal_id', 'NIF/CIF', { placeholder: 'B12345678' })}
          {field('fiscal_address', 'Dirección Fiscal', { placeholder: 'Calle, número, piso' })}
          {field('fiscal_city', 'Ciudad', { placeholder: 'Madrid' })}
          {field('fiscal_postal_code', 'Código Postal', { placeholder: '28001' })}
          {field('fiscal_country', 'País', { placeholder: 'España' })}
        </div>
        {copy.fiscal_type === 'IRPF_PARTICULAR' && <CoOwners copy={copy} set={set} />}
      </Card>

      <Card title="Contacto" subtitle="Email y teléfono para marketing y comunicaciones">
        <div className="grid gap-4 sm:grid-cols-2">
          {select('fiscal_type', 'Tipo de Régimen', REGIMES)}
          {field('contact_email', 'Email Principal *', {
            type: 'email',
            placeholder: 'info@example.com',
            hint: 'Se usará para enviar emails de marketing',
          })}
          {field('accountant_email', 'Email Gestor / Contable', {
            type: 'email',
            placeholder: 'gestor@example.com',
            hint: 'Para envíos directos de borrador de renta',
          })}
          {field('technical_channel_email', 'Email Técnico Channel', {
            type: 'email',
            placeholder: 'tecnico@example.com',
            hint: 'Contacto técnico para incidencias de conexión',
          })}
          {field('contact_phone', 'Teléfono *', {
            type: 'tel',
            placeholder: '+34 600 000 000',
            hint: 'Para WhatsApp y mensajes SMS',
          })}
          {field('contact_website', 'Sitio Web', { type: 'url', placeholder: 'https://www.example.com' })}
        </div>
        <h3 className="pt-2 text-sm font-semibold text-slate-700">Redes Sociales</h3>
        <div className="grid gap-4 sm:grid-cols-2">
          {SOCIALS.map(([column, label, , placeholder]) => (
            <Field
              key={column}
              type="url"
              label={label}
              placeholder={placeholder}
              value={copy[column]}
              onChange={(v) => set(column, v)}
            />
          ))}
        </div>
      </Card>

      <Card title="Preferencias" subtitle="Configuración por defecto de la aplicación">
        <div className="grid gap-4 sm:grid-cols-3">
          {select('default_currency', 'Moneda', CURRENCIES)}
          {select('default_timezone', 'Zona Horaria', TIMEZONES)}
          {select('date_format', 'Formato de Fecha', DATE_FORMATS)}
        </div>
      </Card>
    </div>
  );
}
