// The year's key figures and the best apartments, shown in the tab "Movimientos".
import { useMemo } from 'react';
import { Activity, CalendarRange } from 'lucide-react';
import type { AccountingMonthRow } from './store';
import { card } from './ui';
import {
  keyFigures,
  localEuros,
  topPerformers,
  wholeEuros,
  yearSeries,
  type LedgerApartment,
  type LedgerFilter,
  type PreparedMovement,
} from './view';

function Figure({
  icon,
  title,
  value,
  note,
  help,
}: {
  icon: React.ReactNode;
  title: React.ReactNode;
  value: string;
  note: string;
  help: string;
}) {
  return (
    <div className={card} title={help}>
      <p className="flex items-center gap-1 text-xs font-semibold uppercase text-slate-500">
        {icon}
        {title}
      </p>
      <p className="text-xl font-bold text-slate-800">{value}</p>
      <p className="text-xs text-slate-500">{note}</p>
      <p className="mt-1 text-[11px] text-slate-400">{help}</p>
    </div>
  );
}

export function KeyFiguresPanel({ series }: { series: readonly AccountingMonthRow[] }) {
  const k = useMemo(() => keyFigures(yearSeries(series)), [series]);
  const icon = 'h-4 w-4';
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-key-figures>
      <Figure
        icon={<Activity className={icon} aria-hidden />}
        title="Promedio Mensual"
        value={wholeEuros(k.average)}
        note={`${k.activeMonths} meses activos`}
        help="Media de ingresos netos mensuales considerando solo meses con actividad."
      />
      <Figure
        icon={null}
        title="🏆 Mejor Mes"
        value={k.best.label}
        note={localEuros(k.best.income)}
        help="Mes con mayor volumen de ingresos netos registrados."
      />
      <Figure
        icon={null}
        title="📉 Peor Mes"
        value={k.worst.label}
        note={localEuros(k.worst.income)}
        help="Mes con menor volumen de ingresos (excluyendo meses sin actividad)."
      />
      <Figure
        icon={<CalendarRange className={icon} aria-hidden />}
        title="Tasa de Ocupación"
        value={`${k.occupancy}%`}
        note={`${k.activeMonths}/12 meses`}
        help="Porcentaje del año con al menos un ingreso registrado."
      />
    </div>
  );
}

export function TopPerformersPanel({
  filter,
  filtered,
  apartments,
}: {
  filter: LedgerFilter;
  filtered: readonly PreparedMovement[];
  apartments: readonly LedgerApartment[];
}) {
  const bars = useMemo(() => topPerformers(filtered, apartments), [filtered, apartments]);
  if (bars.length === 0) return null;
  return (
    <div className={card} data-top-performers>
      <h2 className="mb-3 font-semibold text-slate-700">
        {`Top Performers (${filter.period === 'HISTORICAL' ? 'Histórico' : filter.year})`}
      </h2>
      <ol className="space-y-2">
        {bars.map((b, i) => (
          <li key={b.id} className="text-sm">
            <div className="flex items-center gap-2">
              <span className="w-6 font-bold text-slate-400">{`#${i + 1}`}</span>
              <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: b.color }} />
              <span className="flex-1 truncate">{b.name}</span>
              <span className="font-semibold">{localEuros(b.value)}</span>
            </div>
            <div className="ml-8 mt-1 h-1.5 rounded bg-slate-100">
              <div className="h-1.5 rounded" style={{ width: `${b.percent}%`, background: b.color }} />
            </div>
          </li>
        ))}
      </ol>
    </div>
  );
}
