// First start: set up a workspace from the welcome card, save, back up and restore.
@PRELUDE@
await click('Elegir carpeta de trabajo');
await until(() => document.querySelector('aside'), 'the layout');
await click('GUARDAR CAMBIOS');
await sleep(1500);
location.hash = '#/backup';
await click('Crear Backup Local');
await until(() => shows('Backup local creado'), 'the backup');
const selected = document.querySelector('select[aria-label="Backups locales"]').value;
await click('Restaurar');
await until(() => shows('Restauración local completada'), 'the restore');
return { selected, path: localStorage.getItem('vn_workspace_path') };
