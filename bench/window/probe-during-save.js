// How long the window leaves the page waiting while a save of the open workspace runs: a probe
// the host answers on its main thread, sent again as soon as it is answered, for the length of
// save_workspace (the Base64 text ready); also the probe alone with nothing running. The first
// probe queues behind the call's pieces, so its wait is the call's delivery; the longest of
// the later ones is the window held by reading and running the command.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
const entry = await import(document.querySelector('script[type="module"][src]').src);
const workspace = Object.values(entry).find((v) => v && typeof v.getWorkspacePath === 'function');
if (!workspace) throw new Error('no workspace manager among the entry exports');
const path = workspace.getWorkspacePath();
const ipc = window.__VARNELO_IPC__;
const probe = () => window.webkit.messageHandlers.varneloTest.postMessage('held');
const runs = @RUNS@;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const idle = [];
for (let i = 0; i < 50; i++) {
  const t = performance.now();
  await probe();
  idle.push(performance.now() - t);
}
const text = (await ipc.invoke('open_workspace', { path })).db_base64;
const figures = { save: [], first: [], longest: [], probes: [] };
for (let i = 0; i < runs; i++) {
  let done = false;
  const t = performance.now();
  const saving = ipc.invoke('save_workspace', { path, dbB64: text }).then(() => (done = true));
  const waits = [];
  while (!done) {
    const p = performance.now();
    await probe();
    waits.push(performance.now() - p);
  }
  await saving;
  figures.save.push(performance.now() - t);
  figures.first.push(waits[0] ?? 0);
  figures.longest.push(Math.max(0, ...waits.slice(1)));
  figures.probes.push(waits.length);
}
return {
  idle: median(idle),
  save: median(figures.save),
  first: median(figures.first),
  longest: median(figures.longest),
  runs: figures,
};
