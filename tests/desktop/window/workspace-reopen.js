// Second run, a new process: the folder is remembered and the database comes back.
const ipc = window.__VARNELO_IPC__;
const path = localStorage.getItem('vn_workspace_path');
const expected = localStorage.getItem('vn_test_db');
const opened = await ipc.invoke('open_workspace', { path });
const backups = await ipc.invoke('list_backups', { path });
return {
  remembered: path,
  same: opened.db_base64 === expected,
  workspaceJson: typeof opened.workspace_json === 'string' && opened.workspace_json.length > 0,
  backups,
};
