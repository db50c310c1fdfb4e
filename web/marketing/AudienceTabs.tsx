import { Copy, Crown, Plus, Printer, Ticket, Trash2 } from 'lucide-react';
import { getCCAA } from '../store';
import { guestsInSegment, provincesOf, segmentHeading, upcomingBirthdays, type Segment } from './audience';
import type { Coupon, TravelerMarketingData } from './store';

export function CouponsTab({
  coupons,
  onGenerate,
  onCopy,
  onPrint,
  onDelete,
}: {
  coupons: readonly Coupon[];
  onGenerate: () => void;
  onCopy: (code: string) => void;
  onPrint: () => void;
  onDelete: (coupon: Coupon) => void;
}) {
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="text-xl font-bold text-slate-900">Generador de Cupones</h2>
        <button
          type="button"
          onClick={onGenerate}
          className="flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700"
        >
          <Plus className="h-4 w-4" aria-hidden />
          Generar Nuevo
        </button>
      </div>
      {coupons.length === 0 ? (
        <p className="rounded-xl border border-dashed border-slate-300 p-8 text-center text-slate-500">
          No hay cupones activos. Genera uno para tus campañas.
        </p>
      ) : (
        <div className="grid gap-4 md:grid-cols-2">
          {coupons.map((c) => (
            <div
              key={c.id}
              data-coupon={c.code}
              className="flex overflow-hidden rounded-xl border border-slate-200 bg-white shadow-sm"
            >
              <div className="flex w-28 shrink-0 flex-col items-center justify-center bg-indigo-600 p-3 text-white">
                <Ticket className="h-6 w-6" aria-hidden />
                <span className="text-2xl font-black">
                  {c.discount_value}
                  <span>%</span>
                </span>
                <span className="text-xs uppercase">Descuento</span>
              </div>
              <div className="min-w-0 flex-1 space-y-2 p-4">
                <p className="text-xs font-semibold uppercase text-slate-500">Código Promocional</p>
                <div className="flex items-center gap-2">
                  <code className="truncate font-mono text-lg font-bold text-slate-900">{c.code}</code>
                  <button
                    type="button"
                    aria-label="Copiar código"
                    title="Copiar código"
                    onClick={() => onCopy(c.code)}
                    className="rounded p-1 text-slate-500 hover:bg-slate-100"
                  >
                    <Copy className="h-4 w-4" aria-hidden />
                  </button>
                </div>
                <div className="flex items-center gap-2">
                  <span
                    className={`rounded-full px-2 py-0.5 text-xs font-semibold ${c.status === 'active' ? 'bg-emerald-100 text-emerald-700' : 'bg-slate-100 text-slate-600'}`}
                  >
                    {c.status}
                  </span>
                  <span className="flex-1" />
                  <button
                    type="button"
                    title="Imprimir"
                    aria-label="Imprimir"
                    onClick={onPrint}
                    className="rounded p-1 text-slate-500 hover:bg-slate-100"
                  >
                    <Printer className="h-4 w-4" aria-hidden />
                  </button>
                  <button
                    type="button"
                    title="Borrar cupón"
                    aria-label="Borrar cupón"
                    onClick={() => onDelete(c)}
                    className="rounded p-1 text-rose-600 hover:bg-rose-50"
                  >
                    <Trash2 className="h-4 w-4" aria-hidden />
                  </button>
                </div>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

const initial = (name: unknown) => (typeof name === 'string' ? name.charAt(0) : '');
const fullName = (g: TravelerMarketingData) => [g.nombre ?? '', g.apellidos ?? ''].join(' ');

export function BirthdaysTab({ guests }: { guests: readonly TravelerMarketingData[] }) {
  const list = upcomingBirthdays(guests);
  return (
    <div className="space-y-4">
      <h2 className="text-xl font-bold text-slate-900">Próximos Cumpleaños</h2>
      {list.length === 0 ? (
        <p className="rounded-xl border border-dashed border-slate-300 p-8 text-center text-slate-500">
          No se han encontrado fechas de nacimiento válidas en los registros.
        </p>
      ) : (
        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
          {list.map((g, i) => (
            <div
              key={`${g.id}-${i}`}
              data-birthday={g.id}
              className="relative flex items-center gap-3 overflow-hidden rounded-xl border border-slate-200 bg-white p-4 shadow-sm"
            >
              {g.daysRemaining === 0 && (
                <span className="absolute left-0 top-0 rounded-br-lg bg-pink-500 px-2 py-0.5 text-xs font-bold text-white">
                  Hoy!
                </span>
              )}
              <div className="flex h-11 w-11 shrink-0 items-center justify-center rounded-full bg-pink-100 font-bold text-pink-700">
                {initial(g.nombre)}
              </div>
              <div className="min-w-0 flex-1">
                <p className="truncate font-semibold text-slate-900">{fullName(g)}</p>
                <p className="text-sm text-slate-500">
                  {g.nextBirthday.toLocaleDateString('es-ES', { day: 'numeric', month: 'long' })} •{' '}
                  {g.turningAge} años
                </p>
              </div>
              <div className="text-center">
                <p className="text-xl font-black text-pink-600">
                  {g.daysRemaining === 0 ? 'HOY' : g.daysRemaining}
                </p>
                <p className="text-xs text-slate-500">
                  {g.daysRemaining === 1 ? 'Día' : g.daysRemaining > 1 ? 'Días' : ''}
                </p>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

const SEGMENTS: [Segment, string][] = [
  ['ALL', 'Todos'],
  ['NATIONAL', 'Nacional'],
  ['INTERNATIONAL', 'Extranjero'],
  ['PROVINCE', 'Provincia'],
];

export function SegmentsTab({
  guests,
  segment,
  province,
  onSegment,
  onProvince,
}: {
  guests: readonly TravelerMarketingData[];
  segment: Segment;
  province: string;
  onSegment: (segment: Segment) => void;
  onProvince: (province: string) => void;
}) {
  const shown = guestsInSegment(guests, segment, province);
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="text-xl font-bold text-slate-900">{segmentHeading(segment, province)}</h2>
        <div className="flex flex-wrap gap-1 rounded-xl bg-slate-100 p-1">
          {SEGMENTS.map(([key, label]) => (
            <button
              key={key}
              type="button"
              aria-pressed={segment === key}
              onClick={() => onSegment(key)}
              className={`rounded-lg px-3 py-1.5 text-sm font-medium ${segment === key ? 'bg-white text-indigo-700 shadow' : 'text-slate-600'}`}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      {segment === 'PROVINCE' && (
        <select
          aria-label="Provincia"
          value={province}
          onChange={(e) => onProvince(e.target.value)}
          className="rounded-lg border border-slate-300 px-3 py-2 text-sm"
        >
          <option value="">Selecciona provincia...</option>
          {provincesOf(guests).map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>
      )}
      {shown.length === 0 ? (
        <p className="rounded-xl border border-dashed border-slate-300 p-8 text-center text-slate-500">
          No se encontraron viajeros en este segmento.
        </p>
      ) : (
        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
          {shown.map((g, i) => {
            const vip = g.total_stays >= 2;
            return (
              <div
                key={`${g.id}-${i}`}
                data-guest={g.id}
                className="flex items-center gap-3 rounded-xl border border-slate-200 bg-white p-4 shadow-sm"
              >
                <div
                  className={`flex h-11 w-11 shrink-0 items-center justify-center rounded-full font-bold text-white ${g.nacionalidad === 'ES' ? 'bg-emerald-500' : 'bg-slate-400'}`}
                >
                  {initial(g.nombre)}
                </div>
                <div className="min-w-0 flex-1">
                  <p className="truncate font-semibold text-slate-900">{fullName(g)}</p>
                  <p className="truncate text-xs text-slate-500">
                    {g.provincia || g.nacionalidad || '---'}
                    {g.provincia ? ` (${getCCAA(g.provincia)})` : ''}
                  </p>
                  {vip && (
                    <span className="mt-1 inline-flex items-center gap-1 rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-700">
                      <Crown className="h-3 w-3" aria-hidden />
                      Cliente VIP
                    </span>
                  )}
                </div>
                <div className="grid grid-cols-2 gap-3 text-center">
                  <div>
                    <p
                      data-visits
                      className={`text-lg font-black ${vip ? 'text-emerald-600' : 'text-slate-400'}`}
                    >
                      {g.total_stays}
                    </p>
                    <p className="text-[10px] uppercase text-slate-500">Visitas</p>
                  </div>
                  <div>
                    <p className="text-xs font-semibold text-slate-700">{g.last_checkout ?? '-'}</p>
                    <p className="text-[10px] uppercase text-slate-500">Última</p>
                  </div>
                </div>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
