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

/** Holds background work until the page settles; gives a function that lets go at once. */
export function holdUntilSettled(): () => void {
  const release = pageShowing();
  const cancel = whenPageSettles(release);
  return () => {
    cancel();
    release();
  };
}

/**
 * Holds background work from each change of address until the page settles (the new page
 * mounts in between); gives a function that stops listening. Each hold lets go by itself.
 */
export function holdOnAddressChange(): () => void {
  const holds = new Set<() => void>();
  const hold = () => {
    const release = holdUntilSettled();
    const once = () => {
      holds.delete(once);
      release();
    };
    holds.add(once);
    whenPageSettles(once);
  };
  window.addEventListener('hashchange', hold);
  return () => {
    window.removeEventListener('hashchange', hold);
    for (const release of [...holds]) release();
  };
}
