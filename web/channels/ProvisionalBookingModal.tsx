import { useEffect, useRef, useState } from 'react';
import { confirmAsync } from '../host';
import type { Apartment, Property } from '../pricing';
import type { SQLiteStore } from '../store';
import { CloseButton, Field } from './dialog-parts';
import type { Booking } from './page-model';
import { channelProject } from './ports';
import type { ProvisionalBooking } from './proposals';
import { findOverlap, linkedBooking, storedBookingOf, type RebuiltStay } from './review';
import { ModalDialog } from '../dialog';

export type Traveler = Awaited<ReturnType<SQLiteStore['getTravelers']>>[number];

interface ModalForm {
  guest_name: string;
  pax_adults: number;
  total_price: number;
  start_date: string;
  end_date: string;
  apartment_id: string;
  traveler_id: string;
  notes: string;
}

const formOf = (p: ProvisionalBooking): ModalForm => ({
  guest_name: p.guest_name ?? '',
  pax_adults: p.pax_adults ?? 1,
  total_price: p.total_price ?? 0,
  start_date: p.start_date ?? '',
  end_date: p.end_date ?? '',
  apartment_id: p.apartment_id ?? '',
  traveler_id: p.traveler_id ?? '',
  notes: p.notes ?? '',
});

interface Conflict {
  stay: RebuiltStay & { guest_name?: string };
  /** The stored booking a link would update; none when the stay has no booking row. */
  stored: Booking | null;
}

const input = 'w-full rounded-lg border border-slate-300 px-3 py-2 text-sm';

