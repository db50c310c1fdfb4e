// First start: the workspace is chosen on the welcome card (the folder is the dialog's answer).
@PRELUDE@
await click('Elegir carpeta de trabajo');
await until(() => document.querySelector('aside'), 'the layout');
return { path: localStorage.getItem('vn_workspace_path') };
