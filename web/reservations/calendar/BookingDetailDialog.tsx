import { AlertTriangle, ExternalLink, Lock, Trash2, X } from 'lucide-react';
import { useId, useState } from 'react';
import { createPortal } from 'react-dom';
import { ModalDialog } from '../../dialog';
import type { NamedTraveler } from '../named-travelers';
import { alertAsync, confirmAsync } from '../../host';
import { isBlockOrProvisional } from '../../store';
import { projectStore, type Apartment } from '../../pricing';
import { formatDayMonthYear, getBookingDisplayName } from '../display';
import { DEFAULT_COLOR, hasConflict, type CalendarRow } from './model';
import { saveOpenProject } from './ports';

export interface BookingDetailDialogProps {
  booking: CalendarRow;
  apartment: Apartment | undefined;
  traveler: NamedTraveler | undefined;
  onClose: () => void;
  onDeleted: () => Promise<void>;
  onManage: (id: string) => void;
}

const ICAL_ONLY =
  "Este evento proviene de iCal directo. Conviértelo en reserva desde 'Review' para editarlo totalmente.";

/** One booking of the calendar: where, who and when, with a way to its form or to delete it. */
export function BookingDetailDialog({
  booking,
  apartment,
  traveler,
  onClose,
  onDeleted,
  onManage,
}: BookingDetailDialogProps) {
  const titleId = useId();
  const [busy, setBusy] = useState(false);
  const block = isBlockOrProvisional(booking);

  const manage = async () => {
    if (booking.id && !booking.id.startsWith('evt-')) onManage(booking.id);
    else await alertAsync(ICAL_ONLY);
  };

  const remove = async () => {
    if (busy) return;
    if (!(await confirmAsync('¿Estás seguro?'))) return;
    setBusy(true);
    try {
      await projectStore().deleteBooking(booking.id);
      await saveOpenProject();
      await onDeleted();
    } catch (err) {
      console.error('Error eliminando reserva:', err);
      await alertAsync(`Error al eliminar: ${err instanceof Error ? err.message : String(err)}`);
    } finally {
      setBusy(false);
    }
  };

  // on the body, so the dialog covers the whole frame, the side menu included
  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <ModalDialog
        labelledBy={titleId}
        onClose={onClose}
        data-booking-id={booking.id}
        className="w-full max-w-md space-y-4 rounded-2xl bg-white p-5 shadow-xl"
      >
        {hasConflict(booking) && (
          <div className="flex gap-2 rounded-lg bg-rose-50 p-3 text-sm text-rose-700 ring-1 ring-rose-200">
            <AlertTriangle className="h-5 w-5 shrink-0" aria-hidden="true" />
            <div>
              <p className="font-bold">Conflicto Detectado</p>
              <p>Esta reserva se solapa con otra. Revisa el Channel Manager.</p>
            </div>
          </div>
        )}
        <div className="flex items-center justify-between">
          <h2 id={titleId} className="text-lg font-black text-slate-900">
            Detalle de Reserva
          </h2>
          <button
            type="button"
            aria-label="Cerrar"
            onClick={onClose}
            className="rounded-lg p-1 text-slate-500 hover:bg-slate-100"
          >
            <X className="h-5 w-5" />
          </button>
        </div>
        <dl className="grid grid-cols-2 gap-3 text-sm">
          <div className="col-span-2">
            <dt className="text-xs font-bold text-slate-500 uppercase">Unidad Asignada</dt>
            <dd className="flex items-center gap-2 font-semibold text-slate-800">
              {apartment ? (
                <>
                  <span
                    className="h-3 w-3 rounded-full"
                    style={{ backgroundColor: apartment.color || DEFAULT_COLOR }}
                  />
                  {apartment.name}
                </>
              ) : (
                'Sin Asignar'
              )}
            </dd>
          </div>
          <div className="col-span-2">
            <dt className="text-xs font-bold text-slate-500 uppercase">Huésped</dt>
            <dd className="flex flex-wrap items-center gap-2 font-semibold text-slate-800">
              <span data-testid="detail-guest">
                {booking.event_kind === 'BLOCK' ? 'Bloqueo OTA' : getBookingDisplayName(booking, traveler)}
              </span>
              <span className="rounded-full bg-slate-100 px-2 py-0.5 text-xs font-bold text-slate-600">
                {block ? ' Bloqueo' : `${booking.guests || 1} PAX`}
              </span>
            </dd>
          </div>
          <div>
            <dt className="text-xs font-bold text-slate-500 uppercase">Entrada</dt>
            <dd className="font-semibold text-slate-800">{formatDayMonthYear(booking.check_in)}</dd>
          </div>
          <div>
            <dt className="text-xs font-bold text-slate-500 uppercase">Salida</dt>
            <dd className="font-semibold text-slate-800">{formatDayMonthYear(booking.check_out)}</dd>
          </div>
        </dl>
        <div className="flex flex-wrap gap-2 pt-2">
          <button
            type="button"
            data-autofocus=""
            onClick={() => void manage()}
            className="inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-3 py-2 text-sm font-bold text-white hover:bg-indigo-700"
          >
            <ExternalLink className="h-4 w-4" aria-hidden="true" /> Gestionar
          </button>
          {booking.external_ref ? (
            <span className="inline-flex items-center gap-1 rounded-lg bg-slate-100 px-3 py-2 text-sm font-bold text-slate-600">
              <Lock className="h-4 w-4" aria-hidden="true" /> Sincronizado con OTA (Solo Lectura)
            </span>
          ) : (
            <button
              type="button"
              disabled={busy}
              onClick={() => void remove()}
              className="inline-flex items-center gap-1 rounded-lg bg-rose-50 px-3 py-2 text-sm font-bold text-rose-700 ring-1 ring-rose-200 hover:bg-rose-100 disabled:opacity-50"
            >
              <Trash2 className="h-4 w-4" aria-hidden="true" /> Eliminar Reserva
            </button>
          )}
        </div>
      </ModalDialog>
    </div>,
    document.body,
  );
}
