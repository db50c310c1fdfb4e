// A save as Guardar runs it in a new window over the workspace, once start-up has settled: the
// same save as after a sync, without the heap the sync leaves behind.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
await sleep(5000);
const stop = timerWaits();
await window.projectManager.saveProject();
const { ms, longest, top } = stop();
return { ms, longest, top };
