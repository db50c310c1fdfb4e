import { Camera, Plus, Trash2, X } from 'lucide-react';
import { cloneElement, useId, type FormEvent, type ReactElement } from 'react';
import { createPortal } from 'react-dom';
import { ModalDialog } from '../../dialog';
import type { Payment } from '../booking';
import {
  FORM_SOURCES,
  FORM_STATUSES,
  PAYMENT_METHODS,
  PAYMENT_TYPES,
  canRemovePayment,
  isBlockForm,
  markedPaid,
  paymentsTotal,
  type BookingFormValues,
} from './form';
import type { ListApartment, ListTraveler } from './list';

export interface BookingFormProps {
  values: BookingFormValues;
  editing: boolean;
  saving: boolean;
  properties: readonly { id: string; name: string }[];
  apartments: readonly ListApartment[];
  travelers: readonly ListTraveler[];
  onChange: (values: BookingFormValues) => void;
  onPropertyChange: (propertyId: string) => void;
  onAddExtra: () => void;
  onSubmit: () => void;
  onClose: () => void;
  /** Opens the Pulse completion of a Booking.com booking still missing its guest data. */
  onPulse?: () => void;
}

const field =
  'w-full rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none disabled:bg-slate-100 disabled:text-slate-400';
const small =
  'w-full rounded-md border border-slate-300 bg-white px-2 py-1 text-xs focus:border-indigo-500 focus:outline-none';

/** A control under its label; the label names the control alone. */
function Field({
  label,
  children,
  className = '',
}: {
  label: string;
  children: ReactElement<{ id?: string }>;
  className?: string;
}) {
  const id = useId();
  return (
    <div className={className}>
      <label htmlFor={id} className="mb-1 block text-xs font-bold uppercase tracking-wide text-slate-500">
        {label}
      </label>
      {cloneElement(children, { id })}
    </div>
  );
}

