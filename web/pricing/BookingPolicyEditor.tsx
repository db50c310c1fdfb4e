// Edits the one booking policy of a scope, with the texts a guest would see for a sample stay.
import { useEffect, useMemo, useState } from 'react';
import { toast } from 'sonner';
import { alertAsync } from '../host';
import type { SQLiteStore } from '../store';
import { checkoutService, type BookingPolicy, type PolicyScopeType } from './checkout';

/** A policy that a scope does not have yet. */
export const NEW_POLICY_DEFAULTS: Readonly<BookingPolicy> = Object.freeze({
  id: 'temp',
  scope_type: 'PROPERTY',
  scope_id: '',
  currency: 'EUR',
  payment_mode: 'DEPOSIT_ONLY',
  deposit_type: 'PERCENT',
  deposit_value: 30,
  deposit_due: 'IMMEDIATE',
  remaining_due: 'ON_ARRIVAL',
  accepted_methods: ['CARD', 'CASH'],
  require_security_deposit: false,
  security_deposit_method: 'HOLD_CARD',
  cancellation_policy_type: 'FLEXIBLE',
  created_at: 0,
  updated_at: 0,
});

const SAMPLE_BOOKING = { check_in: '2026-01-01', check_out: '2026-01-05', total_price: 100 };

const PAYMENT_MODES = [
  ['PAY_ON_ARRIVAL', 'Pagar todo al llegar'],
  ['FULL_PREPAY', 'Pago 100% por adelantado'],
  ['DEPOSIT_ONLY', 'Depósito + Resto después'],
  ['SPLIT_CUSTOM', 'Personalizado'],
] as const;
const CANCELLATION_TYPES = ['FLEXIBLE', 'MODERATE', 'STRICT'] as const;
const SECURITY_METHODS = [
  ['HOLD_CARD', 'Retención Tarjeta'],
  ['CASH', 'Efectivo'],
  ['TRANSFER', 'Transferencia'],
  ['NONE', 'No especificado'],
] as const;
const METHODS = ['CARD', 'CASH', 'TRANSFER', 'BIZUM'] as const;

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

function newPolicy(scopeType: string, scopeId: string): BookingPolicy {
  return {
    ...NEW_POLICY_DEFAULTS,
    accepted_methods: [...NEW_POLICY_DEFAULTS.accepted_methods],
    scope_type: scopeType,
    scope_id: scopeId,
    id: crypto.randomUUID(),
  };
}

/** Removes a method that is there, else adds it at the end; the others keep their order. */
export function toggleMethod(methods: readonly string[], method: string): string[] {
  return methods.includes(method) ? methods.filter((m) => m !== method) : [...methods, method];
}

/** The payment lines and the cancellation line of the sample stay under the policy. */
export function previewLines(policy: BookingPolicy): string[] {
  const breakdown = checkoutService.computeCheckout(SAMPLE_BOOKING, policy);
  return [...breakdown.summary_texts, breakdown.cancellation_text];
}

const numberText = (v: number | null | undefined) =>
  v === null || v === undefined || Number.isNaN(v) ? '' : String(v);

export interface BookingPolicyEditorProps {
  /** The open project's store; without one the template is shown and nothing is saved. */
  store: SQLiteStore | null;
  scopeType: PolicyScopeType | string;
  scopeId: string;
  onClose?: () => void;
}

interface Loaded {
  store: SQLiteStore | null;
  scopeType: string;
  scopeId: string;
  /** Null when the stored policy could not be read. */
  policy: BookingPolicy | null;
}

const card = 'rounded-xl border border-slate-200 bg-white p-4 space-y-3';
const label = 'block text-sm font-medium text-slate-700';
const field = 'mt-1 w-full rounded-lg border border-slate-300 px-3 py-2 text-sm bg-white';
const button = 'rounded-lg border px-3 py-2 text-sm font-medium';

