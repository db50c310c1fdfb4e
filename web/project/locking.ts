// One operation at a time: inside the page (`Serial`) and across the tabs of this browser
// (`underProjectLock`).

/** Runs each piece of work after every earlier one has ended, whether it failed or not. */
export class Serial {
  private last: Promise<unknown> = Promise.resolve();

  run<T>(work: () => Promise<T>): Promise<T> {
    const run = this.last.then(work, work);
    this.last = run.catch(() => undefined);
    return run;
  }
}

/**
 * Runs `work` holding project `id`'s lock across the tabs of this browser, so one tab
 * writes a project at a time (without Web Locks: at once).
 */
export async function underProjectLock<T>(id: string, work: () => Promise<T>): Promise<T> {
  const locks = (globalThis.navigator as Navigator | undefined)?.locks;
  if (typeof locks?.request !== 'function') return work();
  let result!: T;
  await locks.request(`varnelo-project:${id}`, async () => {
    result = await work();
  });
  return result;
}
