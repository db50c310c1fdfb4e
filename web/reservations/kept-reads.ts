import type { SQLiteStore } from '../store';

// A page read that depends only on some tables (and on its arguments) is answered from its
// last result while none of those tables has been written since: moving between pages does
// not read an unchanged season again. The version is taken before the read, so a write made
// while it runs leaves the result stale for the next call.
interface Kept {
  version: string;
  value: Promise<unknown>;
}

const kept = new WeakMap<SQLiteStore, Map<string, Kept>>();

export function keptRead<T>(
  store: SQLiteStore,
  name: string,
  tables: readonly string[],
  args: readonly unknown[],
  read: () => Promise<T>,
): Promise<T> {
  const version = JSON.stringify([store.getProjectScopeId(), tables.map((t) => store.tableVersion(t)), args]);
  let reads = kept.get(store);
  if (!reads) kept.set(store, (reads = new Map()));
  const hit = reads.get(name);
  if (hit?.version === version) return hit.value as Promise<T>;
  const value = read();
  const entry = { version, value };
  reads.set(name, entry);
  // a failed read is never answered again
  value.catch(() => {
    if (reads.get(name) === entry) reads.delete(name);
  });
  return value;
}
