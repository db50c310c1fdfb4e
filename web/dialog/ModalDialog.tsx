import { createFocusTrap, type FocusTrap } from 'focus-trap';
import { useEffect, useRef, useState, type FormEvent, type HTMLAttributes, type ReactNode } from 'react';
import { tabbable, type FocusableElement } from 'tabbable';

const FIELDS = 'input:not([type="hidden"]):not([type="button"]):not([type="submit"]), select, textarea';

/**
 * Where focus lands when a dialog opens: the element marked `data-autofocus`, else its first
 * field, else its first control, else the dialog itself (it is focusable for that).
 */
function firstStop(dialog: HTMLElement): FocusableElement {
  const stops = tabbable(dialog);
  return (
    stops.find((el) => el.hasAttribute('data-autofocus')) ??
    stops.find((el) => el.matches(FIELDS)) ??
    stops[0] ??
    dialog
  );
}

type DialogAttributes = Omit<HTMLAttributes<HTMLElement>, 'role' | 'onSubmit' | 'className' | 'children'> & {
  [data: `data-${string}`]: string | number | undefined;
};

export type ModalDialogProps = DialogAttributes & {
  /** The dialog's accessible name, when no visible title names it (else `labelledBy`). */
  label?: string;
  labelledBy?: string;
  /** An alert dialog (it tells of something that needs attention, as a blocking notice does). */
  alert?: boolean;
  /** The dialog's close or cancel action; Escape runs it. Without one Escape does nothing. */
  onClose?: () => void;
  /** Classes of the dialog box (a backdrop, when there is one, is the caller's own layer). */
  className?: string;
  /** A dialog that is one form: Enter or its submit button runs `onSubmit`. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  children: ReactNode;
};

/**
 * The one modal dialog of the app. While it is open the focus stays inside it: it moves in on
 * open, Tab and Shift+Tab go round its controls, Escape runs its close action, and on close the
 * focus goes back to the control that was focused before it opened. A dialog opened over
 * another holds the focus until it closes; the one below takes it back then.
 */
export function ModalDialog({
  label,
  labelledBy,
  alert,
  onClose,
  className,
  onSubmit,
  children,
  ...rest
}: ModalDialogProps) {
  const boxRef = useRef<HTMLElement | null>(null);
  // The opener is the control focused while the dialog is first drawn: a field of the dialog
  // may take the focus on mount before the trap is set up.
  const [opener] = useState(() => (typeof document === 'undefined' ? null : document.activeElement));
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const trap: FocusTrap = createFocusTrap(box, {
      initialFocus: () => firstStop(box),
      fallbackFocus: box,
      // a control inside that already handled Escape (a list it closed) keeps the dialog open
      escapeDeactivates: (event) => {
        if (!event.defaultPrevented && closeRef.current) {
          event.preventDefault();
          closeRef.current();
        }
        return false;
      },
      // toasts stay clickable and a click on the backdrop reaches its own handler
      allowOutsideClick: true,
      returnFocusOnDeactivate: true,
      setReturnFocus: (previous) => {
        const back = opener instanceof HTMLElement || opener instanceof SVGElement ? opener : previous;
        return back && back.isConnected ? back : false;
      },
      delayInitialFocus: false,
    });
    trap.activate();
    return () => {
      trap.deactivate();
    };
  }, [opener]);

  const boxProps = {
    ...rest,
    role: alert ? 'alertdialog' : 'dialog',
    'aria-modal': true,
    'aria-label': label,
    'aria-labelledby': labelledBy,
    tabIndex: -1,
    className,
  } as const;
  return onSubmit ? (
    <form
      {...boxProps}
      ref={(el) => {
        boxRef.current = el;
      }}
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit(e);
      }}
    >
      {children}
    </form>
  ) : (
    <div
      {...boxProps}
      ref={(el) => {
        boxRef.current = el;
      }}
    >
      {children}
    </div>
  );
}
