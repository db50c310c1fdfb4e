// What each apartment's last reconciliation read and left. A reconciliation is a function of
// what it reads, so a run that changed nothing, over the very rows it left, would change
// nothing again: such a run is skipped and answers the count it answered then.

/**
 * One finished run: the content key of what it read (none when it was not keyed), the write
 * counters taken before it read, whether it wrote nothing, and its count.
 */
export interface RunRecord {
  key: string | null;
  writes: string;
  idle: boolean;
  conflicts: number;
}

// The stamp every save writes says when, never what: a row saved again unchanged is the same.
const STAMP = /"updated_at":-?[\d.e+]+,?/g;

/** A 64-bit digest of the rows' text (stamps left out), two UTF-16 units a step. */
export function fingerprint(parts: unknown): string {
  const text = JSON.stringify(parts).replace(STAMP, '');
  let h1 = 0x811c9dc5;
  let h2 = 0x01000193;
  const even = text.length & ~1;
  for (let i = 0; i < even; i += 2) {
    const w = text.charCodeAt(i) | (text.charCodeAt(i + 1) << 16);
    h1 = Math.imul(h1 ^ w, 0x01000193);
    h2 = Math.imul(h2 ^ w, 0x5bd1e995);
    h2 ^= h2 >>> 15;
  }
  if (even < text.length) h1 = Math.imul(h1 ^ text.charCodeAt(even), 0x01000193);
  return `${(h1 >>> 0).toString(16)}-${(h2 >>> 0).toString(16)}-${String(text.length)}`;
}

export class ReconcileMemo {
  private readonly runs = new Map<string, RunRecord>();

  /** The count of the last idle run when nothing was written since it (no rows to read). */
  unwrittenCount(apartmentId: string, writes: string): number | null {
    const last = this.runs.get(apartmentId);
    return last && last.idle && last.writes === writes ? last.conflicts : null;
  }

  /**
   * The count of the last idle run when its rows are still as it left them; the counters
   * given are kept, so the next check needs no rows until something is written again.
   */
  settledCount(apartmentId: string, key: string, writes: string): number | null {
    const last = this.runs.get(apartmentId);
    if (!last || !last.idle || last.key === null || last.key !== key) return null;
    last.writes = writes;
    return last.conflicts;
  }

  knows(apartmentId: string): boolean {
    return this.runs.has(apartmentId);
  }

  record(apartmentId: string, run: RunRecord): void {
    this.runs.set(apartmentId, { ...run });
  }
}
