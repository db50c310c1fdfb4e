// The host's commands as the persistence managers see them. Injected, so tests can drive the
// managers against the real commands through the command-line runner.
import { HostCommandError } from './host-errors';

export interface HostCommands {
  /** True when the page runs inside the desktop host. */
  isDesktop(): boolean;
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
}

/**
 * The host rejects with its error text; callers get a `HostCommandError` whose message is
 * the Spanish sentence for the user and whose `hostText` is that text unchanged. Errors the
 * page raised itself (no host) go on as they are.
 */
export async function call<T>(host: HostCommands, cmd: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await host.invoke<T>(cmd, args);
  } catch (err) {
    if (err instanceof Error) throw err;
    throw new HostCommandError(cmd, typeof err === 'string' ? err : JSON.stringify(err));
  }
}

/** The small piece of localStorage the managers use; a storage error counts as no value. */
export interface KeyStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
}

export const browserKeys: KeyStore = {
  get(key) {
    try {
      return globalThis.localStorage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      globalThis.localStorage?.setItem(key, value);
    } catch {
      // storage full or disabled: the value is only a convenience for the next start
    }
  },
  remove(key) {
    try {
      globalThis.localStorage?.removeItem(key);
    } catch {
      // as above
    }
  },
};

export function memoryKeys(initial: Record<string, string> = {}): KeyStore {
  const map = new Map(Object.entries(initial));
  return {
    get: (k) => map.get(k) ?? null,
    set: (k, v) => void map.set(k, v),
    remove: (k) => void map.delete(k),
  };
}
