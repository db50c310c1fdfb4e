import { pageShowing } from '../store';

const SETTLE_LIMIT_MS = 2_000;

/**
 * Runs `run` once the page is idle (at the latest after `SETTLE_LIMIT_MS`), or on the next
 * task where the browser offers no idle callbacks. Gives a function that cancels it.
 */
export function whenPageSettles(run: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(run, { timeout: SETTLE_LIMIT_MS });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(run, 0);
  return () => window.clearTimeout(id);
}

/**
 * Holds background work from each change of address until the page it shows has mounted and
 * settled; `shown` is called once per page shown. Gives a function that stops listening.
 */
export function holdWhileShowing(): { shown: () => () => void; stop: () => void } {
  let held: (() => void) | null = null;
  const hold = () => {
    held?.();
    held = pageShowing();
  };
  window.addEventListener('hashchange', hold);
  return {
    shown: () => {
      const release = held ?? pageShowing();
      held = null;
      const cancel = whenPageSettles(release);
      return () => {
        cancel();
        release();
      };
    },
    stop: () => {
      window.removeEventListener('hashchange', hold);
      held?.();
      held = null;
    },
  };
}
