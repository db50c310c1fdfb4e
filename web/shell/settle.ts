import { pageShowing } from '../store';

const SETTLE_LIMIT_MS = 2_000;

// Where the engine offers no idle callbacks (the desktop window's), the page counts as idle once
// a short timer has come on time twice in a row: nothing else held the thread meanwhile.
const QUIET_TICK_MS = 40;
const ON_TIME_MS = 15;
const QUIET_TICKS = 2;

function whenTimersComeOnTime(run: () => void): () => void {
  const start = performance.now();
  let quiet = 0;
  let due = start + QUIET_TICK_MS;
  let id = window.setTimeout(function tick() {
    const now = performance.now();
    quiet = now - due <= ON_TIME_MS ? quiet + 1 : 0;
    if (quiet >= QUIET_TICKS || now - start >= SETTLE_LIMIT_MS) {
      run();
      return;
    }
    due = now + QUIET_TICK_MS;
    id = window.setTimeout(tick, QUIET_TICK_MS);
  }, QUIET_TICK_MS);
  return () => window.clearTimeout(id);
}

/**
 * Runs `run` once the page is idle, at the latest after `SETTLE_LIMIT_MS`. Gives a function
 * that cancels it.
 */
export function whenPageSettles(run: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(run, { timeout: SETTLE_LIMIT_MS });
    return () => window.cancelIdleCallback(id);
  }
  return whenTimersComeOnTime(run);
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
