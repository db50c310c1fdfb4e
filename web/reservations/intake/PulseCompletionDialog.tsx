import { Camera, ImageUp, PencilLine, X } from 'lucide-react';
import { useId, useRef, useState, type InputHTMLAttributes } from 'react';
import { createPortal } from 'react-dom';
import { ModalDialog } from '../../dialog';
import { toast } from 'sonner';
import { pulseOcrService, type PulseResult } from './pulse';

export interface PulseValues {
  guest_name: string;
  locator: string;
  total_price: number;
  pax_adults: number;
  pax_children: number;
  currency: string;
}

export const INITIAL_PULSE_VALUES: PulseValues = {
  guest_name: '',
  locator: '',
  total_price: 0,
  pax_adults: 1,
  pax_children: 0,
  currency: 'EUR',
};

/** The read's fields over the values; name, locator, price and adults stay when it has none. */
export function applyPulseResult(values: PulseValues, result: PulseResult): PulseValues {
  return {
    ...values,
    guest_name: result.guest_name || values.guest_name,
    locator: result.locator || values.locator,
    total_price: result.total_price || values.total_price,
    pax_adults: result.pax_adults || values.pax_adults,
    pax_children: result.pax_children ?? values.pax_children,
    currency: result.currency ?? values.currency,
  };
}

export interface PulseCompletionDialogProps {
  open: boolean;
  onClose: () => void;
  onComplete: (values: PulseValues) => void;
}

const input =
  'w-full rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none';

/** A labelled input of the dialog. */
function Field({ label, ...props }: { label: string } & InputHTMLAttributes<HTMLInputElement>) {
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className="mb-1 block text-xs font-bold uppercase tracking-wide text-slate-500">
        {label}
      </label>
      <input id={id} className={input} {...props} />
    </div>
  );
}

const readDataUrl = (file: File) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('No se pudo leer la imagen'));
    reader.readAsDataURL(file);
  });

