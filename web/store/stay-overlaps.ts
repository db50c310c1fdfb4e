// Overlaps among many stays, found through their order by check-in rather than pair by pair:
// an apartment fed by a large calendar holds tens of thousands of stays.

export interface DatedStay {
  check_in?: string | null;
  check_out?: string | null;
}

const CHUNK = 32;

/**
 * The stays that have both dates, ordered by check-in, with the latest check-out up to each
 * place and per chunk of places: "does anything overlap" is one binary search, and the list
 * of what overlaps skips every chunk that ends before the stay begins.
 */
export class StaysByCheckIn<T extends DatedStay> {
  private readonly stays: T[];
  private readonly starts: string[];
  private readonly ends: string[];
  private readonly latestEnd: string[];
  private readonly chunkEnd: string[];

  constructor(stays: Iterable<T>) {
    const dated: T[] = [];
    for (const s of stays) if (s.check_in && s.check_out) dated.push(s);
    dated.sort((a, b) => (a.check_in! < b.check_in! ? -1 : a.check_in! > b.check_in! ? 1 : 0));
    this.stays = dated;
    this.starts = dated.map((s) => s.check_in!);
    this.ends = dated.map((s) => s.check_out!);
    this.latestEnd = [];
    this.chunkEnd = [];
    let latest = '';
    this.ends.forEach((end, i) => {
      if (end > latest) latest = end;
      this.latestEnd.push(latest);
      const c = Math.floor(i / CHUNK);
      if (this.chunkEnd[c] === undefined || end > this.chunkEnd[c]) this.chunkEnd[c] = end;
    });
  }

  /** How many stays begin before `date`. */
  private beginningBefore(date: string): number {
    let lo = 0;
    let hi = this.starts.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.starts[mid]! < date) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  /** Whether any stay overlaps [from, to) (false unless both are given). */
  overlapsAny(from: string | null | undefined, to: string | null | undefined): boolean {
    if (!from || !to) return false;
    const n = this.beginningBefore(to);
    return n > 0 && this.latestEnd[n - 1]! > from;
  }

  /** Every stay that overlaps [from, to), in no particular order. */
  overlapping(from: string | null | undefined, to: string | null | undefined): T[] {
    const found: T[] = [];
    if (!from || !to) return found;
    const n = this.beginningBefore(to);
    for (let c = Math.floor((n - 1) / CHUNK); c >= 0; c--) {
      if (this.chunkEnd[c]! <= from) continue;
      for (let i = Math.min(n, (c + 1) * CHUNK) - 1; i >= c * CHUNK; i--)
        if (this.ends[i]! > from) found.push(this.stays[i]!);
    }
    return found;
  }
}
