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
// A sync of the page's own under way (or not) when the window closes: cutting it writes the
// database, as letting its lock go would reach the server.
if (mode.startsWith('sync-')) {
  window.__varneloSyncRunning = () => mode === 'sync-running';
  window.__varneloSyncCut = async () => {
    await sleep(1500);
    await ipc.invoke('save_workspace', { path, dbB64: db });
  };
}
return { db };
