/* global requestAnimationFrame */
// Shared by the page benches: time to a painted frame in the page, and the median of a run.

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Time in the page from `start()` until `done()` holds and the next frame has been painted. */
export function timeToPaint(page, start, done) {
  return page.evaluate(
    ([startBody, doneBody]) =>
      new Promise((resolve) => {
        const begin = new Function(`return (${startBody})();`);
        const ready = new Function(`return (${doneBody})();`);
        const t0 = performance.now();
        begin();
        const check = () => {
          if (!ready()) return requestAnimationFrame(check);
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
        };
        check();
      }),
    [start.toString(), done.toString()],
  );
}
