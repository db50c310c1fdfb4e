import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { ModalDialog } from '../dialog';

/** A labelled form field of the channel dialogs: the caption over its control. */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block space-y-1">
      <span className="text-xs font-bold text-slate-600">{label}</span>
      {children}
    </label>
  );
}

/** The "Cerrar" cross in a dialog's header; `className` adds to its own classes. */
export function CloseButton({ onClick, className }: { onClick: () => void; className?: string }) {
  return (
    <button
      type="button"
      aria-label="Cerrar"
      onClick={onClick}
      className={className ? `rounded p-1 hover:bg-slate-100 ${className}` : 'rounded p-1 hover:bg-slate-100'}
    >
      <X className="h-5 w-5" />
    </button>
  );
}

/** A dialog form's footer: "Cancelar" and the form's submit button. */
export function FormActions({ onCancel, submit }: { onCancel: () => void; submit: string }) {
  return (
    <div className="flex justify-end gap-2">
      <button
        type="button"
        onClick={onCancel}
        className="rounded-lg px-4 py-2 text-sm font-bold text-slate-600 hover:bg-slate-100"
      >
        Cancelar
      </button>
      <button type="submit" className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white">
        {submit}
      </button>
    </div>
  );
}

/** A dialog that is one form over the page: submitting it (Enter or its submit button) runs `onSubmit`. */
export function FormDialog({
  label,
  className,
  onSubmit,
  onClose,
  children,
}: {
  label: string;
  className: string;
  onSubmit: () => void | Promise<void>;
  /** Its cancel action, which Escape runs too. */
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4">
      <ModalDialog label={label} onClose={onClose} className={className} onSubmit={() => void onSubmit()}>
        {children}
      </ModalDialog>
    </div>
  );
}
