// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { afterPageShown, holdingBackground, pageShowing } from '../store';
import { holdOnAddressChange, holdUntilSettled } from './settle';

/** Whether `p` has resolved once the tasks queued so far have run. */
async function settledNow(p: Promise<void>): Promise<boolean> {
  let done = false;
  void p.then(() => (done = true));
  await new Promise((r) => setTimeout(r, 0));
  await new Promise((r) => setTimeout(r, 0));
  return done;
}

describe('background work behind a page being shown', () => {
  it('waits while any page shown has not settled, and goes on once all have', async () => {
    const first = pageShowing();
    const second = pageShowing();
    const waiting = afterPageShown();
    first();
    expect(await settledNow(waiting)).toBe(false);
    second();
    expect(await settledNow(waiting)).toBe(true);
    expect(await settledNow(afterPageShown())).toBe(true);
    // a page shown for its address lets go once it settles
    holdUntilSettled();
    expect(await settledNow(afterPageShown())).toBe(true);
  });

  it('is let go by every change of address, whether a page mounts after it or not', async () => {
    const stop = holdOnAddressChange();
    try {
      for (const hash of ['#/calendar', '#/', '#/calendar']) {
        window.location.hash = hash;
        window.dispatchEvent(new HashChangeEvent('hashchange'));
        // the page settles by itself (here: no idle callbacks, the next task)
        expect(await settledNow(afterPageShown())).toBe(true);
      }
    } finally {
      stop();
    }
  });

  it("waits for a page's reads, and goes on once they end, done or failed", async () => {
    for (const outcome of ['done', 'failed'] as const) {
      let end: () => void = () => {};
      const reads = holdingBackground(
        () =>
          new Promise<void>(
            (resolve, reject) => (end = outcome === 'done' ? resolve : () => reject(new Error('x'))),
          ),
      );
      const waiting = afterPageShown();
      expect(await settledNow(waiting)).toBe(false);
      end();
      await reads.catch(() => {});
      expect(await settledNow(waiting)).toBe(true);
    }
  });
});
