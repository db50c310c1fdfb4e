// The settings page (/settings). For now it holds the tab of the general booking policy.
import { useState } from 'react';
import type { SQLiteStore } from '../store';
import { PoliciesTab } from './PoliciesTab';

const TABS = [['policies', 'Políticas (Default)']] as const;
type TabKey = (typeof TABS)[number][0];

export interface SettingsProps {
  store?: SQLiteStore | null;
  onSave?: () => void;
}

export function Settings({ store = null }: SettingsProps) {
  const [tab, setTab] = useState<TabKey>('policies');
  return (
    <section data-page="Settings" className="space-y-6 p-4 sm:p-6">
      <div role="tablist" className="flex flex-wrap gap-2 border-b border-slate-200 pb-2">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`rounded-lg px-3 py-2 text-sm font-medium ${tab === key ? 'bg-indigo-600 text-white' : 'text-slate-600 hover:bg-slate-100'}`}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      {tab === 'policies' && <PoliciesTab store={store} />}
    </section>
  );
}
