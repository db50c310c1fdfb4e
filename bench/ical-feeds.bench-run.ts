/* Prints figures; asserts nothing about speed. */
import ICAL from 'ical.js';
import { test, vi } from 'vitest';
import { ICalDebugLog, parseICal } from '../web/channels';
import { feedOf } from './ical-feed-fill';
import { quiet } from './channel-bench';

const line = (text: string) => process.stdout.write(`ical ${text}\n`);

/** ical.js reading the same fields the parser gives. */
function withIcalJs(text: string): number {
  const cal = new ICAL.Component(ICAL.parse(text));
  let n = 0;
  for (const ev of cal.getAllSubcomponents('vevent')) {
    const fields = [
      ev.getFirstPropertyValue('uid'),
      ev.getFirstPropertyValue('summary'),
      ev.getFirstPropertyValue('description'),
      ev.getFirstPropertyValue('dtstart')?.toString(),
      ev.getFirstPropertyValue('dtend')?.toString(),
      ev.getFirstPropertyValue('status'),
    ];
    if (fields[0]) n++;
  }
  return n;
}

function median(run: () => unknown, reps: number): number {
  run(); // warm-up
  const times: number[] = [];
  for (let i = 0; i < reps; i++) {
    const t = performance.now();
    run();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

test('iCal figures', async () => {
  const text = feedOf(10_000);
  const bytes = new TextEncoder().encode(text);
  const ours = parseICal(bytes, quiet).length;
  const theirs = withIcalJs(text);
  const mb = (bytes.length / 1024 / 1024).toFixed(1);
  const tBytes = median(() => parseICal(bytes, quiet), 7);
  const tText = median(() => parseICal(text, quiet), 7);
  const tIcal = median(() => withIcalJs(text), 7);
  line(
    `parse 10,000 events (${mb} MB): ${tBytes.toFixed(0)} ms from bytes, ${tText.toFixed(0)} ms from text (${ours} events)`,
  );
  line(
    `parse 10,000 events with ical.js: ${tIcal.toFixed(0)} ms (${theirs} events); ours ${(tIcal / tBytes).toFixed(1)}x its speed`,
  );

  // 2,000 broken events: each one a warning, each warning a rewrite of the stored 50
  const writes = { count: 0, chars: 0 };
  const kept = new Map<string, string>();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => kept.get(k) ?? null,
    setItem: (k: string, v: string) => {
      writes.count++;
      writes.chars += v.length;
      kept.set(k, v);
    },
    removeItem: (k: string) => kept.delete(k),
  });
  const log = new ICalDebugLog();
  const broken = feedOf(2_000, true);
  let t = performance.now();
  const left = parseICal(broken, log).length;
  const tBroken = performance.now() - t;
  line(
    `parse 2,000 broken events: ${tBroken.toFixed(0)} ms, ${left} kept, ${writes.count} log storage writes (${(writes.chars / 1024 / 1024).toFixed(1)} MB written)`,
  );
  vi.unstubAllGlobals();

  const five = new Uint8Array(5 * 1024 * 1024).map((_, i) => i & 0xff);
  await crypto.subtle.digest('SHA-256', five);
  t = performance.now();
  for (let i = 0; i < 5; i++) await crypto.subtle.digest('SHA-256', five);
  line(`SHA-256 of 5 MB: ${((performance.now() - t) / 5).toFixed(1)} ms`);
});
