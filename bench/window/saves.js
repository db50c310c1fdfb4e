// Page to disk and back for the open workspace: the save the Guardar button runs (export,
// Base64, the bridge, the host command, the library copy), the app's own workspace calls
// (Base64 in the page, the bridge, the host command), and the bridge alone with the Base64
// text ready.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
const entry = await import(document.querySelector('script[type="module"][src]').src);
const workspace = Object.values(entry).find(
  (v) => v && typeof v.saveWorkspace === 'function' && typeof v.openWorkspace === 'function',
);
if (!workspace) throw new Error('no workspace manager among the entry exports');
const path = workspace.getWorkspacePath();
const runs = @RUNS@;
const ms = async (fn) => {
  const t = performance.now();
  const value = await fn();
  return [performance.now() - t, value];
};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const figures = { projectSave: [], open: [], save: [], openBridge: [], saveBridge: [] };
let bytes = null;
let text = null;
for (let i = 0; i < runs; i++) {
  const [projectSave] = await ms(() => window.projectManager.saveProject());
  figures.projectSave.push(projectSave);
  const [open, opened] = await ms(() => workspace.openWorkspace(path));
  figures.open.push(open);
  bytes = opened.dbBytes;
  opened.dbBytes = null;
  const [save] = await ms(() => workspace.saveWorkspace(path, bytes));
  figures.save.push(save);
  const [openBridge, reply] = await ms(() => window.__VARNELO_IPC__.invoke('open_workspace', { path }));
  figures.openBridge.push(openBridge);
  text = reply.db_base64;
  const [saveBridge] = await ms(() => window.__VARNELO_IPC__.invoke('save_workspace', { path, dbB64: text }));
  figures.saveBridge.push(saveBridge);
  text = null;
}
return {
  bytes: bytes.length,
  projectSave: median(figures.projectSave),
  open: median(figures.open),
  save: median(figures.save),
  openBridge: median(figures.openBridge),
  saveBridge: median(figures.saveBridge),
};
