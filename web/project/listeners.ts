// A set of change listeners: one that throws is logged and never stops the others.
import { logger } from '../store';

export class Listeners {
  private readonly set = new Set<() => void>();

  /** `failure`: the log line for a listener that throws. */
  constructor(private readonly failure: string) {}

  /** Returns the unsubscribe. */
  add(listener: () => void): () => void {
    this.set.add(listener);
    return () => {
      this.set.delete(listener);
    };
  }

  emit(): void {
    for (const listener of [...this.set]) {
      try {
        listener();
      } catch (err) {
        logger.error(this.failure, err);
      }
    }
  }
}
