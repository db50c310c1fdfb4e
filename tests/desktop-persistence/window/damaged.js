// A start over a damaged workspace database: reported, nothing written.
@PRELUDE@
await until(() => shows('Workspace no disponible'), 'the error card');
await sleep(500);
return { text: document.querySelector('[data-testid="workspace-error"]').textContent };
