import { Settings } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { AccountsScreen, initialAccountForm } from './AccountsScreen';
import { commsStore } from './ports';
import type { CommunicationAccount } from './store';
import { channelSyncManager } from './sync-manager';

/** The inbox page: for now the way to the connected accounts. */
export function Communications() {
  const [accounts, setAccounts] = useState<CommunicationAccount[]>([]);
  const [providers, setProviders] = useState<Record<string, string | undefined>>({});
  const [showAccounts, setShowAccounts] = useState(false);
  const [form, setForm] = useState(initialAccountForm);

  const load = useCallback(
    () =>
      Promise.resolve()
        .then(() => Promise.all([commsStore().getAccounts(), channelSyncManager.getDecryptedAccounts()]))
        .then(([list, decrypted]) => {
          setAccounts(list);
          // Only the e-mail provider is shown: the clear credentials are not kept.
          setProviders(
            Object.fromEntries(decrypted.map(({ account, config }) => [account.id, config.provider])),
          );
        })
        .catch((err: unknown) => console.error(err)),
    [],
  );

  useEffect(() => {
    void load();
  }, [load]);

  return (
    <section data-page="Communications" className="space-y-6">
      <div className="flex items-center justify-between gap-4">
        <h1 className="text-2xl font-black text-slate-900">Buzón Unificado</h1>
        <button
          type="button"
          title="Configurar Cuentas"
          aria-label="Configurar Cuentas"
          onClick={() => setShowAccounts(true)}
          className="rounded-full p-2 text-slate-500 hover:bg-slate-200 hover:text-slate-800"
        >
          <Settings className="h-5 w-5" aria-hidden="true" />
        </button>
      </div>
      {showAccounts && (
        <AccountsScreen
          accounts={accounts}
          providers={providers}
          form={form}
          setForm={setForm}
          onReload={load}
          onClose={() => setShowAccounts(false)}
        />
      )}
    </section>
  );
}
