// A second window on the same workspace: what it says, and what it remembers afterwards.
@PRELUDE@
await until(() => shows('otra ventana'), 'being told the workspace is open in another window', 180000);
await sleep(1000);
return {
  told: document.body.innerText.match(/[^\n]*otra ventana[^\n]*/)[0],
  path: localStorage.getItem('vn_workspace_path'),
};
