// Next start: the remembered workspace opens by itself.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
return { opened: true, path: localStorage.getItem('vn_workspace_path') };
