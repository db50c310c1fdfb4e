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

/** A toast, shown as soon as the toasts library is there. */
export const toast = Object.assign(show('message'), {
  success: show('success'),
  error: show('error'),
  info: show('info'),
  warning: show('warning'),
});
