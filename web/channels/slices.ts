import { afterPageShown } from '../store';

// Long feed work runs in slices: after each slice the page gets the main thread back, so it
// paints and answers clicks while a large calendar is read or written.

/** How long one slice may keep the main thread. */
export const SLICE_MS = 40;

const now = () => globalThis.performance?.now() ?? Date.now();

/**
 * Resolves on a later task, after the page has had its turn; while a page is being shown,
 * once it has settled (feed work runs behind the page the user goes to).
 */
export async function nextTask(): Promise<void> {
  await laterTask();
  await afterPageShown();
}

function laterTask(): Promise<void> {
  return new Promise((resolve) => {
    // A message is not throttled like a timer in a tab the user looks away from, and fake
    // timers in tests leave it alone.
    if (typeof MessageChannel === 'function') {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    } else setTimeout(resolve, 0);
  });
}

/** A clock for one long run: `due()` says whether the slice is used up, `pause()` yields and starts the next. */
export class SliceClock {
  private start = now();

  constructor(private readonly sliceMs = SLICE_MS) {}

  due(): boolean {
    return now() - this.start >= this.sliceMs;
  }

  async pause(): Promise<void> {
    await nextTask();
    this.start = now();
  }

  /** Yields only once the slice is used up. */
  async tick(): Promise<void> {
    if (this.due()) await this.pause();
  }
}
