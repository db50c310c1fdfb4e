// First run: the project of a new workspace written out as a project folder, which the next
// start opens (the workspace forgotten).
@PRELUDE@
await openWorkspaceWithApartment();
const pm = await projectManager();
const bytes = await pm.getStore().export();
let binary = '';
for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
const id = pm.getCurrentProjectId();
const projectJson = JSON.stringify({ schema: 1, id, name: 'Casa', updatedAt: Date.now(), dbFile: 'db.sqlite' });
await window.__VARNELO_IPC__.invoke('write_project_folder', {
  path: @FOLDER@,
  projectJson,
  dbBase64: btoa(binary),
  overwrite: false,
});
localStorage.removeItem('vn_workspace_path');
localStorage.setItem('vn_last_project_path', @FOLDER@);
localStorage.setItem('vn_last_project_json', projectJson);
return { id };
