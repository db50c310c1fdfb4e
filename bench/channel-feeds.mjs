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

/**
 * Seeds, in the page's store, the apartment a large feed is synced into: "Ático Grande" of
 * "Casa Grande" with `own` bookings of its own (one night each, from 2010 on, before the
 * feed's stays) and its connection to the feed at `url`. Self-contained: the page runs its
 * source.
 */
export async function seedFeedApartment(store, { url, own }) {
  await store.saveProperty({ id: 'prop-big', name: 'Casa Grande' });
  await store.saveApartment({ id: 'apt-big', property_id: 'prop-big', name: 'Ático Grande' });
  await store.transaction((tx) => {
    for (let i = 0; i < own; i++) {
      const d = new Date(Date.UTC(2010, 0, 1 + i)).toISOString().slice(0, 10);
      const e = new Date(Date.UTC(2010, 0, 2 + i)).toISOString().slice(0, 10);
      tx.executeWithParams(
        `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, project_id, created_at)
         VALUES (?, 'prop-big', 'apt-big', 'placeholder', ?, ?, 'confirmed', 100, 2, 'DIRECT_WEB', ?, ?, 0)`,
        [`own${i}`, d, e, `Huésped ${i}`, store.getProjectScopeId()],
      );
    }
  });
  await store.saveChannelConnection({
    id: 'c-big',
    apartment_id: 'apt-big',
    channel_name: 'AIRBNB',
    ical_url: url,
    force_direct: true,
    enabled: true,
  });
}
