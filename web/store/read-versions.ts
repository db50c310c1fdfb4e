import type { SQLiteStore } from './store';

/**
 * What a read of `tables` (with `args`) stands for: the text stays the same only while no row
 * of those tables may have been written and the store keeps its project.
 */
export function readVersion(
  store: SQLiteStore,
  tables: readonly string[],
  args: readonly unknown[] = [],
): string {
  return JSON.stringify([store.getProjectScopeId(), tables.map((t) => store.tableVersion(t)), args]);
}

/**
 * The version each named read last answered for, so that an unchanged read is not run again.
 * Marked before the read runs: a write made while it runs makes the next call true.
 */
export class ReadVersions {
  private readonly seen = new Map<string, string>();

  /** True, and marked, when `read` has not answered for its tables as they are now. */
  changed(
    read: string,
    store: SQLiteStore,
    tables: readonly string[],
    args: readonly unknown[] = [],
  ): boolean {
    const version = readVersion(store, tables, args);
    if (this.seen.get(read) === version) return false;
    this.seen.set(read, version);
    return true;
  }

  /** Makes the next `changed` of `read` true: its read failed. */
  forget(read: string): void {
    this.seen.delete(read);
  }
}
