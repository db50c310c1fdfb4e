// The toasts library arrives after the first page: a toast asked for before it is kept and
// shown, in order, once it has loaded. Whoever mounts the toaster hears when one is wanted.
import type { ExternalToast, toast as sonnerToast } from 'sonner';

type ToastLibrary = typeof import('sonner');
type Message = Parameters<typeof sonnerToast>[0];
type Kind = 'message' | 'success' | 'error' | 'info' | 'warning';

let library: Promise<ToastLibrary> | null = null;
const wanted = new Set<() => void>();

/** Loads the toasts library (once); everyone waiting for it to be wanted hears now. */
export function loadToasts(): Promise<ToastLibrary> {
  if (!library) {
    library = import('sonner');
    for (const listener of [...wanted]) listener();
    wanted.clear();
  }
  return library;
}

/** `listener` runs once, when the toasts library is first wanted (now if it already was). */
export function onToastsWanted(listener: () => void): () => void {
  if (library) {
    listener();
    return () => undefined;
  }
  wanted.add(listener);
  return () => wanted.delete(listener);
}

const show =
  (kind: Kind) =>
  (message: Message, options?: ExternalToast): void => {
    void loadToasts().then(
      ({ toast }) => void (kind === 'message' ? toast(message, options) : toast[kind](message, options)),
      (err: unknown) => console.error('Toasts unavailable:', err),
    );
  };

/** The end of an action that a progress toast stands for. */
export interface ProgressToast {
  /** Turns the progress toast into this result, in place (a later result shows on its own). */
  success(message: Message, options?: ExternalToast): void;
  error(message: Message, options?: ExternalToast): void;
  /** Takes the progress toast away with no result of its own. */
  dismiss(): void;
  /** A new text for the spinner while its action runs (ignored once it has ended). */
  update(message: Message): void;
}

let progressCount = 0;

/**
 * A toast that stays while an action runs and ends with it. The library adds a toast a turn
 * later but takes a dismissal on a later frame, and a dismissal that arrives before the toast
 * is lost, leaving the spinner for good. So every end is an update of the same id, which
 * travels behind the toast: the result replaces it in place, and a plain dismissal turns it
 * into one that closes itself once shown.
 */
export function progressToast(message: Message, options?: ExternalToast): ProgressToast {
  const id = `progress-${++progressCount}`;
  let ended = false;
  const later = (step: (library: ToastLibrary) => void) =>
    void loadToasts().then(step, (err: unknown) => console.error('Toasts unavailable:', err));
  later(({ toast }) => void toast.loading(message, { ...options, id }));
  const end = (kind: 'success' | 'error') => (result: Message, resultOptions?: ExternalToast) => {
    // a second result, once the spinner has ended, is a toast of its own
    const own = ended ? resultOptions : { ...resultOptions, id };
    ended = true;
    later(({ toast }) => void toast[kind](result, own));
  };
  return {
    success: end('success'),
    error: end('error'),
    update(next) {
      if (!ended) later(({ toast }) => void toast.loading(next, { ...options, id }));
    },
    dismiss() {
      if (ended) return;
      ended = true;
      // an update that closes itself at once, so it goes the way the toast itself came
      later(({ toast }) => void toast.message(message, { ...options, id, duration: 1 }));
    },
  };
}

/** A toast, shown as soon as the toasts library is there. */
export const toast = Object.assign(show('message'), {
  success: show('success'),
  error: show('error'),
  info: show('info'),
  warning: show('warning'),
  loading: progressToast,
});
