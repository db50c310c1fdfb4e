// Sets up a workspace and, by @MODE@, a close hook; the close requests come once this returns.
const ipc = window.__VARNELO_IPC__;
const path = @HOME@ + '/Cierre';
const mode = @MODE@;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const db = btoa('SQLite format 3\u0000' + 'c'.repeat(200) + mode);
await ipc.invoke('setup_workspace', { path });
const hooks = {
  'slow-save': async () => {
    await sleep(1500);
    await ipc.invoke('save_workspace', { path, dbB64: db });
  },
  fails: async () => {
    await sleep(300);
    throw new Error('no se pudo guardar');
  },
  never: () => new Promise(() => {}),
  busy: () => {
    for (;;);
  },
};
if (hooks[mode]) window.__varneloBeforeClose = hooks[mode];
return { db };
