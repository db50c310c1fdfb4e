import { AlertTriangle, CalendarHeart, Cake, Globe, Repeat, Send, TestTube2 } from 'lucide-react';
import type { MarketingCampaign, MarketingEmailLog } from './store';
import type { MarketingEmailTemplate } from './template-spec';
import { Modal, fieldClass } from './ui';

const TYPE_LINES: Record<string, string> = {
  birthday: 'Envía felicitaciones el día del cumpleaños.',
  seasonal: 'Campaña programada para fechas especiales.',
  anniversary: 'Recordatorio tras 1 año de la estancia.',
};

function TypeIcon({ type }: { type: string }) {
  const Icon = type === 'birthday' ? Cake : type === 'seasonal' ? CalendarHeart : Repeat;
  return <Icon className="h-6 w-6" aria-hidden />;
}

export function CampaignCard({
  campaign,
  templates,
  history,
  onSave,
  onTemplate,
  onTest,
  onLaunch,
  onLanding,
}: {
  campaign: MarketingCampaign;
  templates: readonly MarketingEmailTemplate[];
  history: readonly MarketingEmailLog[];
  onSave: (campaign: MarketingCampaign) => void;
  onTemplate: (campaign: MarketingCampaign) => void;
  onTest: () => void;
  onLaunch: () => void;
  onLanding: () => void;
}) {
  const chosen = templates.some((t) => t.id === campaign.email_template_id)
    ? campaign.email_template_id!
    : '';
  return (
    <article
      data-campaign={campaign.name}
      className={`flex flex-col gap-4 rounded-2xl border border-slate-200 p-5 shadow-sm ${campaign.enabled ? 'bg-white' : 'border-dashed bg-slate-50'}`}
    >
      <div className="flex items-center justify-between gap-2">
        <div className="rounded-xl bg-indigo-50 p-2 text-indigo-600">
          <TypeIcon type={campaign.type} />
        </div>
        <div className="flex items-center gap-2">
          <span
            className={`rounded-full px-2 py-0.5 text-xs font-bold ${campaign.enabled ? 'bg-emerald-100 text-emerald-700' : 'bg-slate-100 text-slate-500'}`}
          >
            {campaign.enabled ? 'ACTIVA' : 'PAUSADA'}
          </span>
          <button
            type="button"
            role="switch"
            aria-checked={campaign.enabled}
            aria-label={`Activar ${campaign.name}`}
            onClick={() => onSave({ ...campaign, enabled: !campaign.enabled })}
            className={`relative h-6 w-11 rounded-full transition ${campaign.enabled ? 'bg-emerald-500' : 'bg-slate-300'}`}
          >
            <span
              className={`absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all ${campaign.enabled ? 'left-[1.375rem]' : 'left-0.5'}`}
            />
          </button>
        </div>
      </div>
      <div>
        <h3 className="text-lg font-bold text-slate-900">{campaign.name}</h3>
        <p className="text-sm text-slate-500">{TYPE_LINES[campaign.type] ?? ''}</p>
      </div>
      <label className="block space-y-1">
        <span className="text-xs font-semibold uppercase text-slate-500">Nivel de Automatización</span>
        <select
          className={fieldClass}
          value={campaign.automation_level}
          onChange={(e) => onSave({ ...campaign, automation_level: e.target.value })}
        >
          <option value="automatic">Automática</option>
          <option value="semi">Semi-Auto</option>
          <option value="manual">Manual</option>
        </select>
      </label>
      <label className="block space-y-1">
        <span className="text-xs font-semibold uppercase text-slate-500">Plantilla Visual</span>
        <select
          className={fieldClass}
          value={chosen}
          onChange={(e) => onTemplate({ ...campaign, email_template_id: e.target.value || null })}
        >
          <option value="">Seleccionar...</option>
          {templates.map((t) => (
            <option key={t.id} value={t.id}>
              {t.name}
            </option>
          ))}
        </select>
      </label>
      <div className="grid grid-cols-2 gap-2">
        <button
          type="button"
          onClick={onTest}
          className="flex items-center justify-center gap-1 rounded-lg border border-slate-300 px-3 py-2 text-sm font-semibold text-slate-700 hover:bg-slate-50"
        >
          <TestTube2 className="h-4 w-4" aria-hidden />
          Enviar Prueba
        </button>
        <button
          type="button"
          onClick={onLaunch}
          className="flex items-center justify-center gap-1 rounded-lg bg-indigo-600 px-3 py-2 text-sm font-semibold text-white hover:bg-indigo-700"
        >
          <Send className="h-4 w-4" aria-hidden />
          Enviar Campaña
        </button>
      </div>
      <div>
        <p className="mb-1 text-xs font-semibold uppercase text-slate-500">Historial</p>
        <div data-history className="max-h-28 space-y-1 overflow-y-auto rounded-lg bg-slate-50 p-2 text-xs">
          {history.length === 0 ? (
            <p className="text-slate-400">Sin envíos recientes</p>
          ) : (
            history.map((log) => (
              <div key={log.id} className="flex justify-between gap-2">
                <span className="truncate text-slate-700">{log.to_email}</span>
                <span className={`font-bold ${log.status === 'SENT' ? 'text-emerald-600' : 'text-rose-600'}`}>
                  {log.status}
                </span>
              </div>
            ))
          )}
        </div>
      </div>
      <div className="border-t border-slate-100 pt-3">
        <button
          type="button"
          onClick={onLanding}
          className="flex w-full items-center justify-center gap-1 rounded-lg border border-indigo-200 px-3 py-2 text-sm font-semibold text-indigo-700 hover:bg-indigo-50"
        >
          <Globe className="h-4 w-4" aria-hidden />
          Crear Landing Page
        </button>
        <p className="mt-1 text-center text-xs text-slate-500">
          Genera una web promocional vinculada a esta campaña.
        </p>
      </div>
    </article>
  );
}

