// The workspace save of the open database in its parts, each with the longest wait of a 5 ms
// timer of the page: the store's export, the manager's save (Base64 in pieces, the bridge, the
// host), and the bridge and host alone with the Base64 ready, as pieces and as one text.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
const entry = await import(document.querySelector('script[type="module"][src]').src);
const workspace = Object.values(entry).find(
  (v) => v && typeof v.saveWorkspace === 'function' && typeof v.openWorkspace === 'function',
);
if (!workspace) throw new Error('no workspace manager among the entry exports');
const path = workspace.getWorkspacePath();
const ipc = window.__VARNELO_IPC__;
const runs = @RUNS@;
const part = async (work) => {
  await sleep(300);
  const stop = timerWaits();
  const value = await work();
  return [stop(), value];
};
// Base64 pieces of 3 MiB of bytes, made here (not timed)
const piecesOf = (bytes) => {
  const pieces = [];
  for (let at = 0; at < bytes.length; at += 3 << 20) {
    const slice = bytes.subarray(at, at + (3 << 20));
    if (typeof slice.toBase64 === 'function') pieces.push(slice.toBase64());
    else {
      let binary = '';
      for (let i = 0; i < slice.length; i += 0x8000) binary += String.fromCharCode(...slice.subarray(i, i + 0x8000));
      pieces.push(btoa(binary));
    }
  }
  return pieces;
};
const figures = { save: [], export: [], manager: [], pieces: [], text: [] };
const store = window.projectManager.getStore();
for (let i = 0; i <= runs; i++) {
  const keep = (name, f) => i > 0 && figures[name].push(f);
  keep('save', (await part(() => window.projectManager.saveProject()))[0]);
  const [exported, bytes] = await part(() => store.export());
  keep('export', exported);
  keep('manager', (await part(() => workspace.saveWorkspace(path, bytes)))[0]);
  let pieces = piecesOf(bytes);
  keep('pieces', (await part(() => ipc.invoke('save_workspace', { path, dbB64: { pieces } }, { pieces: true })))[0]);
  let text = pieces.join('');
  pieces = null;
  keep('text', (await part(() => ipc.invoke('save_workspace', { path, dbB64: text })))[0]);
  text = null;
}
return { mb: (await store.export()).length / 1048576, figures };
