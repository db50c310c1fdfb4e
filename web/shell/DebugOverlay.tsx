import { Database, RefreshCw, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { formatUserTime } from '../store';
import { KEYS, browserKeys } from '../project';
import { useProjectManager } from './useProject';

const ROWS: [label: string, field: string, color: string][] = [
  ['Properties:', 'properties', 'text-white'],
  ['Apartments:', 'apartments', 'text-white'],
  ['Bookings:', 'bookings', 'text-white'],
  ['Travelers:', 'travelers', 'text-white'],
  ['Birthdays:', 'birthdays', 'text-yellow-300'],
  ['Unread Msgs:', 'unread_messages', 'text-blue-300'],
  ['Invoices:', 'invoices', 'text-white'],
  ['Expenses:', 'movements', 'text-white'],
];

function debugModeOn(): boolean {
  return browserKeys.get(KEYS.debugMode) === 'true';
}

/** Developer aid: the open project's counts, refreshed every 5 s. */
export function DebugOverlay() {
  const [enabled] = useState(debugModeOn);
  const [visible, setVisible] = useState(true);
  if (!enabled || !visible) return null;
  return <DebugPanel onClose={() => setVisible(false)} />;
}

function DebugPanel({ onClose }: { onClose: () => void }) {
  const store = useProjectManager().getStore();
  const [counts, setCounts] = useState<Record<string, number>>({});
  const load = useCallback(async () => {
    try {
      setCounts({ ...(await store.getCounts()) });
    } catch (err) {
      console.error('Debug load failed', err);
    }
  }, [store]);
  useEffect(() => {
    const first = setTimeout(() => void load(), 0);
    const timer = setInterval(() => void load(), 5000);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, [load]);
  return (
    <div className="fixed bottom-2 left-2 z-[100000] w-80 max-w-[20rem] rounded-lg bg-slate-900/95 p-3 font-mono text-xs text-white shadow-xl">
      <div className="mb-2 flex items-center gap-2">
        <Database className="h-3.5 w-3.5 text-emerald-400" />
        <span className="font-bold text-emerald-400">DEBUG VIEW</span>
        <button type="button" className="ml-auto" onClick={() => void load()} aria-label="refresh">
          <RefreshCw className="h-3.5 w-3.5" />
        </button>
        <button type="button" onClick={onClose} aria-label="close">
          <X className="h-3.5 w-3.5" />
        </button>
      </div>
      {ROWS.map(([label, field, color]) => (
        <div key={field} className="flex justify-between">
          <span className="text-slate-300">{label}</span>
          <span className={color}>{counts[field] ?? 0}</span>
        </div>
      ))}
      <div className="mt-2 flex justify-between border-t border-slate-700 pt-2 text-slate-300">
        <span>Last Sync:</span>
        <span>{formatUserTime(new Date(), { seconds: true })}</span>
      </div>
    </div>
  );
}
