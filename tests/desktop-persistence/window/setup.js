// First start: set up a workspace from the welcome card, save, back up and restore.
@PRELUDE@
await click('Elegir carpeta de trabajo');
await until(() => document.querySelector('aside'), 'the layout');
// The button's save has ended when the state leaves "saving" (for "dirty" too: a background
// write may land meanwhile).
const pm = await projectManager();
let ran = false;
let ended = null;
const off = pm.onSaveStatus(() => {
  const status = pm.getSaveStatus();
  if (status === 'saving') ran = true;
  else if (ran) ended = status;
});
await click('GUARDAR CAMBIOS');
await until(() => ended, 'the save');
off();
if (ended === 'error') throw new Error(`the save ended ${ended}: ${pm.getSaveError()}`);
location.hash = '#/backup';
await click('Crear Backup Local');
await until(() => shows('Backup local creado'), 'the backup');
const selected = document.querySelector('select[aria-label="Backups locales"]').value;
await click('Restaurar');
await until(() => shows('Restauración local completada'), 'the restore');
return { selected, path: localStorage.getItem('vn_workspace_path') };
