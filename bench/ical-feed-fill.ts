// The platform-like feed the iCal figures read: all-day and zoned stays, folded descriptions,
// blocks, cancellations and alarms, about 400 bytes an event.

const day = (n: number) => new Date(Date.UTC(2024, 0, 1 + n)).toISOString().slice(0, 10).replace(/-/g, '');

/** A feed of `count` events; `broken` leaves their dates out. */
export function feedOf(count: number, broken = false): string {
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

/** Where the scale figure leaves its large feed for the peak-memory run. */
export const LARGE_FEED_PATH = `${process.env.TMPDIR ?? '/tmp'}/varnelo-bench-ical-100000.ics`;
