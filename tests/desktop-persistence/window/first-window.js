// The first window on the workspace: saves an edit, tells the test, waits for its go (a
// folder the test makes once the second window has started) and saves another edit.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
const pm = await projectManager();
await edit(pm.getStore(), 'prop-primera', 'Antes de la segunda ventana');
await pm.saveProject();
await window.__VARNELO_IPC__.invoke('plugin:fs|mkdir', { path: @READY@, recursive: true });
await ipcUntil('validate_project_folder', { path: @GO@ }, (r) => r.error !== 'Folder does not exist', 'the go');
await edit(pm.getStore(), 'prop-despues', 'Después de la segunda ventana');
await pm.saveProject();
return { saved: true };
