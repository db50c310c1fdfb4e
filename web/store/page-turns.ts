// Long work on the page's thread hands the page its turn every few tens of milliseconds, so
// input and painting never wait behind a whole pass.

interface TaskScheduler {
  yield?: () => Promise<void>;
}

const clock = () => globalThis.performance?.now() ?? Date.now();

/** Resolves in a later task, after whatever the page has waiting (input, paint, timers). */
export function nextTask(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: TaskScheduler }).scheduler;
  if (typeof scheduler?.yield === 'function') return scheduler.yield();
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
