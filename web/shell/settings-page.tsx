// The settings page (/settings), for now with its policies and sync tabs.
import { useState, type ReactNode } from 'react';
import { projectManager, syncCoordinator } from '../project';
import { POLICIES_TAB_LABEL, PoliciesTab, SYNC_TAB_LABEL, SyncTab, SyncTabIcon } from '../settings';

type TabKey = 'policies' | 'sync';

export function Settings(_props: { onSave?: () => void }) {
  const [tab, setTab] = useState<TabKey>('policies');
  const store = projectManager.getStore();
  const tabButton = (key: TabKey, label: ReactNode) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === key}
      className={`rounded-lg px-3 py-2 text-sm ${tab === key ? 'bg-indigo-600 text-white' : 'text-slate-600 hover:bg-slate-100'}`}
      onClick={() => setTab(key)}
    >
      {label}
    </button>
  );
  return (
    <section data-page="Settings" className="space-y-6 p-4 sm:p-6">
      <h1 className="text-2xl font-bold">Configuración</h1>
      <div role="tablist" className="flex flex-wrap gap-2 border-b border-slate-200 pb-2">
        {tabButton('policies', POLICIES_TAB_LABEL)}
        {tabButton(
          'sync',
          <>
            <SyncTabIcon className="mr-1 inline h-4 w-4" aria-hidden />
            {SYNC_TAB_LABEL}
          </>,
        )}
      </div>
      {tab === 'policies' ? <PoliciesTab store={store} /> : <SyncTab store={store} sync={syncCoordinator} />}
    </section>
  );
}
