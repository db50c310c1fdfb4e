// The home page when the first data arrives while it is open (one signal, no save before
// it): its figures and no empty card; its conflicts are the channel manager's pairs, and a
// pair one side of which moves away leaves it at once.
@PRELUDE@
const store = await openWorkspaceWithApartment();
location.hash = '#/';
const text = () => document.querySelector('main')?.innerText ?? '';
await until(() => text().includes('Proyecto sin datos'), 'the empty card');
const stay = (id, check_in, check_out, flagged, apartment = 'a_atico') =>
  store.executeWithParams(
    `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, total_price, guests,
       source, guest_name, conflict_detected) VALUES (?, 'p_casa', ?, ?, ?, 'confirmed', 300, 2, 'manual', ?, ?)`,
    [id, apartment, check_in, check_out, id, flagged ? 1 : 0],
  );
await stay('Ana', '2026-03-24', '2026-03-28', true);
await stay('Bruno', '2026-03-26', '2026-03-30', true);
await stay('Carla', '2026-03-29', '2026-04-02', false);
await stay('Dario', '2026-04-10', '2026-04-12', true, 'a_bajo');
window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'all' } }));
const figure = (label) => document.querySelector(`[data-figure="${label}"]`)?.textContent;
await until(() => figure('Reservas Totales') === '4' && text().includes('Conflictos ('), 'the figures');
const first = { empty: text().includes('Proyecto sin datos'), conflicts: /Conflictos \((\d+)\)/.exec(text())?.[1] };
await store.updateReservation('Bruno', { check_in: '2026-04-20', check_out: '2026-04-23' }, 'MANUAL');
await until(() => !text().includes('Conflictos ('), 'the conflict gone');
const flags = await store.query("SELECT id, conflict_detected AS f FROM bookings WHERE id IN ('Ana', 'Bruno') ORDER BY id");
return { first, flags: flags.map((r) => [r.id, r.f]) };
