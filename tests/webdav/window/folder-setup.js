// First run of a project-folder window: the project written out as a project folder, which
// the next start opens. @SEED@: { id, name, dbBase64 } of the project another device holds,
// or null for a new project made in a workspace chosen on the welcome card.
@PRELUDE@
const seed = @SEED@;
let id;
let dbBase64;
let name = 'Casa';
if (seed) {
  ({ id, name, dbBase64 } = seed);
} else {
  await openWorkspaceWithApartment();
  const pm = await projectManager();
  const bytes = await pm.getStore().export();
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  id = pm.getCurrentProjectId();
  dbBase64 = btoa(binary);
}
const projectJson = JSON.stringify({ schema: 1, id, name, updatedAt: Date.now(), dbFile: 'db.sqlite' });
await window.__VARNELO_IPC__.invoke('write_project_folder', {
  path: @FOLDER@,
  projectJson,
  dbBase64,
  overwrite: false,
});
localStorage.removeItem('vn_workspace_path');
localStorage.setItem('vn_last_project_path', @FOLDER@);
localStorage.setItem('vn_last_project_json', projectJson);
return { id, name, dbBase64 };
