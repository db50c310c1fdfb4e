// The diagnostics page's "Pricing + Public Snapshot" inspector and its navigation tests.
import { useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { copyToClipboard } from '../host';
import type { StayRule } from '../pricing';
import type { SQLiteStore } from '../store';
import { loadPricing, loadSnapshot, prettyJson, snapshotBasePrice, stayRuleSummary } from './inspector';

const DAY = 86_400_000;
const utcDay = (ms: number) => new Date(ms).toISOString().slice(0, 10);
const REFUSED = 'No se pudo copiar (permiso denegado)';

async function copy(value: unknown, success: string) {
  if (await copyToClipboard(prettyJson(value))) toast.success(success);
  else toast.error(REFUSED);
}

function JsonBox({
  title,
  value,
  onCopy,
  extra,
}: {
  title: string;
  value: unknown;
  onCopy: () => void;
  extra?: ReactNode;
}) {
  return (
    <div className="min-w-0 space-y-1">
      <div className="flex items-center justify-between gap-2 text-xs font-semibold text-slate-600">
        <span>{title}</span>
        <button type="button" onClick={onCopy} className="rounded border border-slate-300 px-2 py-0.5">
          Copy
        </button>
      </div>
      {extra}
      <pre
        data-box={title}
        className="max-h-64 overflow-auto rounded-lg bg-slate-900 p-2 text-xs whitespace-pre-wrap text-slate-100"
      >
        {prettyJson(value ?? null)}
      </pre>
    </div>
  );
}

function Field(props: { label: string; value: string; onChange: (v: string) => void; placeholder?: string }) {
  return (
    <label className="block text-xs text-slate-600">
      {props.label}
      <input
        aria-label={props.label}
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
        className="mt-1 w-full rounded border border-slate-300 px-2 py-1 font-mono text-sm"
      />
    </label>
  );
}

export function PricingInspector({ store }: { store: () => SQLiteStore }) {
  const [apartmentId, setApartmentId] = useState('');
  const [from, setFrom] = useState(() => utcDay(Date.now()));
  const [to, setTo] = useState(() => utcDay(Date.now() + 14 * DAY));
  const [slugOverride, setSlugOverride] = useState('');
  const [defaults, setDefaults] = useState<unknown>(null);
  const [nightlyRaw, setNightlyRaw] = useState<unknown[]>([]);
  const [nightlyResolved, setNightlyResolved] = useState<unknown[]>([]);
  const [stayRules, setStayRules] = useState<StayRule[]>([]);
  const [pricingLoading, setPricingLoading] = useState(false);
  const [pricingError, setPricingError] = useState<string | null>(null);
  const [snapshot, setSnapshot] = useState<unknown>(null);
  const [snapshotLoading, setSnapshotLoading] = useState(false);
  const [snapshotError, setSnapshotError] = useState<string | null>(null);

  const runPricing = async () => {
    setPricingLoading(true);
    setPricingError(null);
    try {
      const r = await loadPricing(store(), apartmentId.trim(), from.trim(), to.trim());
      setDefaults(r.defaults);
      setNightlyRaw(r.nightlyRaw);
      setNightlyResolved(r.nightlyResolved);
      setStayRules(r.stayRules);
    } catch (err) {
      setPricingError(err instanceof Error ? err.message : String(err));
    } finally {
      setPricingLoading(false);
    }
  };

  const runSnapshot = async () => {
    setSnapshotLoading(true);
    setSnapshotError(null);
    setSnapshot(null);
    try {
      const outcome = await loadSnapshot(store(), apartmentId.trim(), slugOverride.trim());
      setSnapshot(outcome.snapshot);
      setSnapshotError(outcome.error);
      if (outcome.usedSlug) setSlugOverride(outcome.usedSlug);
    } finally {
      setSnapshotLoading(false);
    }
  };

  const report = {
    apartmentId,
    from,
    to,
    defaults,
    nightlyOverridesRaw: nightlyRaw,
    nightlyResolved,
    stayRules,
    publicSnapshot: snapshot,
  };

  return (
    <section className="space-y-3 rounded-xl border border-slate-200 bg-white p-4" data-panel="inspector">
      <h2 className="font-semibold text-slate-800">Pricing + Public Snapshot</h2>
      <div className="grid gap-2 sm:grid-cols-4">
        <Field label="apartmentId" value={apartmentId} onChange={setApartmentId} placeholder="apt_..." />
        <Field label="from (YYYY-MM-DD)" value={from} onChange={setFrom} />
        <Field label="to (exclusive)" value={to} onChange={setTo} />
        <Field
          label="public snapshot slug (optional override)"
          value={slugOverride}
          onChange={setSlugOverride}
          placeholder="subdomain / slug"
        />
      </div>
      <p className="text-xs text-slate-500">
        Tip: abre con `/?diag=1#/diagnostics` o activa `localStorage.vn_enable_diagnostics=1`.
      </p>
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          disabled={pricingLoading}
          onClick={() => void runPricing()}
          className="rounded-lg bg-indigo-600 px-3 py-1.5 text-sm text-white"
        >
          {pricingLoading ? 'Loading…' : 'Load pricing'}
        </button>
        <button
          type="button"
          disabled={snapshotLoading}
          onClick={() => void runSnapshot()}
          className="rounded-lg bg-indigo-600 px-3 py-1.5 text-sm text-white"
        >
          {snapshotLoading ? 'Loading…' : 'Load public snapshot'}
        </button>
        <button
          type="button"
          onClick={() => void copy(report, 'Copiado al portapapeles')}
          className="rounded-lg border border-slate-300 px-3 py-1.5 text-sm"
        >
          Copy report
        </button>
      </div>
      {(pricingError || snapshotError) && (
        <div role="alert" className="rounded-lg border border-red-200 bg-red-50 p-2 text-sm text-red-700">
          {pricingError && <div>Pricing error: {pricingError}</div>}
          {snapshotError && <div>Snapshot error: {snapshotError}</div>}
        </div>
      )}
      <div className="grid gap-3 lg:grid-cols-2">
        <JsonBox title="defaults" value={defaults} onCopy={() => void copy(defaults, 'Defaults copiados')} />
        <JsonBox
          title="nightly overrides (raw store.getNightlyRates)"
          value={nightlyRaw}
          onCopy={() => void copy(nightlyRaw, 'Overrides copiados')}
        />
        <JsonBox
          title="resolved overrides (pricingStudioStore.getNightlyRates)"
          value={nightlyResolved}
          onCopy={() => void copy(nightlyResolved, 'Resolved copiado')}
        />
        <JsonBox
          title="public snapshot"
          value={snapshot}
          onCopy={() => void copy(snapshot, 'Snapshot copiado')}
          extra={<div className="text-xs text-slate-500">slug: {slugOverride || 'n/a'}</div>}
        />
      </div>
      <div className="space-y-2 rounded-lg border border-slate-200 p-3">
        <div className="flex items-center justify-between gap-2">
          <div className="text-sm font-semibold">computeStayRules (resolved per-day)</div>
          <button
            type="button"
            onClick={() => void copy(stayRules, 'Stay rules copiados')}
            className="rounded border border-slate-300 px-2 py-0.5 text-xs"
          >
            Copy
          </button>
        </div>
        <div className="font-mono text-xs" data-testid="stay-summary">
          {stayRuleSummary(stayRules)}
        </div>
        <table className="w-full text-left text-xs">
          <thead>
            <tr>
              {['date', 'price', 'minNightsEffective', 'shortStayPolicy', 'isOverride'].map((h) => (
                <th key={h} className="px-1">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {stayRules.length === 0 ? (
              <tr>
                <td colSpan={5} className="px-1 text-slate-500">
                  Sin datos (carga pricing)
                </td>
              </tr>
            ) : (
              stayRules.map((r) => (
                <tr key={r.date}>
                  <td className="px-1">{r.date}</td>
                  <td className="px-1">{r.price}</td>
                  <td className="px-1">{r.minNights}</td>
                  <td className="px-1">{r.shortStayMode}</td>
                  <td className="px-1">{r.isOverride ? 'yes' : 'no'}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      <div className="text-xs" data-testid="snapshot-base-price">
        publicBasePrice in snapshot (selected apartment): {snapshotBasePrice(snapshot, apartmentId.trim())}
      </div>
    </section>
  );
}

const NAV_TESTS = [
  { label: 'Inbox / Buzón', target: '/buzon' },
  { label: 'Check-ins', target: '/checkins' },
  { label: 'Calendario', target: '/calendario' },
];

export function NavigationTests() {
  const navigate = useNavigate();
  return (
    <section className="space-y-3 rounded-xl border border-slate-200 bg-white p-4">
      <h2 className="font-semibold text-slate-800">Navigation Tests</h2>
      <div className="flex flex-wrap gap-2">
        {NAV_TESTS.map((t) => (
          <button
            key={t.target}
            type="button"
            onClick={() => void navigate(t.target)}
            className="rounded-lg border border-slate-300 px-3 py-2 text-left text-sm"
          >
            <div className="font-medium">{t.label}</div>
            <div className="font-mono text-xs text-slate-500">{t.target}</div>
          </button>
        ))}
      </div>
    </section>
  );
}
