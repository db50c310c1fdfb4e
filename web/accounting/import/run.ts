// What both imports share: the terminal log, progress, yielding to the page and the per-line lists.

/** The mark written before a terminal line (an emoji, or an icon where the line has none). */
export type LogMark = 'ok' | 'error' | 'warning' | 'info' | 'search' | 'package' | 'skip';
/** One line for the tools page's terminal. */
export type ImportLog = (text: string, mark?: LogMark) => void;
/** Rows done so far and rows in the file. */
export type ImportProgress = (done: number, total: number) => void;

/** How long a run may keep the main thread before it lets the page paint and answer. */
const SLICE_MS = 30;
/** Progress is reported a few times a second, not at every yield. */
const PROGRESS_MS = 200;

const nextTask = (): Promise<void> =>
  new Promise((resolve) => {
    // A message is not throttled like a timer in a tab the user looks away from.
    if (typeof MessageChannel === 'function') {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    } else setTimeout(resolve, 0);
  });

/** Call `tick` after each row: it yields once the slice is used up and reports progress. */
export function pacer(total: number, progress: ImportProgress): (done: number) => Promise<void> | undefined {
  let sliceStart = performance.now();
  let reported = -Infinity;
  progress(0, total);
  return (done) => {
    const now = performance.now();
    if (now - reported >= PROGRESS_MS || done === total) {
      reported = now;
      progress(done, total);
    }
    if (now - sliceStart < SLICE_MS) return undefined;
    return nextTask().then(() => {
      sliceStart = performance.now();
    });
  };
}

/** The first `limit` entries of a list, then how many more there were. */
export function listHead(log: ImportLog, title: string, lines: readonly string[], total: number, limit = 20) {
  if (total === 0) return;
  log(title);
  for (const line of lines.slice(0, limit)) log(line);
  if (total > limit) log(`... y ${total - limit} más.`);
}

export const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));
