// The save the Guardar button runs, started 2 s after the layout of the workspace appeared:
// how long it takes while the start-up's own work (the sync pass, stores, saves) still runs.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
await sleep(2000);
const t = performance.now();
await window.projectManager.saveProject();
return { save: performance.now() - t };
