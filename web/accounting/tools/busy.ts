// One busy flag for every data tool. It belongs to the running work, not to the page: a page
// opened again while an import runs stays disabled until that import ends.
import { useSyncExternalStore } from 'react';

let busy = false;
const listeners = new Set<() => void>();

const set = (value: boolean) => {
  busy = value;
  for (const l of listeners) l();
};

export const isToolBusy = () => busy;

/** Runs `work` holding the flag; answers null without running when another tool holds it. */
export async function runExclusive<T>(work: () => Promise<T>): Promise<T | null> {
  if (busy) return null;
  set(true);
  try {
    return await work();
  } finally {
    set(false);
  }
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export const useToolBusy = () => useSyncExternalStore(subscribe, isToolBusy, isToolBusy);
