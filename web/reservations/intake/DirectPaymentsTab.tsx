import { CheckCircle2, Wallet } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { confirmAsync } from '../../host';
import { projectStore } from '../../pricing';
import type { Booking } from '../booking';
import { formatDayMonthYear } from '../display';
import {
  directBookings,
  directPaymentFigures,
  formatMoney,
  paidDay,
  toggleDeposit,
  toggleRemainder,
  type PaymentToggle,
} from './direct-payments';

export interface DirectPaymentsTabProps {
  onUpdate: () => void;
}

function PaymentBox(props: {
  label: string;
  amount: number;
  paidAt: number | null | undefined;
  due: string;
  onToggle: () => void;
}) {
  const paid = !!props.paidAt;
  return (
    <button
      type="button"
      onClick={props.onToggle}
      aria-pressed={paid}
      aria-label={`${props.label} ${formatMoney(props.amount)} €`}
      className={`flex-1 rounded-xl border px-3 py-2 text-left transition ${
        paid ? 'border-emerald-300 bg-emerald-50' : 'border-slate-200 bg-white hover:bg-slate-50'
      }`}
    >
      <span className="block text-[11px] font-bold uppercase tracking-wide text-slate-500">
        {props.label}
      </span>
      <span className="block text-lg font-black text-slate-900">{formatMoney(props.amount)} €</span>
      <span className={`block text-xs ${paid ? 'font-bold text-emerald-700' : 'text-slate-500'}`}>
        {paid ? `Pagado: ${paidDay(Number(props.paidAt))}` : props.due}
      </span>
    </button>
  );
}

/** "Cobros Directos": deposits and remainders of direct bookings, marked as they come in. */
export function DirectPaymentsTab({ onUpdate }: DirectPaymentsTabProps) {
  const [list, setList] = useState<Booking[] | null>(null);
  const [noteFor, setNoteFor] = useState<string | null>(null);
  const [note, setNote] = useState('');

  const load = useCallback(async () => {
    try {
      setList(directBookings(await projectStore().getBookings()));
    } catch (err) {
      console.error('[DirectPayments] load failed', err);
      setList((l) => l ?? []);
    }
  }, []);
  useEffect(() => {
    void Promise.resolve().then(load);
  }, [load]);

  const save = async (b: Booking, patch: Partial<Booking>) => {
    try {
      await projectStore().saveBooking({ ...b, ...patch });
      await load();
      onUpdate();
    } catch (err) {
      console.error('[DirectPayments] save failed', err);
    }
  };
  const toggle = async (b: Booking, change: PaymentToggle) => {
    if (change.confirm && !(await confirmAsync(change.confirm))) return;
    await save(b, change.patch);
  };

  if (list === null) return <p className="py-8 text-center text-sm text-slate-500">Cargando pagos...</p>;
  if (list.length === 0)
    return (
      <div className="rounded-2xl border border-dashed border-slate-300 py-10 text-center">
        <Wallet className="mx-auto mb-2 text-slate-400" size={28} aria-hidden="true" />
        <p className="font-black text-slate-700">Sin Reservas Directas</p>
        <p className="text-sm text-slate-500">No hay reservas pendientes de gestión de cobros.</p>
      </div>
    );

  return (
    <ul className="grid gap-3 md:grid-cols-2" aria-label="Cobros Directos">
      {list.map((b) => {
        const f = directPaymentFigures(b);
        const bothPaid = !!b.deposit_paid_at && !!b.remaining_paid_at;
        return (
          <li key={b.id} className="space-y-3 rounded-2xl border border-slate-200 bg-white p-4 shadow-sm">
            <div className="flex flex-wrap items-start justify-between gap-2">
              <div className="min-w-0">
                <p className="truncate font-black text-slate-900">{b.guest_name || 'Huésped'}</p>
                <p className="text-xs text-slate-500">
                  <span className="rounded bg-slate-100 px-1.5 py-0.5 font-bold">{b.source}</span>{' '}
                  {`${formatDayMonthYear(b.check_in ?? '')} - ${formatDayMonthYear(b.check_out ?? '')}`}
                </p>
              </div>
              <div className="ml-auto text-right">
                <p className="font-black text-slate-900">{`${formatMoney(Number(b.total_price) || 0)} €`}</p>
                {bothPaid ? (
                  <p className="inline-flex items-center gap-1 text-xs font-bold text-emerald-700">
                    <CheckCircle2 size={14} aria-hidden="true" /> Pagado
                  </p>
                ) : null}
              </div>
            </div>
            <div className="flex gap-2">
              <PaymentBox
                label="Depósito"
                amount={f.depositAmount}
                paidAt={b.deposit_paid_at}
                due={f.depositDue}
                onToggle={() => void toggle(b, toggleDeposit(b, Date.now()))}
              />
              <PaymentBox
                label="Restante"
                amount={f.remainingAmount}
                paidAt={b.remaining_paid_at}
                due={f.remainingDue}
                onToggle={() => void toggle(b, toggleRemainder(b, Date.now()))}
              />
            </div>
            {noteFor === b.id ? (
              <form
                className="flex gap-2"
                onSubmit={(e) => {
                  e.preventDefault();
                  setNoteFor(null);
                  void save(b, { payment_notes: note });
                }}
              >
                <input
                  aria-label="Nota de pago"
                  autoFocus
                  className="min-w-0 flex-1 rounded-lg border border-slate-300 px-2 py-1 text-sm"
                  placeholder="Añadir nota de pago..."
                  value={note}
                  onChange={(e) => setNote(e.target.value)}
                />
                <button
                  type="submit"
                  className="rounded-lg bg-indigo-600 px-3 py-1 text-xs font-bold text-white"
                >
                  Guardar
                </button>
              </form>
            ) : (
              <button
                type="button"
                className="text-left text-xs text-slate-500 hover:text-indigo-600"
                onClick={() => {
                  setNote(b.payment_notes ?? '');
                  setNoteFor(b.id);
                }}
              >
                {b.payment_notes || 'Añadir nota...'}
              </button>
            )}
          </li>
        );
      })}
    </ul>
  );
}
