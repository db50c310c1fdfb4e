// The scheduler's stand-in: what the frame asks before the code arrives is what runs after.
import { describe, expect, it } from 'vitest';
import { loadChannelSync } from './channels';
import { LaterSyncScheduler } from './channels-later';

/** A scheduler that, like the real one, starts itself when it is made (the page is online). */
function channelCode() {
  const made: FakeScheduler[] = [];
  class FakeScheduler {
    running = true;
    interval: string | number = 60;
    private readonly ended = new Set<() => void>();
    static getInstance() {
      made[0] ??= new FakeScheduler();
      return made[0];
    }
    start() {
      if (this.interval !== 'MANUAL') this.running = true;
    }
    stop() {
      this.running = false;
    }
    setInterval(value: 'MANUAL') {
      this.interval = value;
      this.stop();
    }
    onPassEnd(listener: () => void) {
      this.ended.add(listener);
      return () => this.ended.delete(listener);
    }
    endPass() {
      for (const listener of this.ended) listener();
    }
  }
  let arrive!: () => void;
  const arrived = new Promise<void>((resolve) => (arrive = resolve));
  const load = () => arrived.then(() => ({ SyncScheduler: FakeScheduler, ICalDebugConsole: () => null }));
  return { load: load as never, arrive, made };
}

// the stand-in works in promise callbacks only: one task later they have all run
const afterPromiseWork = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the channel-sync stand-in', () => {
  it.each([
    ['start', ['start'], true],
    ['start then stop', ['start', 'stop'], false],
    ['stop then start', ['stop', 'start'], true],
    ['a restore to manual', ['setInterval'], false],
    ['start then a restore to manual', ['start', 'setInterval'], false],
  ] as const)('%s before the code arrives', async (_name, calls, running) => {
    const code = channelCode();
    const later = new LaterSyncScheduler(code.load);
    for (const call of calls) {
      if (call === 'setInterval') later.setInterval('MANUAL');
      else later[call]();
    }
    code.arrive();
    await afterPromiseWork();
    expect(code.made[0]?.running).toBe(running);
  });

  it('makes no scheduler until one is started', async () => {
    const code = channelCode();
    const later = new LaterSyncScheduler(code.load);
    code.arrive();
    later.stop();
    await afterPromiseWork();
    expect(code.made).toEqual([]);
    later.start();
    await afterPromiseWork();
    expect(code.made).toHaveLength(1);
  });

  it('tells of the passes of a scheduler a page made before the first start', async () => {
    const later = new LaterSyncScheduler(channelCode().load);
    let passes = 0;
    const stop = later.onPassEnd(() => passes++);
    // the channel page makes its own before the frame's start (no project: the pass is empty)
    const { SyncScheduler } = await loadChannelSync();
    const made = new SyncScheduler({
      project: () => ({ isProjectLoaded: () => false }) as never,
      online: () => ({ isOnline: () => true, subscribe: () => () => undefined }),
      isOnline: () => true,
    });
    await made.triggerNow();
    stop();
    await made.triggerNow();
    expect(passes).toBe(1);
  });
});