/** One proposal edited, checked against confirmed stays, linked, converted or deleted. */
export function ProvisionalBookingModal({
  isOpen,
  onClose,
  provisional,
  apartments,
  travelers,
  onConverted,
  onDeleted,
}: {
  isOpen: boolean;
  onClose: () => void;
  provisional: ProvisionalBooking;
  apartments: readonly Apartment[];
  properties: readonly Property[];
  travelers: readonly Traveler[];
  onConverted: () => void;
  onDeleted: () => void;
}) {
  const [form, setForm] = useState<ModalForm>(() => formOf(provisional));
  // The form follows the proposal it is opened on.
  const [shown, setShown] = useState({ provisional, isOpen });
  if (shown.provisional !== provisional || shown.isOpen !== isOpen) {
    setShown({ provisional, isOpen });
    if (isOpen) setForm(formOf(provisional));
  }
  const [checked, setChecked] = useState<{ key: string; conflict: Conflict | null }>({
    key: '',
    conflict: null,
  });
  // Checks are numbered: only the latest one may set the result.
  const latestCheck = useRef(0);
  const store = () => channelProject().store();

  const { start_date: start, end_date: end, apartment_id: apartmentId } = form;
  const key = start && end && apartmentId ? `${start}|${end}|${apartmentId}` : '';
  useEffect(() => {
    if (!isOpen || !key) return;
    const seq = ++latestCheck.current;
    void (async () => {
      let found: Conflict | null | undefined;
      try {
        const s = channelProject().store();
        const stay = findOverlap(
          await s.getBookingsFromAccounting(),
          { start_date: start, end_date: end, apartment_id: apartmentId },
          provisional.id,
        );
        found = stay ? { stay, stored: await storedBookingOf(s, stay) } : null;
      } catch (err) {
        console.error('Error checking overlaps', err);
      }
      // A failed check keeps the last known conflict.
      if (seq === latestCheck.current)
        setChecked((c) => ({ key, conflict: found === undefined ? c.conflict : found }));
    })();
  }, [isOpen, key, start, end, apartmentId, provisional.id]);
  const conflict = checked.conflict;
  const checking = !!key && checked.key !== key;

  if (!isOpen) return null;
  const set = (patch: Partial<ModalForm>) => setForm((f) => ({ ...f, ...patch }));

  const datesAccepted = async () => {
    if (form.start_date && form.end_date && form.end_date <= form.start_date)
      return confirmAsync(
        'La fecha de salida debe ser posterior a la de entrada. ¿Deseas ajustarla automáticamente?',
      );
    return true;
  };
  const merged = (status?: string): ProvisionalBooking => ({
    ...provisional,
    ...form,
    ...(status ? { status } : {}),
    updated_at: Date.now(),
  });

  const saveChanges = async () => {
    if (!(await datesAccepted())) return;
    await store().saveProvisionalBooking(merged());
  };
  const convert = async () => {
    if (!(await datesAccepted())) return;
    await store().saveProvisionalBooking(merged('CONFIRMED'));
    onConverted();
    onClose();
  };
  const link = async () => {
    if (!conflict?.stored) return;
    await store().saveBooking(linkedBooking(conflict.stored, provisional));
    await store().saveProvisionalBooking({ ...provisional, status: 'CONFIRMED', updated_at: Date.now() });
    onConverted();
    onClose();
  };
  const remove = async () => {
    if (!(await confirmAsync('¿Estás seguro de que deseas eliminar esta propuesta provisional?'))) return;
    await store().deleteProvisionalBooking(provisional.id);
    onDeleted();
    onClose();
  };

  const confidence = provisional.confidence;

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-2 sm:p-4"
      onClick={(e) => e.stopPropagation()}
    >
      <ModalDialog
        label="Revisión de Reserva"
        onClose={onClose}
        className="grid max-h-full w-full max-w-3xl overflow-y-auto rounded-2xl bg-white shadow-xl md:grid-cols-[16rem_minmax(0,1fr)]"
      >
        <aside className="space-y-3 bg-slate-50 p-4 text-sm">
          <div className="flex items-center justify-between">
            <h3 className="font-black text-slate-900">Detalle Provisional</h3>
            <CloseButton onClick={onClose} className="md:hidden" />
          </div>
          <div>
            <p className="text-xs font-bold text-slate-500 uppercase">Procedencia</p>
            <p className="font-bold">{provisional.provider}</p>
            <p className="text-xs text-slate-500">{provisional.source}</p>
          </div>
          <div>
            <p className="text-xs font-bold text-slate-500 uppercase">ID Reserva</p>
            <p className="font-mono text-xs break-all">
              {provisional.provider_reservation_id || provisional.ical_uid || 'N/A'}
            </p>
          </div>
          {provisional.raw_summary && (
            <div>
              <p className="text-xs font-bold text-slate-500 uppercase">Resumen Original</p>
              <p className="text-xs break-words whitespace-pre-wrap">{provisional.raw_summary}</p>
            </div>
          )}
          {confidence !== undefined && confidence !== null && (
            <div data-confidence>
              <p className="text-xs font-bold text-slate-500 uppercase">Confianza</p>
              <div className="h-2 rounded-full bg-slate-200">
                <div
                  data-confidence-bar
                  className={`h-2 rounded-full ${confidence > 0.8 ? 'bg-emerald-500' : 'bg-amber-500'}`}
                  style={{ width: `${String(Math.round(confidence * 100))}%` }}
                />
              </div>
              <p className="text-xs font-bold">{Math.round(confidence * 100)}%</p>
              {provisional.confidence_reason && (
                <p className="text-xs text-slate-500">{provisional.confidence_reason}</p>
              )}
            </div>
          )}
          <button
            type="button"
            onClick={() => void remove()}
            className="rounded-lg bg-red-50 px-3 py-2 text-xs font-bold text-red-700 hover:bg-red-100"
          >
            Eliminar Propuesta
          </button>
        </aside>

        <div className="space-y-3 p-4">
          <div className="flex items-start justify-between">
            <div>
              <h3 className="font-black text-slate-900">Revisión de Reserva</h3>
              <p className="text-xs text-slate-500">Completa los detalles para confirmar la estancia</p>
            </div>
            <CloseButton onClick={onClose} className="hidden md:block" />
          </div>
          {conflict && (
            <div role="alert" className="rounded-xl border border-red-200 bg-red-50 p-3 text-sm text-red-800">
              <p className="font-black">¡Conflict Detectado!</p>
              <p>
                Ya existe una reserva confirmada para estas fechas en esta unidad (
                {conflict.stay.guest_name ?? ''}).
              </p>
              {conflict.stored && (
                <button
                  type="button"
                  onClick={() => void link()}
                  className="mt-2 rounded-lg bg-red-600 px-3 py-1.5 text-xs font-bold text-white"
                >
                  Vincular a existente
                </button>
              )}
            </div>
          )}
          <Field label="Apartamento">
            <select
              className={input}
              value={form.apartment_id}
              onChange={(e) => set({ apartment_id: e.target.value })}
            >
              <option value="">Seleccionar unidad...</option>
              {apartments.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <Field label="Entrada">
              <input
                type="date"
                className={input}
                value={form.start_date}
                onChange={(e) => set({ start_date: e.target.value })}
              />
            </Field>
            <Field label="Salida">
              <input
                type="date"
                className={input}
                value={form.end_date}
                onChange={(e) => set({ end_date: e.target.value })}
              />
            </Field>
          </div>
          <Field label="Huésped">
            <input
              className={input}
              placeholder="Nombre completo..."
              value={form.guest_name}
              onChange={(e) => set({ guest_name: e.target.value })}
            />
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <Field label="Pax">
              <input
                type="number"
                className={input}
                value={form.pax_adults}
                onChange={(e) => set({ pax_adults: Number.parseInt(e.target.value, 10) || 1 })}
              />
            </Field>
            <Field label="Importe">
              <input
                type="number"
                step="0.01"
                className={input}
                value={form.total_price}
                onChange={(e) => set({ total_price: Number.parseFloat(e.target.value) || 0 })}
              />
            </Field>
          </div>
          <Field label="Vincular a Huésped Existente">
            <select
              className={input}
              value={form.traveler_id}
              onChange={(e) => set({ traveler_id: e.target.value })}
            >
              <option value="">(Solo nombre manual)</option>
              {travelers.map((t) => (
                <option key={t.id} value={t.id}>
                  {`${t.nombre ?? ''} ${t.apellidos ?? ''}`.trim()}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Notas Internas">
            <textarea
              rows={3}
              className={input}
              placeholder="Observaciones adicionales..."
              value={form.notes}
              onChange={(e) => set({ notes: e.target.value })}
            />
          </Field>
          <div className="flex flex-wrap justify-end gap-2">
            <button
              type="button"
              onClick={() => void saveChanges()}
              className="rounded-lg bg-slate-100 px-4 py-2 text-sm font-bold text-slate-700 hover:bg-slate-200"
            >
              Guardar Cambios
            </button>
            <button
              type="button"
              disabled={!!conflict || checking}
              onClick={() => void convert()}
              className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white disabled:opacity-50"
            >
              Convertir a Reserva
            </button>
          </div>
        </div>
      </ModalDialog>
    </div>
  );
}