export function BookingPolicyEditor({ store, scopeType, scopeId, onClose }: BookingPolicyEditorProps) {
  // What was loaded for which store and scope: a change of either shows "loading" until its
  // own load has ended.
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    void (async () => {
      let next: Loaded;
      try {
        const stored = store ? await store.getBookingPolicy(scopeType, scopeId) : null;
        const policy = stored ?? (store ? newPolicy(scopeType, scopeId) : { ...NEW_POLICY_DEFAULTS });
        next = { store, scopeType, scopeId, policy };
      } catch (err) {
        console.error('[POLICY] load failed', err);
        // Shown as failed rather than as the template: saving that would replace the stored policy.
        next = { store, scopeType, scopeId, policy: null };
        if (live) toast.error(`Error al cargar la política: ${message(err)}`);
      }
      if (live) setLoaded(next);
    })();
    return () => {
      live = false;
    };
  }, [store, scopeType, scopeId]);

  const current =
    loaded && loaded.store === store && loaded.scopeType === scopeType && loaded.scopeId === scopeId
      ? loaded
      : null;
  const policy = current?.policy ?? null;
  const lines = useMemo(() => (policy ? previewLines(policy) : []), [policy]);

  if (!current) return <div className="p-4 text-sm text-slate-500">Loading Policy...</div>;
  if (!policy) {
    return (
      <div className={card} role="alert">
        No se pudo cargar la política.
      </div>
    );
  }

  const setPolicy = (next: BookingPolicy) => setLoaded({ ...current, policy: next });
  const update = (patch: Partial<BookingPolicy>) => setPolicy({ ...policy, ...patch });
  const withDeposit = policy.payment_mode === 'DEPOSIT_ONLY' || policy.payment_mode === 'SPLIT_CUSTOM';

  const save = async () => {
    if (!store) return;
    setSaving(true);
    try {
      if (policy.deposit_type === 'PERCENT') {
        const value = Number(policy.deposit_value);
        if (value > 100 || value < 0) {
          await alertAsync(
            value > 100 ? 'Deposit percentage cannot be > 100%' : 'Deposit percentage cannot be < 0%',
          );
          return;
        }
      }
      await store.saveBookingPolicy(policy);
    } catch (err) {
      console.error('[POLICY] save failed', err);
      toast.error(`Error al guardar la política: ${message(err)}`);
      return;
    } finally {
      setSaving(false);
    }
    onClose?.();
  };

  return (
    <div className="space-y-4 rounded-2xl border border-slate-200 bg-slate-50 p-4 sm:p-6" data-policy-editor>
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-lg font-semibold text-slate-900">
          {scopeType === 'APARTMENT'
            ? 'Configurar Políticas (Apartamento)'
            : 'Configurar Políticas (Propiedad)'}
        </h3>
        {onClose && (
          <button type="button" className={`${button} border-slate-300 bg-white`} onClick={onClose}>
            Cerrar
          </button>
        )}
      </div>

      <div className="grid gap-4 lg:grid-cols-2">
        <div className="space-y-4">
          <section className={card}>
            <h4 className="font-semibold text-slate-800">Condiciones de Pago</h4>
            <label className={label}>
              Modo de Cobro
              <select
                className={field}
                value={policy.payment_mode}
                onChange={(e) => update({ payment_mode: e.target.value })}
              >
                {PAYMENT_MODES.map(([value, text]) => (
                  <option key={value} value={value}>
                    {text}
                  </option>
                ))}
              </select>
            </label>
            {withDeposit && (
              <div className="grid grid-cols-2 gap-3">
                <label className={label}>
                  Tipo Depósito
                  <select
                    className={field}
                    value={policy.deposit_type}
                    onChange={(e) => update({ deposit_type: e.target.value })}
                  >
                    <option value="PERCENT">% Porcentaje</option>
                    <option value="FIXED">€ Fijo</option>
                  </select>
                </label>
                <label className={label}>
                  Valor
                  <input
                    className={field}
                    type="number"
                    step="any"
                    value={numberText(policy.deposit_value)}
                    onChange={(e) => update({ deposit_value: parseFloat(e.target.value) })}
                  />
                </label>
              </div>
            )}
          </section>

          <section className={card}>
            <h4 className="font-semibold text-slate-800">Política de Cancelación</h4>
            <div className="flex flex-wrap gap-2">
              {CANCELLATION_TYPES.map((type) => {
                const on = policy.cancellation_policy_type === type;
                return (
                  <button
                    key={type}
                    type="button"
                    aria-pressed={on}
                    className={`${button} ${on ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-slate-300 bg-white text-slate-700'}`}
                    onClick={() => update({ cancellation_policy_type: type })}
                  >
                    {type}
                  </button>
                );
              })}
            </div>
            {policy.cancellation_policy_type === 'CUSTOM' && (
              <p className="text-sm text-slate-500">Edición de reglas personalizadas JSON (Próximamente)</p>
            )}
          </section>

          <section className={card}>
            <h4 className="font-semibold text-slate-800">Fianza / Depósito de Seguridad</h4>
            <label className="flex items-center gap-2 text-sm text-slate-700">
              <input
                type="checkbox"
                checked={policy.require_security_deposit}
                onChange={(e) => update({ require_security_deposit: e.target.checked })}
              />
              Requerir fianza por daños
            </label>
            {policy.require_security_deposit && (
              <div className="grid gap-3 sm:grid-cols-2">
                <label className={label}>
                  Importe (€)
                  <input
                    className={field}
                    type="number"
                    step="any"
                    value={numberText(policy.security_deposit_amount ?? 0)}
                    onChange={(e) => update({ security_deposit_amount: parseFloat(e.target.value) })}
                  />
                </label>
                <label className={label}>
                  Método de Cobro
                  <select
                    className={field}
                    value={policy.security_deposit_method}
                    onChange={(e) => update({ security_deposit_method: e.target.value })}
                  >
                    {SECURITY_METHODS.map(([value, text]) => (
                      <option key={value} value={value}>
                        {text}
                      </option>
                    ))}
                  </select>
                </label>
              </div>
            )}
          </section>

          <section className={card}>
            <h4 className="font-semibold text-slate-800">Métodos Aceptados</h4>
            <div className="flex flex-wrap gap-2">
              {METHODS.map((method) => {
                const on = policy.accepted_methods.includes(method);
                return (
                  <button
                    key={method}
                    type="button"
                    aria-pressed={on}
                    className={`${button} ${on ? 'border-green-600 bg-green-100 text-green-800' : 'border-slate-300 bg-white text-slate-500'}`}
                    onClick={() =>
                      update({ accepted_methods: toggleMethod(policy.accepted_methods, method) })
                    }
                  >
                    {method}
                  </button>
                );
              })}
            </div>
          </section>
        </div>

        <section
          className="h-fit rounded-xl border border-indigo-200 bg-indigo-50 p-4"
          aria-label="Vista Previa (Cliente)"
        >
          <h4 className="mb-2 font-semibold text-indigo-900">Vista Previa (Cliente)</h4>
          <div className="space-y-2 text-sm text-indigo-950" data-preview>
            {lines.map((line, i) => (
              <p key={i}>{line}</p>
            ))}
          </div>
        </section>
      </div>

      <div className="flex justify-end gap-2">
        {onClose && (
          <button type="button" className={`${button} border-slate-300 bg-white`} onClick={onClose}>
            Cancelar
          </button>
        )}
        <button
          type="button"
          className={`${button} border-indigo-600 bg-indigo-600 text-white disabled:opacity-60`}
          disabled={saving}
          onClick={() => void save()}
        >
          {saving ? 'Guardando...' : 'Guardar Política'}
        </button>
      </div>
    </div>
  );
}