/** Completes a Booking.com booking's missing guest data from a Pulse screenshot or by hand. */
export function PulseCompletionDialog({ open, onClose, onComplete }: PulseCompletionDialogProps) {
  const [mode, setMode] = useState<'upload' | 'manual'>('upload');
  const [image, setImage] = useState<string | null>(null);
  const [processing, setProcessing] = useState(false);
  const [values, setValues] = useState<PulseValues>(INITIAL_PULSE_VALUES);
  const fileInput = useRef<HTMLInputElement>(null);
  if (!open) return null;

  const set = <K extends keyof PulseValues>(key: K, value: PulseValues[K]) =>
    setValues((v) => ({ ...v, [key]: value }));

  const choose = async (file: File | undefined) => {
    if (!file) return;
    setProcessing(true);
    try {
      const url = await readDataUrl(file);
      setImage(url);
      const result = await pulseOcrService.processPulseImage(url);
      setValues((v) => applyPulseResult(v, result));
      toast.success('OCR: Datos detectados');
    } catch (err) {
      console.error('OCR Error:', err instanceof Error ? err.message : String(err));
      toast.error('Error al procesar la imagen');
    } finally {
      setProcessing(false);
      if (fileInput.current) fileInput.current.value = '';
    }
  };

  const confirm = () => {
    if (!values.guest_name.trim() || !values.locator.trim()) {
      toast.error('El nombre y el localizador son obligatorios');
      return;
    }
    onComplete(values);
  };

  const number = (text: string) => (text === '' ? 0 : Number(text) || 0);
  const tab = (on: boolean) =>
    `inline-flex flex-1 items-center justify-center gap-1 rounded-lg px-3 py-2 text-xs font-bold ${
      on ? 'bg-white text-indigo-700 shadow-sm' : 'text-slate-600 hover:bg-slate-200'
    }`;

  return createPortal(
    <div className="fixed inset-0 z-[60] flex items-start justify-center overflow-y-auto bg-black/60 p-2 sm:p-4">
      <ModalDialog
        label="Completar desde Pulse"
        onClose={onClose}
        className="my-4 w-full max-w-lg rounded-2xl bg-white shadow-2xl"
      >
        <header className="flex items-start justify-between gap-3 border-b border-slate-200 px-5 py-4">
          <div>
            <h2 className="flex items-center gap-2 text-lg font-black text-slate-900">
              <Camera size={18} aria-hidden="true" /> Completar desde Pulse
            </h2>
            <p className="text-xs text-slate-500">Booking.com (Datos faltantes)</p>
          </div>
          <button
            type="button"
            onClick={onClose}
            aria-label="Cerrar"
            className="rounded-lg p-1 text-slate-500 hover:bg-slate-100"
          >
            <X size={20} aria-hidden="true" />
          </button>
        </header>

        <div className="space-y-4 px-5 py-4">
          <div className="flex gap-1 rounded-xl bg-slate-100 p-1">
            <button
              type="button"
              aria-pressed={mode === 'upload'}
              className={tab(mode === 'upload')}
              onClick={() => setMode('upload')}
            >
              <ImageUp size={14} aria-hidden="true" /> Subir Captura
            </button>
            <button
              type="button"
              aria-pressed={mode === 'manual'}
              className={tab(mode === 'manual')}
              onClick={() => setMode('manual')}
            >
              <PencilLine size={14} aria-hidden="true" /> Rellenar Manual
            </button>
          </div>

          {mode === 'upload' ? (
            <>
              <input
                ref={fileInput}
                type="file"
                accept="image/*"
                className="hidden"
                data-testid="pulse-file"
                onChange={(e) => void choose(e.target.files?.[0])}
              />
              {image ? (
                <div className="space-y-2">
                  <p className="text-xs font-bold uppercase tracking-wide text-slate-500">Vista Previa</p>
                  <div className="relative overflow-hidden rounded-xl border border-slate-200">
                    <img src={image} alt="Captura de Pulse" className="max-h-56 w-full object-contain" />
                    {processing ? (
                      <div className="absolute inset-0 flex items-center justify-center bg-white/70 text-sm font-bold text-indigo-700">
                        Procesando OCR...
                      </div>
                    ) : null}
                  </div>
                  <button
                    type="button"
                    className="text-xs font-bold text-indigo-600 hover:underline"
                    onClick={() => {
                      setImage(null);
                      setValues(INITIAL_PULSE_VALUES);
                    }}
                  >
                    Cambiar imagen
                  </button>
                </div>
              ) : (
                <button
                  type="button"
                  onClick={() => fileInput.current?.click()}
                  className="flex w-full flex-col items-center gap-1 rounded-xl border-2 border-dashed border-slate-300 px-4 py-8 text-center hover:border-indigo-400 hover:bg-indigo-50"
                >
                  <ImageUp size={28} className="text-slate-400" aria-hidden="true" />
                  <span className="text-sm font-black text-slate-700">Cargar Pantallazo</span>
                  <span className="text-xs text-slate-500">Haz clic para seleccionar la imagen de Pulse</span>
                </button>
              )}

              <section className="space-y-3">
                <h3 className="text-xs font-black uppercase tracking-wide text-slate-500">
                  Datos Detectados
                </h3>
                <div className="grid gap-3 sm:grid-cols-2">
                  <Field
                    label="Huésped"
                    placeholder="Detectando..."
                    value={values.guest_name}
                    onChange={(e) => set('guest_name', e.target.value)}
                  />
                  <Field
                    label="Localizador"
                    placeholder="Detectando..."
                    value={values.locator}
                    onChange={(e) => set('locator', e.target.value)}
                  />
                  <Field
                    label="Precio Total"
                    type="number"
                    step="0.01"
                    placeholder="Detectando..."
                    value={values.total_price || ''}
                    onChange={(e) => set('total_price', number(e.target.value))}
                  />
                  <div className="grid grid-cols-2 gap-3">
                    <Field
                      label="Adultos"
                      type="number"
                      min={1}
                      value={values.pax_adults}
                      onChange={(e) => set('pax_adults', number(e.target.value))}
                    />
                    <Field
                      label="Niños"
                      type="number"
                      min={0}
                      value={values.pax_children}
                      onChange={(e) => set('pax_children', number(e.target.value))}
                    />
                  </div>
                </div>
                {!processing && !values.guest_name ? (
                  <p className="rounded-lg bg-amber-50 px-3 py-2 text-xs text-amber-800">
                    No hemos podido detectar todos los campos automáticamente. Por favor, rellénalos
                    manualmente.
                  </p>
                ) : null}
              </section>
            </>
          ) : (
            <section className="space-y-3">
              <h3 className="text-xs font-black uppercase tracking-wide text-slate-500">
                Introducción Manual de Datos
              </h3>
              <Field
                label="Nombre Completo"
                placeholder="Ej: María García López"
                value={values.guest_name}
                onChange={(e) => set('guest_name', e.target.value)}
              />
              <Field
                label="Localizador de Booking (# o 1234.567.890)"
                placeholder="Ej: 3456789012"
                value={values.locator}
                onChange={(e) => set('locator', e.target.value)}
              />
              <div className="grid grid-cols-2 gap-3">
                <Field
                  label="Importe Total"
                  type="number"
                  step="0.01"
                  value={values.total_price || ''}
                  onChange={(e) => set('total_price', number(e.target.value))}
                />
                <Field
                  label="Adultos"
                  type="number"
                  min={1}
                  value={values.pax_adults}
                  onChange={(e) => set('pax_adults', number(e.target.value))}
                />
              </div>
            </section>
          )}
        </div>

        <footer className="flex flex-wrap justify-end gap-2 border-t border-slate-200 px-5 py-4">
          <button
            type="button"
            onClick={onClose}
            className="rounded-xl border border-slate-300 px-4 py-2 text-sm font-bold text-slate-600 hover:bg-slate-50"
          >
            Cancelar
          </button>
          <button
            type="button"
            disabled={processing}
            onClick={confirm}
            className="rounded-xl bg-indigo-600 px-4 py-2 text-sm font-black text-white hover:bg-indigo-700 disabled:opacity-60"
          >
            Confirmar y Completar
          </button>
        </footer>
      </ModalDialog>
    </div>,
    document.body,
  );
}
