/* global requestAnimationFrame */
// Shared by the page benches: time to a painted frame in the page, and the median of a run.

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Time in the page from `start()` until `done()` holds and the next frame has been painted. */
export async function timeToPaint(page, start, done) {
  return (await timeToPaintWithLongestTask(page, start, done)).ms;
}

/**
 * The time of `timeToPaint`, and the longest task the page ran meanwhile (0 when none passed
 * 50 ms): { ms, longest }.
 */
export function timeToPaintWithLongestTask(page, start, done) {
  return page.evaluate(
    ([startBody, doneBody]) =>
      new Promise((resolve) => {
        let longest = 0;
        const seen = new PerformanceObserver((list) => {
          for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
        });
        seen.observe({ type: 'longtask' });
        const begin = new Function(`return (${startBody})();`);
        const ready = new Function(`return (${doneBody})();`);
        const t0 = performance.now();
        begin();
        const check = () => {
          if (!ready()) return requestAnimationFrame(check);
          requestAnimationFrame(() =>
            setTimeout(() => {
              const ms = performance.now() - t0;
              for (const e of seen.takeRecords()) longest = Math.max(longest, e.duration);
              seen.disconnect();
              resolve({ ms, longest });
            }, 0),
          );
        };
        check();
      }),
    [start.toString(), done.toString()],
  );
}
