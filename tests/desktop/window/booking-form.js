// A booking made with the form in a new workspace: listed at once, stored under the store's
// project scope (the workspace's folder id is another), and still listed after a reopen of
// the database the page saved.
@PRELUDE@
const store = await openWorkspaceWithApartment();
const pm = await projectManager();
location.hash = '#/bookings';
await click('Añadir Reserva');
const form = await until(() => document.querySelector('[role="dialog"][aria-label="Nueva Reserva Manual"]'), 'the form');
const field = (text) => {
  const label = [...form.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
  return label && document.getElementById(label.htmlFor);
};
const option = (label, value) => field(label)?.querySelector(`option[value="${value}"]`) && field(label);
fill(await until(() => option('Propiedad', 'p_casa'), 'the property Casa Azul'), 'p_casa');
fill(await until(() => option('Apartamento', 'a_atico'), 'the apartments of Casa Azul'), 'a_atico');
fill(field('Nombre del Huésped (Manual/iCal)'), 'Marta Gil');
fill(field('Entrada'), '2026-06-10');
fill(field('Salida'), '2026-06-13');
fill(field('Precio Total (0 = Bloqueo)'), '330');
await click('GUARDAR RESERVA');
const row = await until(
  () => [...document.querySelectorAll('[data-testid="booking-row"]')].find((r) => r.textContent.includes('Marta Gil')),
  'the new booking in the list',
);
const stored = await store.query('SELECT id, project_id FROM bookings');
const scope = store.getProjectScopeId();
// What the page saved to the workspace, opened again as a start-up would.
await pm.saveProject();
const again = new store.constructor();
await again.load(await store.export(), { projectId: pm.getCurrentProjectId() });
const reopened = (await again.getBookings()).map((b) => b.guest_name);
return {
  listed: row.dataset.id === stored[0]?.id,
  stored: stored.map((r) => r.project_id === scope),
  otherId: pm.getCurrentProjectId() !== scope,
  empty: document.body.innerText.includes('No hay reservas registradas.'),
  reopened,
};
