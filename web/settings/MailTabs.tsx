// The e-mail intake tab and the outgoing mail (SMTP) tab with its test send.
import { Info, Send, ShieldCheck } from 'lucide-react';
import { toast } from 'sonner';
import { progressToast } from '../host';
import type { FormTabProps } from './ProfileTab';
import { messageOf, type SettingsEnv } from './ports';
import { Card, Field, Switch, UNREADABLE_NOTE, columnFields } from './ui';

const on = (v: unknown) => v === true || (typeof v === 'number' && v !== 0);

export function EmailIngestTab({ copy, set }: FormTabProps) {
  const field = columnFields(copy, set);
  return (
    <Card title="Email Ingest & Reservas" subtitle="Configuración de la ingesta automática de reservas">
      {field('technical_reservations_email', 'Email Técnico de Reservas *', {
        type: 'email',
        placeholder: 'reservas@example.com',
      })}
      <div className="flex gap-2 rounded-lg border border-sky-200 bg-sky-50 p-3 text-sm text-sky-900">
        <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
        <p>
          <span className="font-semibold">¿Por qué es necesario?</span> Este es el email que usará el sistema
          para recibir notificaciones automáticas y detalles (DETAILS) de las OTAs. Debe ser una cuenta
          dedicada.
        </p>
      </div>
      {field('personal_email', 'Email Personal (Opcional)', {
        type: 'email',
        placeholder: 'nombre@example.com',
        hint: 'Para comunicaciones humanas si difiere del técnico.',
      })}
      <Switch
        label="Completado Manual"
        line="Permitir editar reservas incompletas manualmente."
        checked={!(copy.allow_manual_completion === false || copy.allow_manual_completion === 0)}
        onChange={(c) => set('allow_manual_completion', c ? 1 : 0)}
      />
      <Switch
        label="Requerir Detalles"
        line="Exigir paso por 'DETAILS' para cerrar reservas (Booking.com)."
        checked={on(copy.require_details_to_close)}
        onChange={(c) => set('require_details_to_close', c ? 1 : 0)}
      />
    </Card>
  );
}

const TEST_SUBJECT = 'Prueba de Configuración SMTP - Varnelo';
const TEST_BODY = '<h1>¡Funciona!</h1><p>Tu configuración SMTP es correcta.</p>';

/** Sends the test mail to the sender itself with the working copy (unsaved edits included). */
export async function sendTestMail(copy: FormTabProps['copy'], env: Pick<SettingsEnv, 'sendEmail'>) {
  const from = typeof copy.email_outgoing_from === 'string' ? copy.email_outgoing_from : '';
  if (!from) {
    toast.error("Configura el 'Email Remitente' primero.");
    return;
  }
  const progress = progressToast('Enviando prueba...');
  let result;
  try {
    result = await env.sendEmail(from, TEST_SUBJECT, TEST_BODY, copy);
  } catch (err) {
    result = { success: false as const, error: messageOf(err) };
  }
  if (result.success) progress.success('Email de prueba enviado correctamente');
  else progress.error(`Fallo en el envío: ${result.error}`);
}

export function SmtpTab({ copy, set, env }: FormTabProps & { env: Pick<SettingsEnv, 'sendEmail'> }) {
  const automatic = copy.marketing_send_mode === 'automatic';
  const manual = !copy.marketing_send_mode || copy.marketing_send_mode === 'manual';
  const modeButton = (value: string, label: string, active: boolean) => (
    <button
      type="button"
      aria-pressed={active}
      className={`flex-1 rounded-lg border px-3 py-2 text-sm font-medium ${
        active ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-slate-300 bg-white text-slate-700'
      }`}
      onClick={() => set('marketing_send_mode', value)}
    >
      {label}
    </button>
  );
  const lost = copy.unreadable_credentials?.includes('smtp_pass');
  const field = columnFields(copy, set);
  return (
    <Card
      title="Servidor de Correo (SMTP)"
      subtitle="Configura el envío de emails de marketing desde tu cuenta personal."
    >
      <div className="flex gap-2 rounded-lg border border-emerald-200 bg-emerald-50 p-3 text-sm text-emerald-900">
        <ShieldCheck className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
        <p>
          <span className="block font-semibold">Información de Seguridad</span>
          Tus credenciales se guardan LOCALMENTE en este dispositivo. No se envían a ningún servidor de
          Varnelo.
        </p>
      </div>
      <div className="grid gap-4 sm:grid-cols-2">
        {field('email_outgoing_from', 'Email Remitente (Outgoing From) *', {
          type: 'email',
          placeholder: 'tu.nombre@example.com',
          hint: 'Este email aparecerá como remitente en las campañas.',
        })}
        {field('smtp_host', 'Servidor SMTP (Host) *', { placeholder: 'smtp.example.com' })}
        <Field
          type="number"
          label="Puerto SMTP *"
          placeholder="465 (SSL) o 587 (TLS)"
          value={
            copy.smtp_port === null || copy.smtp_port === undefined || copy.smtp_port === ''
              ? 465
              : copy.smtp_port
          }
          onChange={(v) => {
            const port = Number.parseInt(v, 10);
            set('smtp_port', Number.isFinite(port) ? port : undefined);
          }}
        />
        {field('smtp_user', 'Usuario SMTP *', { placeholder: 'usuario@example.com', autoComplete: 'off' })}
        {field('smtp_pass', 'Contraseña SMTP *', {
          type: 'password',
          placeholder: '••••••••••••',
          autoComplete: 'new-password',
          note: lost ? UNREADABLE_NOTE : undefined,
        })}
      </div>
      <div className="space-y-2">
        <span className="block text-sm font-medium text-slate-700">Modo de Envío</span>
        <span className="block text-xs text-slate-500">
          Controla cómo se envían las campañas automatizadas.
        </span>
        <div className="flex gap-2">
          {modeButton('manual', 'MANUAL (Seguro)', manual)}
          {modeButton('automatic', 'AUTOMÁTICO', automatic)}
        </div>
      </div>
      <button
        type="button"
        className="inline-flex items-center gap-2 rounded-lg border border-indigo-300 px-4 py-2 text-sm font-medium text-indigo-700 hover:bg-indigo-50"
        onClick={() => void sendTestMail(copy, env)}
      >
        <Send className="h-4 w-4" aria-hidden />
        Probar Configuración
      </button>
    </Card>
  );
}
