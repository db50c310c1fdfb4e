/* Prints figures; asserts nothing about speed. */
import { writeFileSync } from 'node:fs';
import { test } from 'vitest';
import { NO_LIMITS, parseICalInSlices } from '../web/channels';
import { LARGE_FEED_PATH, feedOf } from './ical-feed-fill';
import { quiet } from './channel-bench';

// The iCal parse at scale: 100,000 events against 10,000 of the same kind, in one run. The
// sync refuses feeds over 50,000 events; the parser is timed here without that limit.
const line = (text: string) => process.stdout.write(`ical ${text}\n`);

async function median(run: () => Promise<unknown>, reps: number): Promise<number> {
  await run(); // warm-up
  const times: number[] = [];
  for (let i = 0; i < reps; i++) {
    const t = performance.now();
    await run();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}

test('iCal parse at scale', async () => {
  const small = new TextEncoder().encode(feedOf(10_000));
  const large = new TextEncoder().encode(feedOf(100_000));
  writeFileSync(LARGE_FEED_PATH, large);
  const tSmall = await median(() => parseICalInSlices(small, quiet, NO_LIMITS), 5);
  const tLarge = await median(() => parseICalInSlices(large, quiet, NO_LIMITS), 5);
  const mb = (b: Uint8Array) => (b.length / 1024 / 1024).toFixed(1);
  line(
    `parse 100,000 events (${mb(large)} MB): ${tLarge.toFixed(0)} ms; 10,000 events (${mb(small)} MB): ${tSmall.toFixed(0)} ms; ratio ${(tLarge / tSmall).toFixed(2)}x (goal <= 10.5x)`,
  );
});
