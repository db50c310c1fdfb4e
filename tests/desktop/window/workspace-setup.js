// First run: set up a workspace, save a database, remember the folder, close.
const ipc = window.__VARNELO_IPC__;
const path = @HOME@ + '/MiWorkspace';
const db = btoa('SQLite format 3\u0000' + 'y'.repeat(200) + Date.now());
await ipc.invoke('setup_workspace', { path });
await ipc.invoke('save_workspace', { path, dbB64: db });
localStorage.setItem('vn_workspace_path', path);
localStorage.setItem('vn_test_db', db);
return { path, saved: true };
