// An issue created on the maintenance page, then resolved without a signature (the host's
// alert refuses it) and with one.
@PRELUDE@
const store = await openWorkspaceWithApartment();
location.hash = '#/maintenance';
await until(() => document.body.innerText.includes('No hay incidencias en esta vista.'), 'the empty list');
await click('+ Nueva Incidencia');
await until(() => dialog(), 'the issue form');
fill(control('Título'), 'Grifo que gotea');
await click('Crear Incidencia');
(await until(() => document.querySelector('[data-testid="issue-row"]'), 'the issue row')).click();
await until(() => dialog(), 'the issue detail');
fill(control('Estado'), 'RESOLVED');
await until(() => control('Firma (Obligatoria)'), 'the resolution section');
await click('Guardar Cambios');
await sleep(500);
const unsigned = {
  open: !!dialog(),
  status: (await store.query('SELECT status FROM maintenance_issues'))[0]?.status,
};
fill(control('Firma (Obligatoria)'), 'Pedro');
fill(control('Notas de Resolución'), 'Cambiada la junta');
await click('Guardar Cambios');
await until(() => !dialog(), 'the form to close');
const rows = await store.query(
  'SELECT apartment_id, title, status, created_by, signature_name, resolution_notes, resolved_at IS NOT NULL AS stamped FROM maintenance_issues',
);
return { unsigned, rows };
