// What the channel figures share: a silent feed log, the project port over a bench store, and
// a timer that also reports how long the event loop was kept waiting.
import type { ChannelProjectPort, ICalLogSink } from '../web/channels';
import type { SQLiteStore } from '../web/store';

export const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };

/** The open project as the channel room sees it: a real one over `store`. */
export const benchPort = (store: SQLiteStore, loaded = true): ChannelProjectPort => ({
  store: () => store,
  isProjectLoaded: () => loaded,
  currentMode: () => 'real',
  saveProject: async () => {},
});

/** The work's time and the longest gap between two turns of the event loop during it. */
export async function timedWithWaits<T>(
  work: () => Promise<T>,
): Promise<{ ms: number; blocked: number; result: T }> {
  let last = performance.now();
  let blocked = 0;
  const probe = setInterval(() => {
    const now = performance.now();
    blocked = Math.max(blocked, now - last);
    last = now;
  }, 5);
  const t = performance.now();
  const result = await work();
  const ms = performance.now() - t;
  clearInterval(probe);
  blocked = Math.max(blocked, performance.now() - last);
  return { ms, blocked, result };
}
