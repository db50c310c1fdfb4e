/* Prints figures; asserts nothing about speed. */
import ICAL from 'ical.js';
import { test, vi } from 'vitest';
import { ICalDebugLog, parseICal, type ICalLogSink } from '../web/channels';

const line = (text: string) => process.stdout.write(`ical ${text}\n`);
const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
const day = (n: number) => new Date(Date.UTC(2024, 0, 1 + n)).toISOString().slice(0, 10).replace(/-/g, '');

/** A platform-like feed: all-day and zoned stays, folded descriptions, cancellations, alarms. */
function feedOf(count: number, broken = false): string {
  const out = [
    'BEGIN:VCALENDAR',
    'PRODID:-//Bench//Feed//EN',
    'VERSION:2.0',
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
  ];
  for (let i = 0; i < count; i++) {
    const start = day(i % 1500);
    const end = day((i % 1500) + 1 + (i % 6));
    out.push('BEGIN:VEVENT', `DTSTAMP:20260101T000000Z`, `UID:stay-${i}-${'x'.repeat(20)}@platform.test`);
    if (!broken) {
      if (i % 3 === 0) out.push(`DTSTART;VALUE=DATE:${start}`, `DTEND;VALUE=DATE:${end}`);
      else out.push(`DTSTART;TZID=Europe/Madrid:${start}T150000`, `DTEND;TZID=Europe/Madrid:${end}T110000`);
    }
    out.push(
      i % 5 === 0 ? 'SUMMARY:Not available' : `SUMMARY:Reserved - Huésped ${i}`,
      `DESCRIPTION:Reservation URL: https://www.platform.test/hosting/reservations/details/HM${i}\\nPhone N`,
      ' umber (Last 4 Digits): 1234\\nGuests: 2 adultos, 1 niño',
      i % 17 === 0 ? 'STATUS:CANCELLED' : 'STATUS:CONFIRMED',
    );
    if (i % 10 === 0)
      out.push('BEGIN:VALARM', 'ACTION:DISPLAY', 'TRIGGER:-PT15M', 'DESCRIPTION:Llegada', 'END:VALARM');
    out.push('END:VEVENT');
  }
  out.push('END:VCALENDAR');
  return out.join('\r\n') + '\r\n';
}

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
