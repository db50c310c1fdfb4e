// Long work on the page's thread hands the page its turn every few tens of milliseconds, so
// input and painting never wait behind a whole pass.

const clock = () => globalThis.performance?.now() ?? Date.now();

/**
 * Resolves in a later task, after whatever the page has waiting (input, paint, timers).
 * A message is queued behind the tasks already waiting; `scheduler.yield()` would not do:
 * its continuation runs ahead of them, so a long pass that yields with it still keeps the
 * page's own work (a page being shown, its first reads) waiting until the pass ends.
 */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel === 'function') {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * A turn keeper for one piece of long work: `await turn()` between steps gives the page its
 * turn once the work has held the thread for `budgetMs` since the last one, else goes on.
 */
export function pageTurns(budgetMs = 40): () => Promise<void> {
  let since = clock();
  return async () => {
    if (clock() - since < budgetMs) return;
    await nextTask();
    since = clock();
  };
}

// Background work (a channel pass, its save) lets a page being shown go first: it waits at
// its next step until the page has settled. A page shown meanwhile holds it again.
let showing = 0;
let settled: (() => void)[] = [];

/** A page is being shown; the function given back says it has settled. */
export function pageShowing(): () => void {
  showing++;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    showing--;
    if (showing > 0) return;
    const waiting = settled;
    settled = [];
    for (const resume of waiting) resume();
  };
}

/** Resolves at once when no page is being shown, else once the pages shown have settled. */
export function afterPageShown(): Promise<void> {
  if (showing === 0) return Promise.resolve();
  return new Promise((resolve) => settled.push(resolve));
}

// A page's first reads hold background work for this long at most: a page that never ends
// its load does not stop it for good.
const READS_HOLD_MS = 2_000;

/**
 * Runs a page's reads with background work held until they end: the page's first figures do
 * not share the thread with a pass that could as well run a moment later.
 */
export async function holdingBackground<T>(reads: () => Promise<T>): Promise<T> {
  const release = pageShowing();
  const timer = setTimeout(release, READS_HOLD_MS);
  try {
    return await reads();
  } finally {
    clearTimeout(timer);
    release();
  }
}
