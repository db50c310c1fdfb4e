import { ChevronLeft, ChevronRight, LoaderCircle } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, type Dispatch, type SetStateAction } from 'react';
import { toast } from 'sonner';
import {
  WEEKDAY_KEYS,
  applyDates,
  clearSpan,
  firstOfMonth,
  inRange,
  leadingBlanks,
  loadWindow,
  monthDates,
  monthTitle,
  ratesFor,
  selectDay,
  shiftMonth,
  type DayRange,
  type RangeForm,
  type WeeklyPattern,
} from './studio-calendar';
import { pricingStudioStore, type MergedRate, type NormalizedDefaults } from './studio-service';
import type { NightlyRate, ShortStayMode } from './studio-store';

/** The tab's state; the hosting page keeps it for as long as it is open. */
export interface PricingStudioState {
  defaults: NormalizedDefaults | null;
  rates: (MergedRate | NightlyRate)[];
  range: DayRange;
  form: RangeForm;
  pattern: WeeklyPattern;
  /** A date in the shown month. */
  month: string;
  applying: boolean;
}

export function initialPricingStudioState(): PricingStudioState {
  return {
    defaults: null,
    rates: [],
    range: { start: null, end: null },
    form: {
      price: null,
      minNights: null,
      shortStayMode: 'ALLOWED',
      surchargeType: 'PERCENT',
      surchargeValue: 0,
    },
    pattern: { 1: null, 2: null, 3: null, 4: null, 5: null, 6: null, 7: null },
    month: pricingStudioStore.getTodayStr(),
    applying: false,
  };
}

export interface PricingStudioTabProps {
  apartmentId: string;
  state: PricingStudioState;
  onStateChange: Dispatch<SetStateAction<PricingStudioState>>;
}

const WEEKDAY_LETTERS = ['L', 'M', 'X', 'J', 'V', 'S', 'D'];
const WEEKDAY_NAMES = ['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom'];
const MODES: [ShortStayMode, string][] = [
  ['ALLOWED', 'Permitido'],
  ['NOT_ALLOWED', 'Denegado'],
  ['WITH_SURCHARGE', 'Con Recargo'],
];

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** A number field's value: empty (or not a number) is none. */
const numberOrNone = (text: string): number | null => {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
};

const field =
  'w-full rounded-lg border border-slate-200 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none';
const label = 'mb-1 block text-xs font-bold uppercase tracking-wide text-slate-500';

