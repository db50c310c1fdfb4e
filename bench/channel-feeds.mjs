// The two large feed shapes the channel figures read, for Node and for the page alike.
//   "blocks":   stays of two nights in a row, a tenth of them platform blocks, one in 31 cancelled;
//   "distinct": stays of one to three nights in a row, every one a guest's.

const day = (n) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString().slice(0, 10).replace(/-/g, '');

export const FEED_SHAPES = ['blocks', 'distinct'];

/** A feed of `n` events of that shape, as a platform serves it. */
export function channelFeed(n, shape = 'blocks') {
  const distinct = shape === 'distinct';
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Platform//EN'];
  let at = 0;
  for (let i = 0; i < n; i++) {
    const from = at;
    at += distinct ? 1 + (i % 3) : 2;
    lines.push(
      'BEGIN:VEVENT',
      `UID:feed-${String(i)}@platform.test`,
      `DTSTART;VALUE=DATE:${day(from)}`,
      `DTEND;VALUE=DATE:${day(at)}`,
      `SUMMARY:${distinct || i % 10 ? `Guest ${String(i)}` : 'Airbnb (Not available)'}`,
      `DESCRIPTION:Total: ${String(100 + (i % 400))} EUR`,
      ...(!distinct && i % 31 === 30 ? ['STATUS:CANCELLED'] : []),
      'END:VEVENT',
    );
  }
  lines.push('END:VCALENDAR');
  return lines.join('\r\n');
}
