// Who is told that a channel pass ended, whichever page made the scheduler and whenever its
// code arrived: the app's code loads after the first page, and a page may make it first.
import { logger } from '../store';

const listeners = new Set<() => void>();

/** Called after every pass of any scheduler; returns the unsubscribe. */
export function onAnyPassEnd(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Tells `each` listener that a pass ended; one that throws is logged, the others still hear. */
export function tellPassEnd(each: Iterable<() => void>): void {
  for (const listener of [...each]) {
    try {
      listener();
    } catch (err) {
      logger.error('Sync pass listener failed:', err);
    }
  }
}

export function announcePassEnd(): void {
  tellPassEnd(listeners);
}
