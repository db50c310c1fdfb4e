import { Mail, MessageCircle, Plus, ShieldCheck, Trash2, X } from 'lucide-react';
import { useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { createPortal } from 'react-dom';
import { toast } from 'sonner';
import { confirmAsync } from '../host';
import { commsStore } from './ports';
import type { ChannelAccountConfig } from './secure-config';
import type { CommunicationAccount } from './store';
import { channelSyncManager, type ChannelSyncManager } from './sync-manager';
import { ModalDialog } from '../dialog';

export type AccountTab = 'EMAIL' | 'WHATSAPP';

export interface EmailForm {
  provider: 'GMAIL' | 'OUTLOOK' | 'CUSTOM';
  email: string;
  imap_host: string;
  smtp_host: string;
  encrypted_password?: string;
}

export interface WhatsAppForm {
  phone_number_id: string;
  waba_id: string;
  access_token: string;
}

/** What the add form holds while the page is shown. */
export interface AccountFormState {
  open: boolean;
  tab: AccountTab;
  email: EmailForm;
  whatsapp: WhatsAppForm;
}

export const initialAccountForm = (): AccountFormState => ({
  open: false,
  tab: 'EMAIL',
  email: { provider: 'GMAIL', email: '', imap_host: 'imap.gmail.com', smtp_host: 'smtp.gmail.com' },
  whatsapp: { phone_number_id: '', waba_id: '', access_token: '' },
});

export interface AccountsScreenProps {
  accounts: CommunicationAccount[];
  /** The e-mail provider of each account, by account id. */
  providers: Record<string, string | undefined>;
  form: AccountFormState;
  setForm: Dispatch<SetStateAction<AccountFormState>>;
  onReload: () => Promise<void> | void;
  onClose: () => void;
  manager?: Pick<ChannelSyncManager, 'saveAccount'>;
}

const input =
  'w-full rounded-lg border border-slate-300 px-3 py-2 text-sm text-slate-800 focus:border-indigo-500 focus:outline-none';

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block space-y-1">
      <span className="text-xs font-bold uppercase tracking-wide text-slate-500">{label}</span>
      {children}
    </label>
  );
}

const SealNote = () => (
  <p className="flex items-center gap-1 text-xs text-slate-500">
    <ShieldCheck className="h-3.5 w-3.5 text-green-600" aria-hidden="true" />
    Se cifrará antes de guardar.
  </p>
);

