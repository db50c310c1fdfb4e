// How a user's "Detener" reaches a running sync: every phase looks at the same signal.

/** What a stopped sync rejects with. */
export const SYNC_STOPPED = 'Sincronización detenida.';

export class SyncStopped extends Error {
  constructor() {
    super(SYNC_STOPPED);
    this.name = 'SyncStopped';
  }
}

/** Throws `SyncStopped` once the signal is raised. */
export function stopIfAsked(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new SyncStopped();
}

/**
 * The work's answer, or `SyncStopped` as soon as the signal is raised: a download or a parse
 * that cannot be cut is left to end unheard.
 */
export function unlessStopped<T>(work: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return work;
  stopIfAsked(signal);
  return new Promise<T>((resolve, reject) => {
    const stop = () => reject(new SyncStopped());
    signal.addEventListener('abort', stop, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener('abort', stop));
  });
}

/**
 * A connection whose feed was written but whose apartment was not yet brought in step with
 * it (a sync under way, stopped or cut off): the next sync of the apartment completes it.
 */
export const SYNC_INCOMPLETE = 'INCOMPLETE';
