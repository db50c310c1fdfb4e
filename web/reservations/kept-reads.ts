import { ReadVersions, type SQLiteStore } from '../store';

// A page read that depends only on some tables (and on its arguments) is answered from its
// last result while none of those tables has been written since: moving between pages does
// not read an unchanged season again.
interface Kept {
  versions: ReadVersions;
  values: Map<string, Promise<unknown>>;
}

const kept = new WeakMap<SQLiteStore, Kept>();

export function keptRead<T>(
  store: SQLiteStore,
  name: string,
  tables: readonly string[],
  args: readonly unknown[],
  read: () => Promise<T>,
): Promise<T> {
  let reads = kept.get(store);
  if (!reads) kept.set(store, (reads = { versions: new ReadVersions(), values: new Map() }));
  const hit = reads.values.get(name);
  if (!reads.versions.changed(name, store, tables, args) && hit) return hit as Promise<T>;
  // the kept value no longer stands for the tables, even if the read throws at once
  reads.values.delete(name);
  const value = read();
  reads.values.set(name, value);
  // a failed read is never answered again
  const { values, versions } = reads;
  value.catch(() => {
    if (values.get(name) !== value) return;
    values.delete(name);
    versions.forget(name);
  });
  return value;
}
