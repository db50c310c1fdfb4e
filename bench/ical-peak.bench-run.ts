/* Prints figures; asserts nothing about memory. */
import { readFileSync } from 'node:fs';
import { test } from 'vitest';
import { NO_LIMITS, parseICalInSlices } from '../web/channels';
import { LARGE_FEED_PATH, feedOf } from './ical-feed-fill';
import { quiet } from './channel-bench';

// Peak memory of the iCal parse of the 100,000-event feed the scale figure wrote, in a process
// of its own: the highest resident size while the feed is read and parsed, less the size
// before the feed was loaded, against the feed's own size.
const line = (text: string) => process.stdout.write(`ical ${text}\n`);
const MB = 1024 * 1024;

test('iCal parse peak memory', async () => {
  await parseICalInSlices(new TextEncoder().encode(feedOf(200)), quiet, NO_LIMITS);
  const before = process.memoryUsage().rss;
  const maxBefore = process.resourceUsage().maxRSS * 1024;
  const bytes = new Uint8Array(readFileSync(LARGE_FEED_PATH));
  const events = await parseICalInSlices(bytes, quiet, NO_LIMITS);
  const peak = process.resourceUsage().maxRSS * 1024;
  const grown = peak - before;
  const note = peak <= maxBefore ? ' (no higher than before the feed: start-up peak)' : '';
  line(
    `parse peak, ${events.length} events: ${(grown / MB).toFixed(0)} MB above the ${(before / MB).toFixed(0)} MB before, for a ${(bytes.length / MB).toFixed(1)} MB feed: ${(grown / bytes.length).toFixed(2)}x the feed (goal <= 4x)${note}`,
  );
});
