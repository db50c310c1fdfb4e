// A change the workspace cannot take, then the window's close button: the save fails, the user
// is asked and answers "no" long after the host's close time-out; the window stays with the
// change unsaved, and saves it once the folder can be written. Signals through folders.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
const pm = await projectManager();
const mark = (p) => window.__VARNELO_IPC__.invoke('plugin:fs|mkdir', { path: p, recursive: true });
const made = (p, what) =>
  ipcUntil('validate_project_folder', { path: p }, (r) => r.error !== 'Folder does not exist', what, 300000);
const probe = (message) => window.webkit.messageHandlers.varneloTest.postMessage(message);
await mark(@READY@);
await made(@GO@, 'the workspace made unwritable');
await edit(pm.getStore(), 'prop-sin-guardar', 'Casa sin guardar');
const hook = window.__varneloBeforeClose;
let answer;
window.__varneloBeforeClose = () => hook().then((v) => ((answer = v), v));
await probe('close');
await until(() => answer !== undefined, 'the answer to the close', 300000);
const badge = () => document.querySelector('[data-testid="save-badge"]');
await until(() => badge()?.dataset.state === 'error', 'the save error on the sidebar');
const box = badge().getBoundingClientRect();
const inside = [...badge().querySelectorAll('*')].every((e) => {
  const r = e.getBoundingClientRect();
  return r.left >= box.left - 1 && r.right <= box.right + 1;
});
const kept = { answer, unsaved: pm.hasUnsavedWork(), error: badge().textContent, inside, dialogs: (await probe('state')).dialogs };
await mark(@ASKED@);
await made(@WRITABLE@, 'the workspace writable again');
await pm.saveProject();
return { ...kept, savedAfter: !pm.hasUnsavedWork() };
