// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { afterPageShown, holdingBackground, pageShowing } from '../store';
import { holdOnAddressChange, holdUntilSettled, whenPageSettles } from './settle';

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
    const shown = afterPageShown();
    await vi.waitFor(async () => expect(await settledNow(shown)).toBe(true));
  });

  it('is let go by every change of address, whether a page mounts after it or not', async () => {
    const stop = holdOnAddressChange();
    try {
      for (const hash of ['#/calendar', '#/', '#/calendar']) {
        window.location.hash = hash;
        window.dispatchEvent(new HashChangeEvent('hashchange'));
        // the page settles by itself (here: no idle callbacks, so once timers come on time)
        const shown = afterPageShown();
        await vi.waitFor(async () => expect(await settledNow(shown)).toBe(true));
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

  it('without idle callbacks, counts the page settled only once the thread is no longer held', async () => {
    expect(window.requestIdleCallback).toBeUndefined();
    let settledAt = 0;
    whenPageSettles(() => (settledAt = performance.now()));
    // the page holds the thread past the first check
    const heldUntil = performance.now() + 300;
    while (performance.now() < heldUntil) {
      /* busy */
    }
    await new Promise((r) => setTimeout(r, 0));
    expect(settledAt).toBe(0);
    await vi.waitFor(() => expect(settledAt).toBeGreaterThan(heldUntil));
  });
});
