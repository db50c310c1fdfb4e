// The tab "Escanear Gasto": a receipt photo read on the device fills an expense form; the
// photo is kept with the movement. The form lives in the page, so it survives tab switches.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { Camera, Loader2, Save } from 'lucide-react';
import { alertAsync } from '../host';
import { failed } from './step-failure';
import type { LedgerPorts } from './ports';
import { localToday, readReceiptAmount, readReceiptDate } from './receipt-text';
import { card, fieldClass, labelClass, primaryButton } from './ui';
import type { LedgerApartment } from './view';

export const EXPENSE_CATEGORIES = ['General', 'Mantenimiento', 'Limpieza', 'Suministros'] as const;

export interface ExpenseForm {
  date: string;
  amount: string;
  supplier: string;
  concept: string;
  category: string;
  /** "" for "(Global)". */
  apartment: string;
  photo: File | null;
  /** The photo's object URL, revoked when replaced. */
  preview: string | null;
}

export const emptyExpenseForm = (now: Date): ExpenseForm => ({
  date: localToday(now),
  amount: '',
  supplier: '',
  concept: '',
  category: 'General',
  apartment: '',
  photo: null,
  preview: null,
});

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('No se pudo leer la foto'));
    reader.readAsDataURL(file);
  });
}

export function ScanExpenseTab({
  ports,
  apartments,
  form,
  setForm,
  now,
  onSaved,
}: {
  ports: LedgerPorts;
  apartments: readonly LedgerApartment[];
  form: ExpenseForm;
  setForm: Dispatch<SetStateAction<ExpenseForm>>;
  now: () => Date;
  onSaved: () => void;
}) {
  const [scanning, setScanning] = useState(false);
  const [progress, setProgress] = useState(0);
  const [saving, setSaving] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const choose = async (file: File | undefined) => {
    if (!file || scanning) return;
    const preview = URL.createObjectURL(file);
    setForm((f) => {
      if (f.preview) URL.revokeObjectURL(f.preview);
      return { ...f, photo: file, preview };
    });
    setScanning(true);
    setProgress(0);
    try {
      const result = await ports.scanDocument(file, (fraction) => setProgress(Math.round(fraction * 100)));
      const text = result.raw_text ?? '';
      const date = readReceiptDate(text);
      const amount = readReceiptAmount(text);
      setForm((f) => ({
        ...f,
        ...(date ? { date } : {}),
        ...(amount !== null ? { amount } : {}),
        concept: 'Gasto Escaneado',
      }));
    } catch (err) {
      console.error('[Accounting] receipt scan failed', err);
    } finally {
      setScanning(false);
    }
  };

  const save = async () => {
    if (form.amount.trim() === '') {
      await alertAsync('El importe es obligatorio');
      return;
    }
    const amount = parseFloat(form.amount.replace(',', '.'));
    if (!Number.isFinite(amount)) {
      await alertAsync('El importe es obligatorio');
      return;
    }
    setSaving(true);
    try {
      const receipt = form.photo ? await readAsDataUrl(form.photo) : null;
      const at = Date.now();
      await ports.getStore().saveMovement({
        id: crypto.randomUUID(),
        date: form.date,
        type: 'expense',
        category: form.category,
        concept: form.concept,
        supplier: form.supplier,
        amount_gross: amount,
        amount_net: amount,
        vat: 0,
        commission: 0,
        payment_method: 'Tarjeta',
        accounting_bucket: 'A',
        apartment_id: form.apartment || null,
        receipt_blob: receipt,
        import_hash: crypto.randomUUID(),
        created_at: at,
        updated_at: at,
      });
      await ports.saveProject();
      // the alert says what was kept: a photo only when one was chosen
      await alertAsync(receipt ? 'Gasto guardado con foto.' : 'Gasto guardado.');
      setForm((f) => {
        if (f.preview) URL.revokeObjectURL(f.preview);
        return emptyExpenseForm(now());
      });
      if (input.current) input.current.value = '';
      onSaved();
    } catch (err) {
      failed('No se pudo guardar el gasto', err);
    } finally {
      setSaving(false);
    }
  };

  const set = (patch: Partial<ExpenseForm>) => setForm((f) => ({ ...f, ...patch }));

  return (
    <div className="grid gap-4 lg:grid-cols-2">
      <label
        className={`${card} relative flex min-h-[16rem] cursor-pointer flex-col items-center justify-center overflow-hidden border-2 border-dashed text-center ${
          scanning ? 'cursor-wait' : 'hover:border-indigo-400'
        }`}
      >
        <input
          ref={input}
          type="file"
          accept="image/*"
          capture="environment"
          className="sr-only"
          aria-label="Foto del ticket"
          disabled={scanning}
          onChange={(e) => void choose(e.target.files?.[0])}
        />
        {form.preview ? (
          <img src={form.preview} alt="Ticket" className="max-h-80 w-full object-contain" />
        ) : (
          <>
            <Camera className="mb-2 h-10 w-10 text-indigo-500" aria-hidden />
            <span className="font-semibold text-slate-700">Escanear Ticket</span>
            <span className="text-sm text-slate-500">Sube una foto de la factura o ticket.</span>
          </>
        )}
        {scanning && (
          <div
            className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-white/80"
            role="status"
            data-scanning
          >
            <Loader2 className="h-8 w-8 animate-spin text-indigo-600" aria-hidden />
            <span className="text-xs font-bold tracking-widest text-indigo-700">EXTRAYENDO DATOS</span>
            <div className="h-1.5 w-40 rounded bg-indigo-100">
              <div className="h-1.5 rounded bg-indigo-600" style={{ width: `${progress}%` }} />
            </div>
          </div>
        )}
      </label>

      <form
        className={`${card} space-y-3`}
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h2 className="text-lg font-bold text-slate-800">Detalles del Gasto</h2>
        <div className="grid gap-3 sm:grid-cols-2">
          <label className="block">
            <span className={labelClass}>Fecha</span>
            <input
              type="date"
              className={fieldClass}
              value={form.date}
              onChange={(e) => set({ date: e.target.value })}
            />
          </label>
          <label className="block">
            <span className={labelClass}>Importe</span>
            <input
              type="number"
              step="0.01"
              placeholder="0.00"
              className={fieldClass}
              value={form.amount}
              onChange={(e) => set({ amount: e.target.value })}
            />
          </label>
        </div>
        <label className="block">
          <span className={labelClass}>Proveedor / Tienda</span>
          <input
            className={fieldClass}
            placeholder="Ej. Ferretería del barrio"
            value={form.supplier}
            onChange={(e) => set({ supplier: e.target.value })}
          />
        </label>
        <label className="block">
          <span className={labelClass}>Concepto</span>
          <input
            className={fieldClass}
            placeholder="Ej. Pintura blanca 5L"
            value={form.concept}
            onChange={(e) => set({ concept: e.target.value })}
          />
        </label>
        <div className="grid gap-3 sm:grid-cols-2">
          <label className="block">
            <span className={labelClass}>Categoría</span>
            <select
              className={fieldClass}
              value={form.category}
              onChange={(e) => set({ category: e.target.value })}
            >
              {EXPENSE_CATEGORIES.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </select>
          </label>
          <label className="block">
            <span className={labelClass}>Asignar Unidad</span>
            <select
              className={fieldClass}
              value={form.apartment}
              onChange={(e) => set({ apartment: e.target.value })}
            >
              <option value="">(Global)</option>
              {apartments.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
          </label>
        </div>
        <button type="submit" className={`${primaryButton} w-full`} disabled={saving || scanning}>
          <Save className="h-4 w-4" aria-hidden />
          Guardar Gasto con Foto
        </button>
      </form>
    </div>
  );
}

/** Revokes the photo's object URL when the page goes away. */
export function useRevokeOnUnmount(preview: string | null): void {
  const latest = useRef(preview);
  useEffect(() => {
    latest.current = preview;
  }, [preview]);
  useEffect(
    () => () => {
      if (latest.current) URL.revokeObjectURL(latest.current);
    },
    [],
  );
}
