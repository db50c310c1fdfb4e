// A workspace with one apartment; its feed added on the channel manager page and synchronised
// twice, as a user does it.
@PRELUDE@
const store = await openWorkspaceWithApartment();
localStorage.setItem('varnelo_channel_worker_url', @WORKER@);
location.hash = '#/channel-manager';
(await until(() => document.querySelector('button[data-apartment="a_atico"]'), 'the apartment')).click();
await click('Añadir Fuente');
await until(() => control('URL del Calendario (iCal)'), 'the source form');
fill(control('URL del Calendario (iCal)'), @FEED@);
await click('Guardar');
await until(() => document.querySelector('[data-connection]') && !dialog(), 'the connection card');
const lastSync = async () => (await store.getChannelConnections())[0]?.last_sync ?? 0;
async function syncOnce() {
  const before = await lastSync();
  await click('Sincronizar');
  const end = Date.now() + 30000;
  while ((await lastSync()) === before || !button('Sincronizar')) {
    if (Date.now() > end) throw new Error(`the sync did not end: ${document.body.innerText.slice(0, 300)}`);
    await sleep(100);
  }
  return (await store.getChannelConnections())[0].sync_log;
}
const logs = [await syncOnce(), await syncOnce()];
await until(() => document.querySelector('[data-connection] [data-status="ok"]'), 'the OK badge');
const connection = (await store.getChannelConnections())[0];
const bookings = (await store.getBookings())
  .filter((b) => b.apartment_id === 'a_atico')
  .map((b) => [b.guest_name, b.status, b.check_in])
  .sort((a, b) => a[2].localeCompare(b[2]));
return {
  origin: location.origin,
  status: connection.last_status,
  badge: document.querySelector('[data-connection] [data-status]').textContent,
  logs,
  bookings,
};
