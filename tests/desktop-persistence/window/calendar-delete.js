// A booking deleted from the calendar's detail dialog: the host's dialog service answers the
// confirm, first "no" (the booking stays), then "yes" (it is gone, and saved).
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
const pm = await projectManager();
const store = pm.getStore();
const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const now = new Date();
await store.saveProperty({ id: 'prop-cal', name: 'Casa del calendario' });
await store.saveApartment({ id: 'apt-cal', property_id: 'prop-cal', name: 'Ático' });
await store.executeWithParams(
  "INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, guest_name, total_price) VALUES ('b-cal', 'prop-cal', 'apt-cal', ?, ?, 'confirmed', 'Ana Calendario', 300)",
  [iso(now), iso(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 2))],
);
await pm.saveProject();
location.hash = '#/calendar';
const bar = () => document.querySelector('[data-testid="calendar-bar"][data-booking-id="b-cal"]');
(await until(bar, 'the booking bar')).click();
await until(() => document.querySelector('[role="dialog"]'), 'the detail dialog');
await click('Eliminar Reserva');
await sleep(1500);
const keptAfterNo = (await store.query("SELECT id FROM bookings WHERE id = 'b-cal'")).length;
const dialogAfterNo = !!document.querySelector('[role="dialog"]');
await click('Eliminar Reserva');
await until(() => !document.querySelector('[role="dialog"]') && !bar(), 'the dialog and the bar to go');
return {
  keptAfterNo,
  dialogAfterNo,
  left: (await store.query("SELECT id FROM bookings WHERE id = 'b-cal'")).length,
};
