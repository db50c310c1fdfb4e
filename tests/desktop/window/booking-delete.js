// A booking deleted from the bookings page: the host's confirm is answered no (the booking
// stays), then yes.
@PRELUDE@
const store = await openWorkspaceWithApartment();
await store.saveBooking({
  id: 'bk_borrar',
  property_id: 'p_casa',
  apartment_id: 'a_atico',
  check_in: '2026-05-04',
  check_out: '2026-05-07',
  status: 'pending',
  total_price: 240,
  guest_name: 'Clara Vidal',
  source: 'manual',
});
location.hash = '#/bookings';
const row = () => document.querySelector('[data-testid="booking-row"][data-id="bk_borrar"]');
const remove = async () =>
  [...(await until(row, 'the booking row')).querySelectorAll('button')].find((b) => b.textContent.trim() === 'Eliminar').click();
await remove();
await sleep(800);
const refused = { listed: !!row(), stored: (await store.query("SELECT COUNT(*) AS n FROM bookings WHERE id = 'bk_borrar'"))[0].n };
await remove();
await until(() => !row() && document.body.innerText.includes('No hay reservas registradas.'), 'the empty list');
const left = (await store.query('SELECT COUNT(*) AS n FROM bookings'))[0].n;
return { refused, left };
