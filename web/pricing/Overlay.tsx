import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { ModalDialog } from '../dialog';

/** A modal layer over the whole window, above the frame's menu. */
export function Overlay({
  labelledBy,
  onClose,
  children,
}: {
  labelledBy: string;
  /** Its close or cancel action, which Escape runs too. */
  onClose: () => void;
  children: ReactNode;
}) {
  return createPortal(
    <ModalDialog
      labelledBy={labelledBy}
      onClose={onClose}
      className="fixed inset-0 z-[60] flex items-start justify-center overflow-y-auto bg-slate-900/50 p-4 sm:items-center"
    >
      {children}
    </ModalDialog>,
    document.body,
  );
}
