// The settings page: one working copy of the project's settings row, edited across the tabs
// and written only by "Guardar Cambios", beside the tools that act on the whole project.
import { Loader2, Save } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { SQLiteStore, UserSettings } from '../store';
import { BackupTab } from './BackupTab';
import { fiscalIdentityOf, mergeForSave, withFiscalRecord } from './form-rules';
import { EmailIngestTab, SmtpTab } from './MailTabs';
import { POLICIES_TAB_LABEL, PoliciesTab } from './PoliciesTab';
import { defaultEnv, type SettingsEnv, type SettingsPorts } from './ports';
import { ProfileTab } from './ProfileTab';
import { ProjectTools } from './ProjectTools';
import { SYNC_TAB_LABEL, SyncTab, SyncTabIcon } from './SyncTab';
import { WEB_TAB_LABEL, WebPublicTab, WebTabIcon } from './WebPublicTab';

export type SettingsTab =
  'profile' | 'email_ingest' | 'smtp' | 'policies' | 'web_publica' | 'backup' | 'sync';

const icon = 'mr-1 inline h-4 w-4 align-[-2px]';
const TABS: readonly [SettingsTab, ReactNode][] = [
  ['profile', 'Perfil'],
  ['email_ingest', 'Email Ingest & Reservas'],
  ['smtp', 'Email SMTP'],
  ['policies', POLICIES_TAB_LABEL],
  [
    'web_publica',
    <>
      <WebTabIcon className={icon} aria-hidden />
      {WEB_TAB_LABEL}
    </>,
  ],
  ['backup', 'Backup'],
  [
    'sync',
    <>
      <SyncTabIcon className={icon} aria-hidden />
      {SYNC_TAB_LABEL}
    </>,
  ],
];

export interface SettingsProps {
  ports: SettingsPorts;
  env?: Partial<SettingsEnv>;
  /** Given by the route; the page does not call it (saving the project is the project's own). */
  onSave?: () => void;
  initialTab?: SettingsTab;
}

/** The settings record, ensured when missing, with the fiscal record's identity; null when it cannot be read. */
async function readSettings(store: SQLiteStore | null): Promise<UserSettings | null> {
  try {
    if (!store) throw new Error('No hay proyecto abierto');
    let record = await store.getSettings();
    if (!record) {
      console.warn('Settings missing, attempting to ensure...');
      await store.ensureSettings();
      record = await store.getSettings();
    }
    return withFiscalRecord(record, await store.getFiscalProfile());
  } catch (err) {
    console.error('Error loading settings:', err);
    return null;
  }
}

export function Settings({ ports, env: given, initialTab = 'profile' }: SettingsProps) {
  const env = useMemo(() => ({ ...defaultEnv(), ...given }), [given]);
  const store = ports.getStore();
  const [copy, setCopy] = useState<UserSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const [tab, setTab] = useState<SettingsTab>(initialTab);

  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    void readSettings(store).then((record) => {
      if (!live) return;
      setCopy(record);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [store, attempt]);

  const retry = () => {
    setLoading(true);
    setAttempt((n) => n + 1);
  };

  const set = useCallback(
    (column: string, value: unknown) => setCopy((c) => (c ? { ...c, [column]: value } : c)),
    [],
  );

  /** Writes the copy over the row as it stands now; throws on failure. */
  const write = async () => {
    if (!store || !copy) return;
    await store.saveSettings(mergeForSave(copy, await store.getSettings()));
    // the ledger's fiscal form and the registry read the same record
    await store.saveFiscalIdentity(fiscalIdentityOf(copy));
  };

  const save = async () => {
    try {
      await write();
    } catch (err) {
      console.error('Error saving settings:', err);
      await env.alert('Error al guardar la configuración');
    }
  };

  if (loading)
    return (
      <div data-page="Settings" className="flex items-center gap-2 p-6 text-slate-500">
        <Loader2 className="h-5 w-5 animate-spin" aria-hidden />
        Cargando configuración...
      </div>
    );
  if (!copy)
    return (
      <section data-page="Settings" className="space-y-3 p-6">
        <h1 className="text-2xl font-bold text-slate-900">Error de Configuración</h1>
        <p className="text-slate-600">No se pudo cargar la configuración del proyecto.</p>
        <button
          type="button"
          className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white"
          onClick={retry}
        >
          Reintentar
        </button>
      </section>
    );

  let content: ReactNode = null;
  switch (tab) {
    case 'profile':
      content = (
        <>
          <ProfileTab copy={copy} set={set} />
          <ProjectTools ports={ports} env={env} />
        </>
      );
      break;
    case 'email_ingest':
      content = <EmailIngestTab copy={copy} set={set} />;
      break;
    case 'smtp':
      content = <SmtpTab copy={copy} set={set} env={env} />;
      break;
    case 'policies':
      content = <PoliciesTab store={store} />;
      break;
    case 'sync':
      content = (
        <SyncTab
          store={store}
          sync={ports.sync}
          reload={env.reload}
          confirm={env.confirm}
          draft={copy}
          onDraftChange={setCopy}
          onSave={write}
        />
      );
      break;
    default:
      content = null; // the public web and backup tabs stay mounted below
  }

  return (
    <section data-page="Settings" className="space-y-6 p-4 sm:p-6">
      <header>
        <h1 className="text-2xl font-bold text-slate-900">Configuración</h1>
        <p className="text-sm text-slate-500">
          Datos del negocio, información fiscal y preferencias generales.
        </p>
      </header>
      <div role="tablist" className="flex gap-1 overflow-x-auto border-b border-slate-200 pb-2 lg:flex-wrap">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`shrink-0 whitespace-nowrap rounded-lg px-3 py-2 text-sm ${
              tab === key ? 'bg-indigo-600 text-white' : 'text-slate-600 hover:bg-slate-100'
            }`}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      <div data-settings-tab={tab}>
        {content}
        {/* kept while the page is shown: the selected property and its form, the ready backup */}
        <div hidden={tab !== 'web_publica'}>
          <WebPublicTab store={store} env={env} />
        </div>
        <div hidden={tab !== 'backup'}>
          <BackupTab ports={ports} env={env} />
        </div>
      </div>
      {/* at the end of the page's own flow: a floating button lay over fields and the sync card */}
      <button
        type="button"
        className="ml-auto flex items-center gap-2 rounded-full bg-indigo-600 px-5 py-3 text-sm font-semibold text-white shadow-lg hover:bg-indigo-700"
        onClick={() => void save()}
      >
        <Save className="h-4 w-4" aria-hidden />
        Guardar Cambios
      </button>
    </section>
  );
}
