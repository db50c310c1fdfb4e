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
