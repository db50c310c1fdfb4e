// The periodic save of the open project: a timer bound to the project it was started for.

export const AUTO_SAVE_MS = 30_000;

export class PeriodicSave {
  private timer: ReturnType<typeof setInterval> | null = null;

  /** `openId`: the open project; `tick`: saves it in the background. */
  constructor(
    private readonly everyMs: number,
    private readonly openId: () => string | null,
    private readonly tick: () => void,
  ) {}

  /** The running timer, or null. */
  get handle(): ReturnType<typeof setInterval> | null {
    return this.timer;
  }

  start(): void {
    this.stop();
    const id = this.openId();
    this.timer = setInterval(() => {
      // A timer left over from another project never saves this one.
      if (this.openId() !== id) return;
      this.tick();
    }, this.everyMs);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  /** Stops the timer; the function given back restarts it when it ran and a project is open. */
  pause(): () => void {
    const resume = this.timer !== null;
    this.stop();
    return () => {
      if (resume && this.openId() && this.timer === null) this.start();
    };
  }
}
