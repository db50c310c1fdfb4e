// Only the top frame of window "main" has the bridge: not a sub-frame, not a second window.
const home = @HOME@;
const ipc = window.__VARNELO_IPC__;
const result = { mainHasIpc: typeof ipc };

const frameTarget = home + '/forjado-marco';
const frameReport = new Promise((resolve) => {
  window.addEventListener('message', (event) => {
    if (event.data && event.data.forge) resolve(event.data);
  });
});
const frame = document.createElement('iframe');
frame.sandbox = 'allow-scripts';
frame.src = '/frame.html?path=' + encodeURIComponent(frameTarget);
document.body.appendChild(frame);
result.frame = await frameReport;

const windowTarget = home + '/forjado-ventana';
localStorage.removeItem('vn_test_forge_report');
result.openReturned = window.open('/frame.html?path=' + encodeURIComponent(windowTarget), 'visor');
let report = null;
for (let i = 0; i < 100 && !report; i++) {
  await new Promise((r) => setTimeout(r, 100));
  report = localStorage.getItem('vn_test_forge_report');
}
result.secondWindow = report && JSON.parse(report);

await new Promise((r) => setTimeout(r, 800));
const made = async (path) => (await ipc.invoke('validate_project_folder', { path })).error !== 'Folder does not exist';
result.frameTargetMade = await made(frameTarget);
result.windowTargetMade = await made(windowTarget);

document.querySelector('#external').click();
result.openedWeb = window.open('https://example.org/ventana');
location.href = 'https://example.org/saltar';
await new Promise((r) => setTimeout(r, 800));
result.stillHere = location.href;
result.stillHasIpc = typeof window.__VARNELO_IPC__;
return result;
