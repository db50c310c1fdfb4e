import { Ban, Check, Pencil, X } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { confirmAsync } from '../host';
import type { Apartment, Property } from '../pricing';
import type { SQLiteStore } from '../store';
import { Field } from './dialog-parts';
import { channelProject } from './ports';
import type { CancellationOutcome, ProvisionalBooking } from './proposals';
import { ProvisionalBookingModal, type Traveler } from './ProvisionalBookingModal';
import { cancellationFor, confirmProposal, listedProposals } from './review';
import { ModalDialog } from '../dialog';

const PROVIDER_TONE: Record<string, string> = {
  AIRBNB: 'bg-rose-100 text-rose-700',
  BOOKING: 'bg-blue-100 text-blue-700',
};

const percent = (confidence: number | undefined) => Math.round((confidence ?? 0) * 100);

interface Lists {
  proposals: ProvisionalBooking[];
  apartments: Apartment[];
  properties: Property[];
  travelers: Traveler[];
}

async function readLists(store: SQLiteStore): Promise<Lists> {
  const proposals = listedProposals(await store.getProvisionalBookings());
  const apartments = await store.getAllApartments();
  const properties = await store.getProperties();
  const travelers = await store.getTravelers();
  return { proposals, apartments, properties, travelers };
}

/** The proposals waiting for review, with confirm, edit, cancel and dismiss. */
export function ProvisionalReviewPanel({ onBookingConfirmed }: { onBookingConfirmed: () => void }) {
  const [lists, setLists] = useState<Lists | null>(null);
  const [cancelling, setCancelling] = useState<{
    p: ProvisionalBooking;
    outcome: CancellationOutcome;
  } | null>(null);
  const [reason, setReason] = useState('');
  const [open, setOpen] = useState<ProvisionalBooking | null>(null);
  const store = () => channelProject().store();

  const load = useCallback(async () => {
    try {
      setLists(await readLists(channelProject().store()));
    } catch (err) {
      console.error('Error loading provisional bookings', err);
      setLists((l) => l ?? { proposals: [], apartments: [], properties: [], travelers: [] });
    }
  }, []);
  useEffect(() => {
    void Promise.resolve().then(load);
  }, [load]);

  if (!lists) return <p className="text-sm text-slate-500">Loading provisional bookings...</p>;
  if (lists.proposals.length === 0) return null;

  const confirm = async (p: ProvisionalBooking) => {
    const guest = p.guest_name ?? '';
    if (!(await confirmAsync(`Confirm booking for ${guest} ? This will add it to the calendar.`))) return;
    await confirmProposal(store(), p, lists.apartments);
    await load();
    onBookingConfirmed();
  };

  const dismiss = async (p: ProvisionalBooking) => {
    if (!(await confirmAsync('Are you sure you want to dismiss this provisional booking?'))) return;
    await store().deleteProvisionalBooking(p.id);
    await load();
  };

  const startCancel = async (p: ProvisionalBooking) => {
    setCancelling({ p, outcome: await cancellationFor(store(), p) });
  };

  const finishCancel = async () => {
    if (!cancelling) return;
    await store().cancelProvisionalBooking(cancelling.p.id, reason, cancelling.outcome);
    setCancelling(null);
    setReason('');
    await load();
  };

  const action = (label: string, onClick: () => void | Promise<void>, icon: ReactNode, tone: string) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation();
        void onClick();
      }}
      className={`rounded-lg p-2 ${tone}`}
    >
      {icon}
    </button>
  );

  return (
    <section
      aria-label="Provisional Bookings Review"
      className="rounded-2xl border border-amber-200 bg-white shadow-sm"
    >
      <header className="flex items-center justify-between gap-2 border-b border-amber-100 bg-amber-50 px-4 py-3">
        <h3 className="font-black text-slate-900">Provisional Bookings Review</h3>
        <span className="rounded-full bg-amber-200 px-2 py-0.5 text-xs font-bold text-amber-900">
          {lists.proposals.length} Pending
        </span>
      </header>
      <ul className="divide-y divide-slate-100">
        {lists.proposals.map((p) => (
          <li
            key={p.id}
            data-proposal={p.id}
            onClick={() => setOpen(p)}
            className="flex cursor-pointer flex-col gap-2 px-4 py-3 hover:bg-slate-50 sm:flex-row sm:items-center"
          >
            <div className="min-w-0 flex-1 space-y-0.5 text-sm">
              <p className="flex flex-wrap items-center gap-2">
                <span className="font-bold text-slate-900">{p.guest_name || 'Unknown Guest'}</span>
                <span
                  className={`rounded-full px-2 py-0.5 text-[11px] font-bold ${
                    PROVIDER_TONE[p.provider ?? ''] ?? 'bg-slate-100 text-slate-600'
                  }`}
                >
                  {p.provider}
                </span>
              </p>
              <p className="text-slate-600">
                {p.start_date || '?'} -&gt; {p.end_date || '?'} · {p.pax_adults ?? 1} Guests
                {Number(p.total_price) > 0 && ` · ${String(p.total_price)} ${p.currency ?? ''}`}
              </p>
              {(p.missing_fields ?? []).length > 0 && (
                <p className="text-xs text-amber-700">Missing info: {(p.missing_fields ?? []).join(', ')}</p>
              )}
              <p className="text-[11px] text-slate-400">
                ID: {p.provider_reservation_id ?? ''} | Confidence: {percent(p.confidence)}%
              </p>
            </div>
            <div className="flex gap-1">
              {p.status !== 'CONFIRMED' &&
                action(
                  'Confirm & Add to Calendar',
                  () => confirm(p),
                  <Check className="h-4 w-4" />,
                  'bg-emerald-50 text-emerald-700 hover:bg-emerald-100',
                )}
              {action(
                'Editar / Revisar',
                () => setOpen(p),
                <Pencil className="h-4 w-4" />,
                'bg-slate-50 text-slate-700 hover:bg-slate-100',
              )}
              {p.provider === 'DIRECT_WEB' &&
                p.status !== 'CANCELLED' &&
                action(
                  'Cancelar Reserva',
                  () => startCancel(p),
                  <Ban className="h-4 w-4" />,
                  'bg-red-50 text-red-700 hover:bg-red-100',
                )}
              {action(
                'Dismiss',
                () => dismiss(p),
                <X className="h-4 w-4" />,
                'bg-slate-50 text-slate-500 hover:bg-slate-100',
              )}
            </div>
          </li>
        ))}
      </ul>

      {cancelling && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4">
          <ModalDialog
            label="Cancelar Reserva"
            onClose={() => setCancelling(null)}
            className="w-full max-w-sm space-y-3 rounded-2xl bg-white p-5"
          >
            <h3 className="text-lg font-black">Cancelar Reserva</h3>
            <p className="flex justify-between text-sm">
              <span>Total Reserva:</span>
              <strong>
                {String(cancelling.p.total_price ?? 0)} {cancelling.p.currency ?? 'EUR'}
              </strong>
            </p>
            <p className="flex justify-between text-sm text-emerald-700">
              <span>Reembolso ({cancelling.outcome.refund_percent}%):</span>
              <strong>
                +{String(cancelling.outcome.refund_amount)} {cancelling.p.currency ?? 'EUR'}
              </strong>
            </p>
            <p className="flex justify-between text-sm text-red-700">
              <span>Cargo por cancelación:</span>
              <strong>
                -{String(cancelling.outcome.cancellation_fee)} {cancelling.p.currency ?? 'EUR'}
              </strong>
            </p>
            <p className="text-xs text-slate-500 italic">{cancelling.outcome.explanation}</p>
            <Field label="Motivo (Opcional)">
              <textarea
                rows={2}
                className="w-full rounded-lg border border-slate-300 p-2 text-sm"
                placeholder="El cliente solicitó..."
                value={reason}
                onChange={(e) => setReason(e.target.value)}
              />
            </Field>
            <div className="flex justify-end gap-2">
              <button
                type="button"
                onClick={() => setCancelling(null)}
                className="rounded-lg px-3 py-2 text-sm font-bold"
              >
                Volver
              </button>
              <button
                type="button"
                onClick={() => void finishCancel()}
                className="rounded-lg bg-red-600 px-3 py-2 text-sm font-bold text-white"
              >
                Confirmar Cancelación
              </button>
            </div>
          </ModalDialog>
        </div>
      )}

      {open && (
        <ProvisionalBookingModal
          isOpen
          provisional={open}
          apartments={lists.apartments}
          properties={lists.properties}
          travelers={lists.travelers}
          onClose={() => setOpen(null)}
          onConverted={() => {
            void load();
            onBookingConfirmed();
          }}
          onDeleted={() => void load()}
        />
      )}
    </section>
  );
}