export function TestSendDialog({
  campaign,
  address,
  onAddress,
  sending,
  smtp,
  onCancel,
  onSend,
  onSettings,
}: {
  campaign: MarketingCampaign;
  address: string;
  onAddress: (value: string) => void;
  sending: boolean;
  smtp: { valid: boolean; missing: string[] };
  onCancel: () => void;
  onSend: () => void;
  onSettings: () => void;
}) {
  return (
    <Modal label="Enviar Prueba" onClose={onCancel}>
      <div className="space-y-4 p-6">
        <h3 className="text-lg font-bold text-slate-900">Enviar Prueba</h3>
        <p className="text-sm text-slate-600">
          Envía una versión de prueba de <strong>{campaign.name}</strong> a tu correo.
        </p>
        <input
          type="email"
          aria-label="Email de prueba"
          placeholder="tu@ejemplo.com"
          value={address}
          onChange={(e) => onAddress(e.target.value)}
          className={fieldClass}
        />
        {!smtp.valid && (
          <div
            role="note"
            className="rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900"
          >
            <p className="font-bold">Configuración SMTP requerida</p>
            <p>
              Faltan los siguientes campos: {smtp.missing.join(', ')}. Configura tu servidor en{' '}
              <a
                href="#/settings"
                onClick={(e) => {
                  e.preventDefault();
                  onSettings();
                }}
                className="font-semibold underline"
              >
                Ajustes
              </a>
              .
            </p>
          </div>
        )}
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg px-4 py-2 text-sm font-semibold text-slate-600 hover:bg-slate-100"
          >
            Cancelar
          </button>
          <button
            type="button"
            onClick={onSend}
            disabled={sending || !address.includes('@') || !smtp.valid}
            className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {sending ? 'Enviando...' : 'Enviar'}
          </button>
        </div>
      </div>
    </Modal>
  );
}

export function LaunchDialog({
  campaign,
  automatic,
  acknowledged,
  onAcknowledge,
  sending,
  onCancel,
  onLaunch,
}: {
  campaign: MarketingCampaign;
  automatic: boolean;
  acknowledged: boolean;
  onAcknowledge: (value: boolean) => void;
  sending: boolean;
  onCancel: () => void;
  onLaunch: () => void;
}) {
  return (
    <Modal label="¿Estás seguro?" onClose={onCancel}>
      <div className="space-y-4 rounded-2xl border-2 border-rose-500 p-6">
        <div className="flex items-center gap-2 text-rose-600">
          <AlertTriangle className="h-6 w-6" aria-hidden />
          <h3 className="text-lg font-bold">¿Estás seguro?</h3>
        </div>
        <p className="text-sm text-slate-700">
          Estás a punto de lanzar la campaña <strong>{campaign.name}</strong>.
        </p>
        <div className="rounded-lg bg-rose-50 p-3 text-sm text-rose-900">
          <p>
            Se enviará a {automatic ? 'TODOS los destinatarios válidos' : 'los destinatarios seleccionados'}.
          </p>
          <p className="mt-1 text-xs">Esta acción no se puede deshacer una vez iniciada.</p>
        </div>
        {automatic && (
          <label className="flex items-start gap-2 text-sm text-slate-700">
            <input
              type="checkbox"
              checked={acknowledged}
              onChange={(e) => onAcknowledge(e.target.checked)}
              className="mt-0.5"
            />
            <span>
              Entiendo que esto enviará emails REALES a huéspedes reales y asumo la responsabilidad.
            </span>
          </label>
        )}
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg px-4 py-2 text-sm font-semibold text-slate-600 hover:bg-slate-100"
          >
            Cancelar
          </button>
          <button
            type="button"
            onClick={onLaunch}
            disabled={sending || (automatic && !acknowledged)}
            className="rounded-lg bg-rose-600 px-4 py-2 text-sm font-semibold text-white hover:bg-rose-700 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {sending ? 'Enviando...' : 'Lanzar Campaña'}
          </button>
        </div>
      </div>
    </Modal>
  );
}
