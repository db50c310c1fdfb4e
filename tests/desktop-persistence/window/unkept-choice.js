// A data folder the window cannot write: choosing a workspace folder is reported, not opened.
@PRELUDE@
await click('Elegir carpeta de trabajo');
const outcome = () => document.querySelector('[data-testid="workspace-error"]') || document.querySelector('aside');
await until(outcome, 'the error card or the layout', 180000);
const text = (id) => document.querySelector(`[data-testid="${id}"]`)?.textContent ?? '';
return { layout: !!document.querySelector('aside'), error: text('workspace-error'), choice: text('workspace-choice') };
