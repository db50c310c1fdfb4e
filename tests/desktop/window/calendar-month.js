// The month view of a week several windows tall in the window: every bar is drawn without
// scrolling, each in a lane of its own, and the lowest one, scrolled to, shows, takes the
// focus and opens its booking.
@PRELUDE@
const store = await openWorkspaceWithApartment();
const today = localDay();
const later = (days) => {
  const d = new Date(`${today}T12:00:00`);
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
for (let i = 0; i < 150; i++)
  await store.executeWithParams(
    `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, total_price, guests,
       source, guest_name) VALUES (?, 'p_casa', 'a_atico', ?, ?, 'confirmed', 100, 2, 'manual', ?)`,
    [`busy${i}`, today, later(1), `Huésped ${i}`],
  );
location.hash = '#/calendar';
await until(
  () =>
    document.querySelector('[data-booking-id="busy0"]') &&
    document.querySelector('[data-testid="month-view"][data-drawn="all"]'),
  'the whole month',
);
const bars = [...document.querySelectorAll('[data-testid="calendar-bar"]')].filter((b) =>
  b.dataset.bookingId.startsWith('busy'),
);
const lanes = new Set(bars.map((b) => b.dataset.lane));
const lowest = bars.reduce((a, b) => (Number(b.dataset.lane) > Number(a.dataset.lane) ? b : a));
lowest.scrollIntoView({ block: 'center' });
await until(() => lowest.getBoundingClientRect().height > 0, 'the lowest bar laid out');
const box = lowest.getBoundingClientRect();
lowest.focus();
const focused = document.activeElement === lowest;
lowest.click();
await until(() => dialog(), 'the booking dialog');
return {
  stays: new Set(bars.map((b) => b.dataset.bookingId)).size,
  lanes: lanes.size,
  inView: box.top >= 0 && box.bottom <= window.innerHeight,
  focused,
  opened: dialog().dataset.bookingId === lowest.dataset.bookingId,
};
