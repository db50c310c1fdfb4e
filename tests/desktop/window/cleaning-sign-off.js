// A departure today becomes a task; it is signed off with an item unticked: the first
// question is answered no (nothing saved), the second yes.
@PRELUDE@
const store = await openWorkspaceWithApartment();
const today = localDay();
await store.executeWithParams(
  "INSERT INTO bookings (id, apartment_id, check_in, check_out, status) VALUES ('b1', 'a_atico', '2020-01-01', ?, 'confirmed')",
  [today],
);
location.hash = '#/cleaning';
(await until(() => document.querySelector('[data-testid="cleaning-card"]'), 'the task card')).click();
await until(() => dialog(), 'the checklist');
control('Limpieza general').click();
fill(control('Firma (Tu nombre)'), 'Lucía Pérez');
await click('Marcar Preparado');
await until(() => button('Marcar Preparado'), 'the checklist after the refusal');
await sleep(300);
const refused = (await store.query('SELECT status FROM cleaning_tasks'))[0]?.status;
const stillOpen = !!dialog();
await click('Marcar Preparado');
await until(() => !dialog(), 'the checklist to close');
await until(() => document.body.innerText.includes('HECHO'), 'the done card');
const rows = await store.query('SELECT due_date, status, signature_name, checklist_state_json FROM cleaning_tasks');
return { today, refused, stillOpen, rows };
