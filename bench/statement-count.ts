// Shared by the store benches: how many statements a piece of work runs.
import type { SQLiteStore } from '../web/store';

/** Counts the statements the store runs (reads and writes) while `work` runs. */
export async function counted<T>(store: SQLiteStore, work: () => Promise<T>) {
  const target = store as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
  const names = ['query', 'execute', 'executeWithParams', 'upsertRow', 'transaction'];
  const originals = names.map((n) => target[n]!);
  let statements = 0;
  names.forEach((n, i) => {
    target[n] = (...args: unknown[]) => {
      if (n !== 'transaction') statements++;
      else {
        // the statements inside a transaction, one by one
        const fn = args[0] as (tx: Record<string, (...a: unknown[]) => unknown>) => unknown;
        args[0] = (tx: Record<string, (...a: unknown[]) => unknown>) =>
          fn(
            new Proxy(tx, {
              get: (t, key) =>
                typeof t[key as string] === 'function'
                  ? (...a: unknown[]) => {
                      statements++;
                      return t[key as string]!(...a);
                    }
                  : t[key as string],
            }),
          );
      }
      return originals[i]!.apply(store, args);
    };
  });
  const t = performance.now();
  try {
    const result = await work();
    return { ms: (performance.now() - t).toFixed(0), statements, result };
  } finally {
    names.forEach((n, i) => (target[n] = originals[i]!));
  }
}