/** "Cuentas Conectadas": the connected mailboxes and WhatsApp numbers, and the form to add one. */
export function AccountsScreen({
  accounts,
  providers,
  form,
  setForm,
  onReload,
  onClose,
  manager = channelSyncManager,
}: AccountsScreenProps) {
  const [saving, setSaving] = useState(false);
  const setEmail = (patch: Partial<EmailForm>) => setForm((f) => ({ ...f, email: { ...f.email, ...patch } }));
  const setWhatsApp = (patch: Partial<WhatsAppForm>) =>
    setForm((f) => ({ ...f, whatsapp: { ...f.whatsapp, ...patch } }));

  async function remove(account: CommunicationAccount) {
    if (!(await confirmAsync('¿Eliminar cuenta?'))) return;
    try {
      await commsStore().deleteAccount(account.id);
    } catch {
      toast.error('No se pudo eliminar la cuenta.');
      return;
    }
    await onReload();
  }

  async function save() {
    if (saving) return;
    const { tab, email, whatsapp } = form;
    if (tab === 'EMAIL' ? !email.email || !email.imap_host : !whatsapp.phone_number_id) return;
    const account: CommunicationAccount = {
      id: crypto.randomUUID(),
      name: tab === 'EMAIL' ? email.email : `WhatsApp Business (${whatsapp.phone_number_id.slice(-4)})`,
      type: tab,
      property_id: null,
      is_active: true,
      config_json: '',
      created_at: Date.now(),
    };
    const config: ChannelAccountConfig = tab === 'EMAIL' ? { ...email } : { ...whatsapp };
    setSaving(true);
    try {
      await manager.saveAccount(account, config);
    } catch {
      // the form keeps what was typed
      toast.error('No se pudo guardar la cuenta.');
      return;
    } finally {
      setSaving(false);
    }
    setForm((f) => ({
      ...f,
      open: false,
      email: { provider: 'GMAIL', email: '', imap_host: '', smtp_host: '' },
      whatsapp: { phone_number_id: '', waba_id: '', access_token: '' },
    }));
    await onReload();
  }

  const tabClass = (active: boolean) =>
    `flex-1 rounded-lg px-3 py-2 text-sm font-bold transition ${
      active ? 'bg-white text-indigo-700 shadow-sm' : 'text-slate-500 hover:text-slate-800'
    }`;

  return createPortal(
    <ModalDialog
      className="fixed inset-0 z-[60] overflow-y-auto bg-slate-50"
      labelledBy="accounts-title"
      onClose={onClose}
    >
      <div className="mx-auto max-w-5xl space-y-6 p-4 sm:p-8">
        <header className="flex items-center justify-between gap-4">
          <h2 id="accounts-title" className="text-2xl font-black text-slate-900">
            Cuentas Conectadas
          </h2>
          <button
            type="button"
            onClick={onClose}
            aria-label="Cerrar"
            title="Cerrar"
            className="rounded-full p-2 text-slate-500 hover:bg-slate-200 hover:text-slate-800"
          >
            <X className="h-5 w-5" aria-hidden="true" />
          </button>
        </header>

        <div className="grid gap-6 md:grid-cols-2">
          <section aria-label="Cuentas" className="space-y-3 self-start">
            {accounts.length === 0 ? (
              <p className="rounded-2xl border border-dashed border-slate-300 p-6 text-center text-sm text-slate-500">
                No hay cuentas configuradas.
              </p>
            ) : (
              <ul className="space-y-3">
                {accounts.map((account) => {
                  const isWhatsApp = account.type === 'WHATSAPP';
                  const Icon = isWhatsApp ? MessageCircle : Mail;
                  return (
                    <li
                      key={account.id}
                      data-testid="account-card"
                      className="flex items-center gap-3 rounded-2xl border border-slate-200 bg-white p-4 shadow-sm"
                    >
                      <span
                        className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-white ${
                          isWhatsApp ? 'bg-green-500' : 'bg-blue-500'
                        }`}
                      >
                        <Icon className="h-5 w-5" aria-hidden="true" />
                      </span>
                      <div className="min-w-0 flex-1">
                        <p className="truncate text-sm font-bold text-slate-800">{account.name}</p>
                        <p className="flex items-center gap-1 text-xs text-slate-500">
                          <span>
                            {account.type} • {isWhatsApp ? 'Meta Graph API' : (providers[account.id] ?? '')}
                          </span>
                          <span title="Conexión Segura" className="text-green-600">
                            <ShieldCheck className="h-3.5 w-3.5" aria-hidden="true" />
                          </span>
                        </p>
                      </div>
                      <button
                        type="button"
                        onClick={() => void remove(account)}
                        aria-label={`Eliminar ${account.name}`}
                        className="rounded-full p-2 text-slate-400 hover:bg-red-50 hover:text-red-600"
                      >
                        <Trash2 className="h-4 w-4" aria-hidden="true" />
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>

          <section
            aria-labelledby="add-channel"
            className="self-start rounded-2xl border border-slate-200 bg-white p-4 shadow-sm"
          >
            <div className="flex items-center justify-between">
              <h3 id="add-channel" className="text-lg font-black text-slate-900">
                Añadir Canal
              </h3>
              {!form.open && (
                <button
                  type="button"
                  onClick={() => setForm((f) => ({ ...f, open: true }))}
                  aria-label="Añadir Canal"
                  className="rounded-full bg-indigo-600 p-2 text-white hover:bg-indigo-700"
                >
                  <Plus className="h-4 w-4" aria-hidden="true" />
                </button>
              )}
            </div>
            {form.open && (
              <form
                className="mt-4 space-y-4"
                onSubmit={(e) => {
                  e.preventDefault();
                  void save();
                }}
              >
                <div role="tablist" className="flex gap-1 rounded-xl bg-slate-100 p-1">
                  {(
                    [
                      ['EMAIL', 'Email (IMAP)'],
                      ['WHATSAPP', 'WhatsApp API'],
                    ] as const
                  ).map(([tab, label]) => (
                    <button
                      key={tab}
                      type="button"
                      role="tab"
                      aria-selected={form.tab === tab}
                      className={tabClass(form.tab === tab)}
                      onClick={() => setForm((f) => ({ ...f, tab }))}
                    >
                      {label}
                    </button>
                  ))}
                </div>
                {form.tab === 'EMAIL' ? (
                  <div className="space-y-3">
                    <Field label="Proveedor">
                      <select
                        className={input}
                        value={form.email.provider}
                        onChange={(e) => setEmail({ provider: e.target.value as EmailForm['provider'] })}
                      >
                        <option value="GMAIL">Gmail</option>
                        <option value="OUTLOOK">Outlook</option>
                        <option value="CUSTOM">Otro (IMAP/SMTP)</option>
                      </select>
                    </Field>
                    <Field label="Email">
                      <input
                        className={input}
                        type="email"
                        placeholder="usuario@gmail.com"
                        value={form.email.email}
                        onChange={(e) => setEmail({ email: e.target.value })}
                      />
                    </Field>
                    <Field label="IMAP Host">
                      <input
                        className={input}
                        value={form.email.imap_host}
                        onChange={(e) => setEmail({ imap_host: e.target.value })}
                      />
                    </Field>
                    <Field label="SMTP Host">
                      <input
                        className={input}
                        value={form.email.smtp_host}
                        onChange={(e) => setEmail({ smtp_host: e.target.value })}
                      />
                    </Field>
                    <Field label="Contraseña (App Password)">
                      <input
                        className={input}
                        type="password"
                        autoComplete="new-password"
                        placeholder="••••••••"
                        value={form.email.encrypted_password ?? ''}
                        onChange={(e) => setEmail({ encrypted_password: e.target.value })}
                      />
                    </Field>
                    <SealNote />
                  </div>
                ) : (
                  <div className="space-y-3">
                    <p className="rounded-lg bg-green-50 p-3 text-xs text-green-800">
                      Requiere una cuenta configurada en <b>Facebook Developers</b> (WhatsApp Business API).
                    </p>
                    <Field label="Phone Number ID">
                      <input
                        className={input}
                        inputMode="numeric"
                        placeholder="100000000000000"
                        value={form.whatsapp.phone_number_id}
                        onChange={(e) => setWhatsApp({ phone_number_id: e.target.value })}
                      />
                    </Field>
                    <Field label="WhatsApp Business Account ID">
                      <input
                        className={input}
                        inputMode="numeric"
                        placeholder="200000000000000"
                        value={form.whatsapp.waba_id}
                        onChange={(e) => setWhatsApp({ waba_id: e.target.value })}
                      />
                    </Field>
                    <Field label="System User Access Token">
                      <input
                        className={input}
                        type="password"
                        autoComplete="new-password"
                        placeholder="EAAG..."
                        value={form.whatsapp.access_token}
                        onChange={(e) => setWhatsApp({ access_token: e.target.value })}
                      />
                    </Field>
                    <SealNote />
                  </div>
                )}
                <div className="flex justify-end gap-2">
                  <button
                    type="button"
                    onClick={() => setForm((f) => ({ ...f, open: false }))}
                    className="rounded-lg px-4 py-2 text-sm font-bold text-slate-600 hover:bg-slate-100"
                  >
                    Cancelar
                  </button>
                  <button
                    type="submit"
                    disabled={saving}
                    className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white hover:bg-indigo-700 disabled:opacity-60"
                  >
                    Guardar Cuenta
                  </button>
                </div>
              </form>
            )}
          </section>
        </div>
      </div>
    </ModalDialog>,
    document.body,
  );
}
