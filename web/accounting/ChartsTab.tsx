// The tab "Gráficos": the income split as a ring, the apartment ranking and the monthly
// evolution, drawn as SVG and styled blocks from values the view module computes.
import { useId, useMemo } from 'react';
import type { LedgerData } from './ledger-data';
import type { LedgerPorts } from './ports';
import { card } from './ui';
import {
  RING_RADIUS,
  incomeRing,
  localEuros,
  monthlyEvolution,
  propertyGroups,
  ranking,
  wholeEuros,
  type LedgerFilter,
  type PreparedMovement,
  type Ring,
} from './view';

export function ChartsTab({
  ports,
  filter,
  data,
  filtered,
}: {
  ports: LedgerPorts;
  filter: LedgerFilter;
  data: LedgerData;
  filtered: readonly PreparedMovement[];
}) {
  const ring = useMemo(
    () =>
      incomeRing(
        filter.property,
        propertyGroups(data.properties, data.summary),
        data.properties,
        data.apartments,
        ports.colorOf,
      ),
    [filter.property, data.properties, data.summary, data.apartments, ports.colorOf],
  );
  const bars = useMemo(() => ranking(filtered, data.apartments), [filtered, data.apartments]);
  const evolution = useMemo(
    () => monthlyEvolution(filtered, data.apartments, filter.period, filter.year),
    [filtered, data.apartments, filter.period, filter.year],
  );
  const span = filter.period === 'HISTORICAL' ? 'Histórico' : String(filter.year);

  return (
    <div className="grid gap-4 lg:grid-cols-2">
      <div className={card} data-chart="ring">
        <h2 className="mb-3 font-semibold text-slate-700">Reparto de Ingresos</h2>
        <RingChart ring={ring} />
      </div>

      <div className={card} data-chart="ranking">
        <h2 className="mb-3 font-semibold text-slate-700">Ranking Ingresos</h2>
        {bars.length === 0 ? (
          <p className="text-sm text-slate-500">Sin datos registrados.</p>
        ) : (
          <ol className="space-y-2">
            {bars.map((b, i) => (
              <li key={b.id} className="text-sm">
                <div className="flex items-center justify-between gap-2">
                  <span className="truncate">
                    <span className="mr-1 font-bold text-slate-400">{i + 1}</span>
                    {b.name}
                  </span>
                  <span className="font-semibold">{localEuros(b.value)}</span>
                </div>
                <div className="mt-1 h-2 rounded bg-slate-100">
                  <div className="h-2 rounded" style={{ width: `${b.percent}%`, background: b.color }} />
                </div>
              </li>
            ))}
          </ol>
        )}
      </div>

      <div className={`${card} lg:col-span-2`} data-chart="evolution">
        <h2 className="mb-3 font-semibold text-slate-700">{`Evolución por Apartamento (${span})`}</h2>
        {!evolution.any ? (
          <p className="text-sm text-slate-500">Sin datos para mostrar en este periodo.</p>
        ) : (
          <>
            <ul className="mb-3 flex flex-wrap gap-3 text-xs text-slate-600">
              {evolution.legend.map((l) => (
                <li key={l.id} className="flex items-center gap-1">
                  <span className="h-2.5 w-2.5 rounded-full" style={{ background: l.color }} />
                  {l.name}
                </li>
              ))}
            </ul>
            <ol className="space-y-1.5">
              {evolution.months.map((m) => (
                <li key={m.label} className="flex items-center gap-2 text-xs">
                  <span className="w-8 font-semibold text-slate-500">{m.label}</span>
                  <div className="h-4 flex-1 rounded bg-slate-50">
                    <div className="flex h-4 overflow-hidden rounded" style={{ width: `${m.percent}%` }}>
                      {m.segments.map((s) => (
                        <div
                          key={s.id}
                          title={`${localEuros(s.value)}`}
                          style={{ width: `${s.share}%`, background: s.color }}
                        />
                      ))}
                    </div>
                  </div>
                  <span className="w-20 text-right font-semibold text-slate-700">
                    {m.total ? wholeEuros(m.total) : ''}
                  </span>
                </li>
              ))}
            </ol>
          </>
        )}
      </div>
    </div>
  );
}

function RingChart({ ring }: { ring: Ring }) {
  const id = useId();
  if (ring.slices.length === 0)
    return (
      <div className="mx-auto flex h-48 w-48 items-center justify-center rounded-full bg-slate-200 text-sm text-slate-500">
        Sin datos
      </div>
    );
  return (
    <div className="relative mx-auto h-48 w-48">
      <svg viewBox="0 0 100 100" className="h-full w-full" style={{ transform: 'rotate(-90deg)' }}>
        <defs>
          {ring.slices.map((s, i) => (
            <linearGradient key={i} id={`${id}-${i}`} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0%" stopColor={s.color} />
              <stop offset="100%" stopColor={s.color} stopOpacity={0.8} />
            </linearGradient>
          ))}
        </defs>
        {ring.slices.map((s, i) => (
          <circle
            key={i}
            data-slice={s.name}
            cx="50"
            cy="50"
            r={RING_RADIUS}
            fill="none"
            stroke={`url(#${id}-${i})`}
            strokeWidth="14"
            strokeLinecap="round"
            strokeDasharray={s.dash}
            strokeDashoffset={s.offset}
          >
            <title>{s.title}</title>
          </circle>
        ))}
      </svg>
      <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
        <span className="text-lg font-bold text-slate-800">{wholeEuros(ring.total)}</span>
        <span className="text-[10px] font-semibold uppercase tracking-wide text-slate-500 [font-variant:small-caps]">
          {ring.title}
        </span>
      </div>
    </div>
  );
}