/** Nightly prices and minimum stays of one apartment over a month grid. */
export function PricingStudioTab({ apartmentId, state, onStateChange: set }: PricingStudioTabProps) {
  const ids = useId();
  const loads = useRef(0);
  const shownMonth = firstOfMonth(state.month);

  const load = useCallback(async () => {
    const ticket = ++loads.current;
    const { from, to } = loadWindow(shownMonth);
    try {
      const [defaults, rates] = await Promise.all([
        pricingStudioStore.getPricingDefaults(apartmentId),
        pricingStudioStore.getNightlyRates(apartmentId, from, to),
      ]);
      // an answer for an apartment or month no longer shown is dropped
      if (ticket === loads.current) set((s) => ({ ...s, defaults, rates }));
    } catch (err) {
      console.error('Error loading pricing data:', err);
    }
  }, [apartmentId, shownMonth, set]);

  useEffect(() => {
    void load();
  }, [load]);

  const today = pricingStudioStore.getTodayStr();
  const rateByDate = new Map(state.rates.map((r) => [r.date, r]));

  async function apply(mode: 'range' | 'pattern') {
    const { range } = state;
    if (!apartmentId || !range.start || !range.end) return;
    set((s) => ({ ...s, applying: true }));
    try {
      const dates = applyDates(range, pricingStudioStore.getTodayStr());
      if (dates.length === 0) {
        toast.error('No puedes modificar fechas pasadas', { richColors: true });
        return;
      }
      const rates = ratesFor(dates, mode, state.form, state.pattern);
      const { skippedCount } = await pricingStudioStore.upsertNightlyRatesBulk(apartmentId, rates);
      if (skippedCount > 0)
        toast.warning(`${skippedCount} fechas pasadas fueron ignoradas`, { richColors: true });
      toast.success('Precios aplicados', { richColors: true });
      await load();
    } catch (err) {
      toast.error('Error: ' + messageOf(err), { richColors: true });
    } finally {
      set((s) => ({ ...s, applying: false }));
    }
  }

  async function clear() {
    const { range } = state;
    if (!apartmentId || !range.start || !range.end) return;
    const span = clearSpan(range, pricingStudioStore.getTodayStr());
    if (!span) {
      toast.error('No puedes modificar fechas pasadas', { richColors: true });
      return;
    }
    try {
      await pricingStudioStore.deleteNightlyRatesRange(apartmentId, span.from, span.to);
      toast.success('Overrides eliminados', { richColors: true });
      await load();
    } catch (err) {
      toast.error('Error: ' + messageOf(err), { richColors: true });
    }
  }

  const setForm = (patch: Partial<RangeForm>) => set((s) => ({ ...s, form: { ...s.form, ...patch } }));
  const { start, end } = state.range;

  return (
    <div data-studio-tab className="@container">
      <div className="grid gap-6 @4xl:grid-cols-[minmax(0,1fr)_20rem]">
        <section className="rounded-2xl border border-slate-200 bg-white p-4 shadow-sm sm:p-6">
          <div className="mb-4 flex items-center justify-between gap-2">
            <h3 className="text-lg font-black tracking-tight text-slate-900">{monthTitle(shownMonth)}</h3>
            <div className="flex items-center gap-1">
              <button
                type="button"
                aria-label="Mes anterior"
                className="rounded-lg p-2 text-slate-600 hover:bg-slate-100"
                onClick={() => set((s) => ({ ...s, month: shiftMonth(s.month, -1) }))}
              >
                <ChevronLeft className="h-4 w-4" />
              </button>
              <button
                type="button"
                className="rounded-lg px-3 py-1.5 text-sm font-bold text-slate-700 hover:bg-slate-100"
                onClick={() => set((s) => ({ ...s, month: pricingStudioStore.getTodayStr() }))}
              >
                Hoy
              </button>
              <button
                type="button"
                aria-label="Mes siguiente"
                className="rounded-lg p-2 text-slate-600 hover:bg-slate-100"
                onClick={() => set((s) => ({ ...s, month: shiftMonth(s.month, 1) }))}
              >
                <ChevronRight className="h-4 w-4" />
              </button>
            </div>
          </div>
          <div className="grid grid-cols-7 gap-1 text-center text-xs font-bold text-slate-400">
            {WEEKDAY_LETTERS.map((l) => (
              <div key={l} className="py-1">
                {l}
              </div>
            ))}
          </div>
          <div data-month-grid={shownMonth} className="grid grid-cols-7 gap-1">
            {Array.from({ length: leadingBlanks(shownMonth) }, (_, i) => (
              <div key={`blank-${i}`} data-blank />
            ))}
            {monthDates(shownMonth).map((date) => {
              const rate = rateByDate.get(date);
              const price = rate?.price ?? state.defaults?.basePrice ?? null;
              const past = date < today;
              const selected = inRange(state.range, date);
              const edge = date === start || date === end;
              return (
                <button
                  key={date}
                  type="button"
                  data-date={date}
                  disabled={past}
                  aria-pressed={selected || edge}
                  onClick={() => set((s) => ({ ...s, range: selectDay(s.range, date) }))}
                  className={[
                    'flex min-h-14 flex-col items-start overflow-hidden rounded-lg border p-1 text-left transition @lg:min-h-20 @lg:p-2',
                    past
                      ? 'cursor-not-allowed border-slate-100 bg-slate-50 text-slate-300'
                      : selected
                        ? 'border-indigo-200 bg-indigo-50 text-slate-900'
                        : 'border-slate-200 bg-white text-slate-900 hover:border-indigo-300',
                    edge ? 'ring-2 ring-indigo-500' : '',
                  ].join(' ')}
                >
                  <span className="text-xs font-bold">{Number(date.slice(8))}</span>
                  <span
                    data-price
                    className={`text-[11px] font-semibold @lg:text-sm ${
                      !past && rate?.price != null ? 'text-indigo-600' : ''
                    }`}
                  >
                    {price === null ? '—' : `${price}€`}
                  </span>
                  {rate?.minNights != null && (
                    <span data-min-stay className="text-[10px] text-slate-500">
                      {rate.minNights}n
                    </span>
                  )}
                </button>
              );
            })}
          </div>
          <div className="mt-4 flex flex-wrap gap-4 text-xs text-slate-500">
            <span className="flex items-center gap-1.5">
              <span className="h-3 w-3 rounded border border-slate-300 bg-white" /> Precio Base
            </span>
            <span className="flex items-center gap-1.5">
              <span className="h-3 w-3 rounded bg-indigo-100 ring-2 ring-indigo-500" /> Seleccionado
            </span>
            <span className="flex items-center gap-1.5">
              <span className="h-3 w-3 rounded bg-indigo-600" /> Override Activo
            </span>
          </div>
        </section>

        <div className="grid content-start gap-6 @2xl:grid-cols-2 @4xl:grid-cols-1">
          <section className="rounded-2xl border border-slate-200 bg-white p-4 shadow-sm sm:p-6">
            <h3 className="font-black text-slate-900">Editor de Rango</h3>
            <p data-range className="mb-4 text-sm text-slate-500">
              {start ? `${start} — ${end ?? '?'}` : 'Selecciona días'}
            </p>
            {!start ? (
              <p className="text-sm text-slate-500">Selecciona un rango en el calendario.</p>
            ) : (
              <div className="space-y-3">
                <div>
                  <label className={label} htmlFor={`${ids}-price`}>
                    Precio por Noche (€)
                  </label>
                  <input
                    id={`${ids}-price`}
                    type="number"
                    min={0}
                    step="any"
                    className={field}
                    value={state.form.price ?? ''}
                    onChange={(e) => setForm({ price: numberOrNone(e.target.value) })}
                  />
                </div>
                <div>
                  <label className={label} htmlFor={`${ids}-nights`}>
                    Estancia Mínima
                  </label>
                  <input
                    id={`${ids}-nights`}
                    type="number"
                    min={1}
                    step={1}
                    className={field}
                    value={state.form.minNights ?? ''}
                    onChange={(e) => setForm({ minNights: numberOrNone(e.target.value) })}
                  />
                </div>
                <div>
                  <label className={label} htmlFor={`${ids}-mode`}>
                    Estancias Cortas
                  </label>
                  <select
                    id={`${ids}-mode`}
                    className={field}
                    value={state.form.shortStayMode}
                    onChange={(e) => setForm({ shortStayMode: e.target.value as ShortStayMode })}
                  >
                    {MODES.map(([value, text]) => (
                      <option key={value} value={value}>
                        {text}
                      </option>
                    ))}
                  </select>
                </div>
                <button
                  type="button"
                  disabled={state.applying || !end}
                  onClick={() => void apply('range')}
                  className="flex w-full items-center justify-center gap-2 rounded-xl bg-indigo-600 px-4 py-2.5 text-sm font-black text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-50"
                >
                  {state.applying && <LoaderCircle className="h-4 w-4 animate-spin" />}
                  APLICAR CAMBIOS AL RANGO
                </button>
                <button
                  type="button"
                  onClick={() => void clear()}
                  className="w-full rounded-xl border border-rose-200 px-4 py-2.5 text-sm font-black text-rose-600 hover:bg-rose-50"
                >
                  LIMPIAR OVERRIDES
                </button>
              </div>
            )}
          </section>

          <section className="rounded-2xl border border-slate-200 bg-white p-4 shadow-sm sm:p-6">
            <h3 className="mb-4 font-black text-slate-900">Patrón Semanal</h3>
            <div className="grid grid-cols-4 gap-2 @xl:grid-cols-7 @2xl:grid-cols-4">
              {WEEKDAY_KEYS.map((key, i) => (
                <div key={key}>
                  <label className={label} htmlFor={`${ids}-day-${key}`}>
                    {WEEKDAY_NAMES[i]}
                  </label>
                  <input
                    id={`${ids}-day-${key}`}
                    type="number"
                    min={0}
                    step="any"
                    placeholder="Base"
                    className={field}
                    value={state.pattern[key] ?? ''}
                    onChange={(e) => {
                      const value = numberOrNone(e.target.value);
                      set((s) => ({ ...s, pattern: { ...s.pattern, [key]: value } }));
                    }}
                  />
                </div>
              ))}
            </div>
            <button
              type="button"
              disabled={!start || !end}
              onClick={() => void apply('pattern')}
              className="mt-4 w-full rounded-xl bg-slate-900 px-4 py-2.5 text-sm font-black text-white hover:bg-slate-800 disabled:cursor-not-allowed disabled:opacity-50"
            >
              APLICAR PATRÓN AL RANGO
            </button>
          </section>
        </div>
      </div>
    </div>
  );
}
