import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { ModalDialog } from '../dialog';
import { logger } from '../store';

/** A failed save: the user is told, the dialog stays open with what was typed. */
export function saveFailed(err: unknown): void {
  logger.error('[Housekeeping] save failed', err);
  const text = err instanceof Error ? err.message : String(err);
  toast.error(`No se pudo guardar: ${text}`);
}

/** A dialog over a half-dark backdrop: at most 32 rem wide and 90 % of the window high. */
export function Dialog({
  label,
  layer = 'z-50',
  onClose,
  children,
}: {
  label: string;
  /** Stacking class; a dialog opened over another takes a higher one. */
  layer?: string;
  /** Its close action, which Escape runs too. */
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <div className={`fixed inset-0 ${layer} flex items-center justify-center bg-black/50 p-4`}>
      <ModalDialog
        label={label}
        onClose={onClose}
        className="flex max-h-[90vh] w-full max-w-[32rem] flex-col overflow-hidden rounded-2xl bg-white shadow-2xl"
      >
        {children}
      </ModalDialog>
    </div>
  );
}

/** A dialog's title bar with its close button; `tint` colours the bar. */
export function DialogHeader({
  title,
  onClose,
  tint = '',
}: {
  title: string;
  onClose: () => void;
  tint?: string;
}) {
  return (
    <div className={`flex items-center justify-between border-b border-slate-200 px-5 py-4 ${tint}`}>
      <h2 className="text-lg font-bold text-slate-900">{title}</h2>
      <button
        type="button"
        aria-label="Cerrar ventana"
        className="rounded-lg px-2 py-1 text-slate-500 hover:bg-slate-100"
        onClick={onClose}
      >
        ✕
      </button>
    </div>
  );
}

export const fieldClass =
  'w-full rounded-lg border border-slate-300 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none disabled:bg-slate-100 disabled:text-slate-500 read-only:bg-slate-50';
export const labelClass = 'mb-1 block text-sm font-semibold text-slate-600';
