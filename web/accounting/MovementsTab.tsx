// The tab "Movimientos": buckets and filters, totals, the call to fill an empty ledger from
// the bookings, the year's figures, and the movement table (only the rows in view are drawn).
import { useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import {
  AlertTriangle,
  ArrowDown,
  ArrowUp,
  ChevronDown,
  ChevronRight,
  Download,
  Loader2,
  Sparkles,
  Trash2,
} from 'lucide-react';
import { alertAsync, confirmAsync } from '../host';
import { getAccountingBucketLabel } from '../store';
import type { LedgerData } from './ledger-data';
import { failed } from './step-failure';
import { KeyFiguresPanel, TopPerformersPanel } from './Analytics';
import type { LedgerPorts } from './ports';
import { card, primaryButton, secondaryButton } from './ui';
import {
  displayDate,
  euros,
  groupByReservation,
  receiptFile,
  totals,
  type LedgerFilter,
  type PreparedLedger,
  type PreparedMovement,
} from './view';

type FlatRow =
  | { kind: 'group'; id: string; rows: PreparedMovement[]; total: number; open: boolean }
  | { kind: 'row'; row: PreparedMovement; groupApartment?: string | null };

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function MovementsTab({
  ports,
  filter,
  update,
  data,
  ledger,
  filtered,
  diagnosis,
  expanded,
  setExpanded,
  reload,
}: {
  ports: LedgerPorts;
  filter: LedgerFilter;
  update: (patch: Partial<LedgerFilter>) => void;
  data: LedgerData;
  ledger: PreparedLedger;
  filtered: PreparedMovement[];
  diagnosis: boolean;
  expanded: ReadonlySet<string>;
  setExpanded: Dispatch<SetStateAction<ReadonlySet<string>>>;
  reload: () => Promise<void>;
}) {
  const [generating, setGenerating] = useState(false);
  const store = ports.getStore();
  const sum = useMemo(() => totals(filtered), [filtered]);
  const label = getAccountingBucketLabel(filter.bucket);
  const bookings = data.counts?.bookings ?? 0;

  const generate = async () => {
    if (
      !(await confirmAsync(
        '¿Deseas generar movimientos de ingreso base para todas las reservas confirmadas? Se usará el importe total y la fecha de check-in de cada reserva.',
      ))
    )
      return;
    setGenerating(true);
    try {
      const n = await store.generateBaseMovementsFromBookings();
      await ports.saveProject();
      await alertAsync(
        n > 0
          ? `Se han creado ${n} movimientos base correctamente.`
          : 'No se han encontrado nuevas reservas para generar movimientos.',
      );
      await reload();
    } catch (err) {
      await alertAsync(`Error al generar movimientos: ${message(err)}`);
    } finally {
      setGenerating(false);
    }
  };

  const bucketButton = (value: string, text: string) => (
    <button
      key={value}
      type="button"
      aria-pressed={filter.bucket === value}
      onClick={() => update({ bucket: value })}
      className={`rounded-lg px-3 py-1.5 text-sm font-medium ${
        filter.bucket === value ? 'bg-indigo-600 text-white' : 'text-slate-600 hover:bg-slate-100'
      }`}
    >
      {text}
    </button>
  );

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-3">
        <div className="flex gap-1 rounded-xl border border-slate-200 bg-white p-1">
          {bucketButton('A', 'Oficial')}
          {bucketButton('B', 'Efectivo')}
          {bucketButton('ALL', 'Todo')}
        </div>
        <span className="text-sm font-semibold text-slate-500">Filtrar:</span>
        <select
          aria-label="Tipo"
          className="rounded-lg border border-slate-300 bg-white px-2 py-1.5 text-sm"
          value={filter.type}
          onChange={(e) => update({ type: e.target.value })}
        >
          <option value="ALL">Todos los Tipos</option>
          <option value="income">🟢 Solo Ingresos</option>
          <option value="expense">🔴 Solo Gastos</option>
        </select>
        <select
          aria-label="Método"
          className="rounded-lg border border-slate-300 bg-white px-2 py-1.5 text-sm"
          value={filter.method}
          onChange={(e) => update({ method: e.target.value })}
        >
          <option value="ALL">Todos los Métodos</option>
          {ledger.methods.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
        {(filter.type !== 'ALL' || filter.method !== 'ALL') && (
          <button
            type="button"
            className={secondaryButton}
            onClick={() => update({ type: 'ALL', method: 'ALL' })}
          >
            {' Limpiar Filtros'}
          </button>
        )}
      </div>

      <div className="grid gap-3 sm:grid-cols-3">
        <TotalCard title={`Ingresos (${label})`} value={sum.income} tone="text-emerald-600" />
        <TotalCard title={`Gastos (${label})`} value={sum.expense} tone="text-rose-600" />
        <TotalCard
          title={`Balance (${label})`}
          value={sum.balance}
          tone={sum.balance >= 0 ? 'text-indigo-700' : 'text-rose-700'}
        />
      </div>

      {data.movements.length === 0 && bookings > 0 && (
        <div className={`${card} border-indigo-200 bg-indigo-50`}>
          <h2 className="font-semibold text-indigo-900">Tu contabilidad está vacía</h2>
          <p className="mb-3 text-sm text-indigo-800">
            {`Hemos detectado ${bookings} reservas confirmadas. ¿Quieres generar movimientos de ingreso automáticamente a partir de ellas?`}
          </p>
          <button
            type="button"
            className={primaryButton}
            disabled={generating}
            onClick={() => void generate()}
          >
            {generating ? (
              <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
            ) : (
              <Sparkles className="h-4 w-4" aria-hidden />
            )}
            Generar movimientos base desde reservas
          </button>
        </div>
      )}

      <KeyFiguresPanel series={data.series} />
      <TopPerformersPanel filter={filter} filtered={filtered} apartments={data.apartments} />

      <MovementTable
        ports={ports}
        ledger={ledger}
        filtered={filtered}
        filter={filter}
        update={update}
        diagnosis={diagnosis}
        expanded={expanded}
        setExpanded={setExpanded}
        reload={reload}
      />
    </div>
  );
}

function TotalCard({ title, value, tone }: { title: string; value: number; tone: string }) {
  return (
    <div className={card}>
      <p className="text-xs font-semibold uppercase text-slate-500">{title}</p>
      <p className={`text-2xl font-bold ${tone}`}>{euros(value)}</p>
    </div>
  );
}

const COLUMNS = 7;

function MovementTable({
  ports,
  ledger,
  filtered,
  filter,
  update,
  diagnosis,
  expanded,
  setExpanded,
  reload,
}: {
  ports: LedgerPorts;
  ledger: PreparedLedger;
  filtered: PreparedMovement[];
  filter: LedgerFilter;
  update: (patch: Partial<LedgerFilter>) => void;
  diagnosis: boolean;
  expanded: ReadonlySet<string>;
  setExpanded: Dispatch<SetStateAction<ReadonlySet<string>>>;
  reload: () => Promise<void>;
}) {
  const store = ports.getStore();
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => {
    const flat: FlatRow[] = [];
    for (const item of groupByReservation(filtered, filter.sort)) {
      if (item.kind === 'single') {
        flat.push({ kind: 'row', row: item.row });
        continue;
      }
      const open = expanded.has(item.id);
      flat.push({ kind: 'group', id: item.id, rows: item.rows, total: item.total, open });
      if (open)
        for (const r of item.rows)
          flat.push({ kind: 'row', row: r, groupApartment: item.rows[0]!.m.apartment_id });
    }
    return flat;
  }, [filtered, filter.sort, expanded]);

  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualizer is read in render only
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => 56,
    overscan: 12,
    getItemKey: (i) => {
      const r = rows[i]!;
      return r.kind === 'group'
        ? `g:${r.id}`
        : `m:${r.row.m.id}:${r.groupApartment !== undefined ? 'g' : ''}`;
    },
  });
  const items = virtualizer.getVirtualItems();
  const padTop = items[0]?.start ?? 0;
  const padBottom = items.length ? virtualizer.getTotalSize() - items[items.length - 1]!.end : 0;

  const apartment = (id: string | null | undefined) => (id ? ledger.apartmentsById.get(id) : undefined);
  const toggle = (id: string) =>
    setExpanded((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const remove = async (id: string) => {
    if (!(await confirmAsync('¿Eliminar este movimiento contable?'))) return;
    try {
      await store.deleteMovement(id);
      await ports.saveProject();
      await reload();
    } catch (err) {
      failed('No se pudo eliminar el movimiento', err);
    }
  };

  const download = async (id: string) => {
    try {
      const file = receiptFile(await store.getMovementReceipt(id), id);
      if (file) ports.triggerDownload(file.blob, file.filename);
    } catch (err) {
      failed('No se pudo descargar la factura', err);
    }
  };

  const unit = (id: string | null | undefined) => {
    const apt = apartment(id);
    return (
      <span className="flex items-center gap-1.5">
        <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: apt?.color || '#ccc' }} />
        <span className="break-words">{apt?.name ?? '---'}</span>
      </span>
    );
  };

  const movementRow = (r: FlatRow & { kind: 'row' }, index: number) => {
    const m = r.row.m;
    const inGroup = r.groupApartment !== undefined;
    const dup = diagnosis && ledger.duplicates.has(m.id);
    const zero = !inGroup && m.amount_net === 0;
    return (
      <tr
        key={`m:${m.id}:${inGroup ? 'g' : ''}`}
        data-index={index}
        ref={virtualizer.measureElement}
        data-movement={m.id}
        className={`border-b border-slate-100 ${dup ? 'bg-red-50' : inGroup ? 'bg-slate-50' : 'bg-white'}`}
      >
        <td className={`whitespace-nowrap px-2 py-2 ${inGroup ? 'pl-6' : ''}`}>{displayDate(m.date)}</td>
        <td className="px-2 py-2">
          <span className="flex items-center gap-1">
            {dup && <AlertTriangle className="h-4 w-4 shrink-0 text-red-600" aria-label="Duplicado" />}
            <span className="break-words">{m.concept}</span>
          </span>
          {!inGroup && !m.reservation_id && (
            <span className="mt-0.5 inline-block rounded bg-slate-100 px-1.5 text-[10px] font-semibold uppercase text-slate-500">
              Sin vincular
            </span>
          )}
        </td>
        <td className="px-2 py-2">{unit(inGroup ? r.groupApartment : m.apartment_id)}</td>
        <td className="px-2 py-2 text-slate-600">{m.category || m.supplier || 'General'}</td>
        <td className="px-2 py-2 text-xs">
          <div>{m.payment_method}</div>
          <div className="text-slate-400">{getAccountingBucketLabel(m.accounting_bucket)}</div>
        </td>
        <td className="whitespace-nowrap px-2 py-2 text-right font-semibold">
          {zero ? (
            <span className="flex items-center justify-end gap-1 text-red-600">
              <AlertTriangle className="h-4 w-4" aria-hidden />
              {' 0.00€'}
            </span>
          ) : (
            <span className={m.type === 'income' ? 'text-emerald-600' : 'text-rose-600'}>
              {(m.type === 'income' ? '+' : '-') + euros(m.amount_net)}
            </span>
          )}
        </td>
        <td className="whitespace-nowrap px-2 py-2 text-right">
          {m.has_receipt && (
            <button
              type="button"
              title="Descargar Factura"
              aria-label="Descargar Factura"
              className="rounded p-1 text-indigo-600 hover:bg-indigo-50"
              onClick={() => void download(m.id)}
            >
              <Download className="h-4 w-4" aria-hidden />
            </button>
          )}
          <button
            type="button"
            title="Eliminar"
            aria-label="Eliminar"
            className="rounded p-1 text-slate-400 hover:bg-red-50 hover:text-red-600"
            onClick={() => void remove(m.id)}
          >
            <Trash2 className="h-4 w-4" aria-hidden />
          </button>
        </td>
      </tr>
    );
  };

  return (
    <div
      ref={scroller}
      data-ledger-table
      className="max-h-[70vh] overflow-auto rounded-xl border border-slate-200 bg-white shadow-sm"
    >
      {/* fits the card at the window's own width: the amount and the actions stay in view */}
      <table className="w-full min-w-[600px] text-left text-sm">
        <thead className="sticky top-0 z-10 bg-slate-50 text-xs uppercase text-slate-500">
          <tr>
            <th className="px-2 py-2">
              <button
                type="button"
                className="flex items-center gap-1 uppercase"
                onClick={() => update({ sort: filter.sort === 'asc' ? 'desc' : 'asc' })}
              >
                Fecha
                {filter.sort === 'asc' ? (
                  <ArrowUp className="h-3 w-3" aria-hidden />
                ) : (
                  <ArrowDown className="h-3 w-3" aria-hidden />
                )}
              </button>
            </th>
            <th className="px-2 py-2">Concepto / Reserva</th>
            <th className="px-2 py-2">Unidad</th>
            <th className="px-2 py-2">Cat / Prov</th>
            <th className="px-2 py-2">Método</th>
            <th className="px-2 py-2 text-right">Neto</th>
            <th className="px-2 py-2">
              <span className="sr-only">Acciones</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={COLUMNS} className="px-3 py-8 text-center text-slate-500">
                No hay movimientos que coincidan con los filtros.
              </td>
            </tr>
          ) : (
            <>
              {padTop > 0 && (
                <tr aria-hidden style={{ height: padTop }}>
                  <td colSpan={COLUMNS} />
                </tr>
              )}
              {items.map((v) => {
                const r = rows[v.index]!;
                if (r.kind === 'row') return movementRow(r, v.index);
                const first = r.rows[0]!.m;
                return (
                  <tr
                    key={`g:${r.id}`}
                    data-index={v.index}
                    ref={virtualizer.measureElement}
                    data-group={r.id}
                    aria-expanded={r.open}
                    onClick={() => toggle(r.id)}
                    className="cursor-pointer border-b border-slate-100 bg-indigo-50/40 hover:bg-indigo-50"
                  >
                    <td className="whitespace-nowrap px-2 py-2">
                      <span className="flex items-center gap-1">
                        {r.open ? (
                          <ChevronDown className="h-4 w-4" aria-hidden />
                        ) : (
                          <ChevronRight className="h-4 w-4" aria-hidden />
                        )}
                        {displayDate(first.date)}
                      </span>
                    </td>
                    <td className="px-2 py-2">
                      <div className="font-medium">{first.concept}</div>
                      <div className="text-xs text-indigo-600">{`${r.rows.length} movimientos vinculados`}</div>
                    </td>
                    <td className="px-2 py-2">{unit(first.apartment_id)}</td>
                    <td className="px-2 py-2" />
                    <td className="px-2 py-2 text-xs font-semibold text-indigo-700">Agrupado</td>
                    <td className="whitespace-nowrap px-2 py-2 text-right font-bold">{euros(r.total)}</td>
                    <td className="px-2 py-2" />
                  </tr>
                );
              })}
              {padBottom > 0 && (
                <tr aria-hidden style={{ height: padBottom }}>
                  <td colSpan={COLUMNS} />
                </tr>
              )}
            </>
          )}
        </tbody>
      </table>
    </div>
  );
}