/** The booking form over the list: the stay, the guest, its payment lines and the notes. */
export function BookingForm(props: BookingFormProps) {
  const { values: f, editing, saving, onChange } = props;
  const set = <K extends keyof BookingFormValues>(key: K, value: BookingFormValues[K]) =>
    onChange({ ...f, [key]: value });
  const setLine = (index: number, patch: Partial<Payment>) =>
    set(
      'payments',
      f.payments.map((p, i) => (i === index ? { ...p, ...patch } : p)),
    );
  const block = isBlockForm(f);
  const total = paymentsTotal(f.payments);
  const price = Number(f.total_price) || 0;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    props.onSubmit();
  };

  // over the whole window, the navigation included
  return createPortal(
    <div className="fixed inset-0 z-50 flex items-start justify-center overflow-y-auto bg-black/50 p-2 sm:p-4">
      <ModalDialog
        label={editing ? 'Editar Reserva' : 'Nueva Reserva Manual'}
        onClose={props.onClose}
        onSubmit={submit}
        className="my-4 w-full max-w-3xl rounded-2xl bg-white shadow-2xl"
      >
        <header className="flex items-start justify-between gap-3 border-b border-slate-200 px-5 py-4">
          <div>
            <h2 className="text-lg font-black text-slate-900">
              {editing ? 'Editar Reserva' : 'Nueva Reserva Manual'}
            </h2>
            {block ? <p className="text-xs font-bold text-amber-600">Modo Bloqueo Activado</p> : null}
          </div>
          <button
            type="button"
            onClick={props.onClose}
            aria-label="Cerrar"
            className="rounded-lg p-1 text-slate-500 hover:bg-slate-100"
          >
            <X size={20} aria-hidden="true" />
          </button>
        </header>

        <div className="space-y-5 px-5 py-4">
          <div
            className={`rounded-xl px-3 py-2 text-xs ${block ? 'bg-amber-50 text-amber-800' : 'bg-emerald-50 text-emerald-800'}`}
          >
            <p className="font-black">
              {block ? '● MODO BLOQUEO (Sin nombre ni importe)' : '✓ RESERVA REAL'}
            </p>
            <p>La categorización se actualiza automáticamente basada en el nombre e importe.</p>
          </div>

          <div className="grid gap-4 sm:grid-cols-2">
            <Field label="Propiedad">
              <select
                required
                className={field}
                value={f.property_id}
                onChange={(e) => props.onPropertyChange(e.target.value)}
              >
                <option value="">Seleccionar...</option>
                {props.properties.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Apartamento">
              <select
                required
                className={field}
                disabled={!f.property_id}
                value={f.property_id ? f.apartment_id : ''}
                onChange={(e) => set('apartment_id', e.target.value)}
              >
                <option value="">Seleccionar...</option>
                {f.property_id
                  ? props.apartments.map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.name}
                      </option>
                    ))
                  : null}
              </select>
            </Field>
            <Field label="Vincular a Huésped Existente">
              <select
                className={field}
                value={f.traveler_id}
                onChange={(e) => set('traveler_id', e.target.value)}
              >
                <option value="">(SIN VINCULAR - USAR NOMBRE MANUAL)</option>
                {props.travelers.map((t) => (
                  <option key={t.id} value={t.id}>
                    {`${t.nombre ?? ''} ${t.apellidos ?? ''}`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Nombre del Huésped (Manual/iCal)">
              <input
                className={field}
                placeholder="Nombre completo..."
                value={f.guest_name}
                onChange={(e) => set('guest_name', e.target.value)}
              />
            </Field>
            <Field label="Entrada">
              <input
                type="date"
                required
                className={field}
                value={f.check_in}
                onChange={(e) => set('check_in', e.target.value)}
              />
            </Field>
            <Field label="Salida">
              <input
                type="date"
                required
                className={field}
                value={f.check_out}
                onChange={(e) => set('check_out', e.target.value)}
              />
            </Field>
            <Field label="Precio Total (0 = Bloqueo)">
              <input
                type="number"
                step="0.01"
                required
                className={`${field} ${price === 0 ? 'border-amber-400 bg-amber-50' : ''}`}
                value={f.total_price}
                onChange={(e) => set('total_price', e.target.value)}
              />
            </Field>
            <Field label="Nº Personas">
              <input
                type="number"
                min={1}
                required
                className={field}
                value={f.guests}
                onChange={(e) => set('guests', e.target.value)}
              />
            </Field>
            <Field label="Estado">
              <select className={field} value={f.status} onChange={(e) => set('status', e.target.value)}>
                {FORM_STATUSES.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
                {FORM_STATUSES.some(([v]) => v === f.status) ? null : (
                  <option value={f.status}>{f.status}</option>
                )}
              </select>
            </Field>
            <Field label="Origen / Canal">
              <select className={field} value={f.source} onChange={(e) => set('source', e.target.value)}>
                {FORM_SOURCES.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
                {FORM_SOURCES.some(([v]) => v === f.source) ? null : (
                  <option value={f.source}>{f.source}</option>
                )}
              </select>
            </Field>
          </div>

          <section aria-label="Desglose de Pagos" className="rounded-xl border border-slate-200 p-3">
            <div className="mb-2 flex items-center justify-between gap-2">
              <h3 className="text-sm font-black text-slate-800">Desglose de Pagos</h3>
              <button
                type="button"
                onClick={props.onAddExtra}
                className="inline-flex items-center gap-1 rounded-lg bg-slate-100 px-2 py-1 text-xs font-bold text-slate-700 hover:bg-slate-200"
              >
                <Plus size={14} aria-hidden="true" />
                Añadir Extra
              </button>
            </div>
            {f.payments.length === 0 ? (
              <p className="text-xs text-slate-500">
                Sin pagos registrados. Use el botón anterior para añadir cobros.
              </p>
            ) : (
              <ul className="space-y-2">
                {f.payments.map((p, i) => {
                  const type = p.type || 'extra';
                  const paid = (p.status || 'pendiente') === 'pagado';
                  return (
                    <li
                      key={p.id || i}
                      data-testid="payment-line"
                      className="grid grid-cols-2 items-end gap-2 rounded-lg bg-slate-50 p-2 sm:grid-cols-[1.2fr_1fr_1.1fr_1.1fr_5.5rem_2rem]"
                    >
                      <Field label="Concepto">
                        <select
                          className={small}
                          value={type}
                          onChange={(e) => setLine(i, { type: e.target.value })}
                        >
                          {PAYMENT_TYPES.map(([v, label]) => (
                            <option key={v} value={v}>
                              {label}
                            </option>
                          ))}
                        </select>
                      </Field>
                      <Field label="Importe">
                        <input
                          type="number"
                          step="0.01"
                          className={small}
                          value={String(p.amount ?? 0)}
                          onChange={(e) => setLine(i, { amount: Number(e.target.value) || 0 })}
                        />
                      </Field>
                      <Field label="Fecha">
                        <input
                          type="date"
                          className={small}
                          value={p.date ?? ''}
                          onChange={(e) => setLine(i, { date: e.target.value })}
                        />
                      </Field>
                      <Field label="Método">
                        <select
                          className={small}
                          value={p.method}
                          onChange={(e) => setLine(i, { method: e.target.value })}
                        >
                          {PAYMENT_METHODS.map((m) => (
                            <option key={m} value={m}>
                              {m}
                            </option>
                          ))}
                          {(PAYMENT_METHODS as readonly string[]).includes(p.method) ? null : (
                            <option value={p.method}>{p.method}</option>
                          )}
                        </select>
                      </Field>
                      <div>
                        <span className="mb-1 block text-xs font-bold uppercase tracking-wide text-slate-500">
                          Estado
                        </span>
                        <button
                          type="button"
                          aria-label={`${paid ? 'pagado' : 'pendiente'}, Estado del pago ${i + 1}`}
                          onClick={() => setLine(i, markedPaid(p, !paid))}
                          className={`rounded-md px-2 py-1 text-xs font-black ${
                            paid ? 'bg-emerald-100 text-emerald-800' : 'bg-amber-100 text-amber-800'
                          }`}
                        >
                          {paid ? 'pagado' : 'pendiente'}
                        </button>
                      </div>
                      {canRemovePayment(p, i) ? (
                        <button
                          type="button"
                          aria-label={`Quitar pago ${i + 1}`}
                          onClick={() =>
                            set(
                              'payments',
                              f.payments.filter((_, j) => j !== i),
                            )
                          }
                          className="justify-self-end rounded-md p-1 text-red-600 hover:bg-red-50"
                        >
                          <Trash2 size={16} aria-hidden="true" />
                        </button>
                      ) : (
                        <span />
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
            <p
              className={`mt-2 text-right text-sm font-bold ${total !== price ? 'text-amber-700' : 'text-slate-700'}`}
            >
              Total Pagos: <span data-testid="payments-total">{`${total}€ / ${price}€`}</span>
            </p>
          </section>

          <Field label="Notas / Observaciones">
            <textarea
              rows={3}
              className={field}
              placeholder="Notas internas, restricciones, etc..."
              value={f.payment_notes}
              onChange={(e) => set('payment_notes', e.target.value)}
            />
          </Field>
        </div>

        <footer className="flex flex-wrap justify-end gap-2 border-t border-slate-200 px-5 py-4">
          {f.source === 'BOOKING' && f.needs_details && props.onPulse ? (
            <button
              type="button"
              onClick={props.onPulse}
              className="inline-flex items-center gap-1 rounded-xl border border-indigo-300 bg-indigo-50 px-4 py-2 text-sm font-bold text-indigo-700 hover:bg-indigo-100"
            >
              <Camera size={16} aria-hidden="true" /> Completar desde Pulse
            </button>
          ) : null}
          <button
            type="submit"
            disabled={saving}
            className={`rounded-xl px-5 py-2 text-sm font-black text-white disabled:opacity-60 ${
              block ? 'bg-amber-600 hover:bg-amber-700' : 'bg-indigo-600 hover:bg-indigo-700'
            }`}
          >
            {saving ? 'GUARDANDO...' : block ? 'GUARDAR COMO BLOQUEO' : 'GUARDAR RESERVA'}
          </button>
        </footer>
      </ModalDialog>
    </div>,
    document.body,
  );
}
