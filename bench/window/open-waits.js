// The open of the large workspace as the start screen runs it (the host's read, the bridge,
// Base64, the store's open), and its parts alone, each with the longest a 5 ms timer of the
// page waited meanwhile (this engine reports no long tasks) and where in the part it fell;
// then a save as Guardar runs it. The first run warms the engine; the figures are of the rest.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
const entry = await import(document.querySelector('script[type="module"][src]').src);
const exported = Object.values(entry);
const workspace = exported.find(
  (v) => v && typeof v.saveWorkspace === 'function' && typeof v.openWorkspace === 'function',
);
const home = exported.find((v) => v && v.name === 'workspace' && typeof v.openRemembered === 'function');
if (!workspace || !home) throw new Error('no workspace manager or home among the entry exports');
const path = workspace.getWorkspacePath();
const ipc = window.__VARNELO_IPC__;
const runs = @RUNS@;
const part = async (work) => {
  await sleep(300);
  const stop = timerWaits();
  const value = await work();
  return [stop(), value];
};
const figures = { bridge: [], manager: [], load: [], open: [], save: [] };
let size = 0;
for (let i = 0; i <= runs; i++) {
  const keep = (name, f) => i > 0 && figures[name].push(f);
  const [bridge] = await part(() => ipc.invoke('open_workspace', { path }));
  keep('bridge', bridge);
  const [manager, opened] = await part(() => workspace.openWorkspace(path));
  keep('manager', manager);
  size = opened.dbBytes.length;
  const Store = window.projectManager.getStore().constructor;
  const [load] = await part(async () => {
    const store = new Store();
    await store.load(opened.dbBytes);
    await store.close();
  });
  opened.dbBytes = null;
  keep('load', load);
  const [open] = await part(() => home.open(window.projectManager, path));
  keep('open', open);
  const [save] = await part(() => window.projectManager.saveProject());
  keep('save', save);
}
return {
  size,
  engine: {
    fromBase64: typeof Uint8Array.fromBase64 === 'function',
    toBase64: typeof Uint8Array.prototype.toBase64 === 'function',
    setFromBase64: typeof Uint8Array.prototype.setFromBase64 === 'function',
  },
  figures,
};
