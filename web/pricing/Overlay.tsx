import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';

/** A modal layer over the whole window, above the frame's menu. */
export function Overlay({ labelledBy, children }: { labelledBy: string; children: ReactNode }) {
  return createPortal(
    <div
      className="fixed inset-0 z-[60] flex items-start justify-center overflow-y-auto bg-slate-900/50 p-4 sm:items-center"
      role="dialog"
      aria-modal="true"
      aria-labelledby={labelledBy}
    >
      {children}
    </div>,
    document.body,
  );
}
