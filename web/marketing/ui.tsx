import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { ModalDialog } from '../dialog';

/** An on/off switch with its label. */
export function Toggle({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (value: boolean) => void;
}) {
  return (
    <label className="flex cursor-pointer items-center justify-between gap-3 text-sm font-medium text-slate-700">
      <span>{label}</span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        onClick={() => onChange(!checked)}
        className={`relative h-6 w-11 shrink-0 rounded-full transition ${checked ? 'bg-indigo-600' : 'bg-slate-300'}`}
      >
        <span
          className={`absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all ${checked ? 'left-[1.375rem]' : 'left-0.5'}`}
        />
      </button>
    </label>
  );
}

/** Above the page's frame: the page's content sits in a layer below the side menu. */
export function Overlay({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}

/** A dialog over a dark backdrop. */
export function Modal({
  label,
  onClose,
  children,
  wide,
}: {
  label: string;
  /** Its close or cancel action, which Escape runs too. */
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
}) {
  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4">
      <ModalDialog
        label={label}
        onClose={onClose}
        className={`max-h-[90vh] w-full overflow-auto rounded-2xl bg-white shadow-2xl ${wide ? 'max-w-3xl' : 'max-w-md'}`}
      >
        {children}
      </ModalDialog>
    </div>,
    document.body,
  );
}

export const fieldClass =
  'w-full rounded-lg border border-slate-300 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none focus:ring-1 focus:ring-indigo-500';
