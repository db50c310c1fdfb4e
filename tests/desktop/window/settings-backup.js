// The settings page in the window: "Guardar Cambios" writes the row and the project's save
// takes it to the workspace on disk; the full backup opens no helper window and goes through
// the window's download handler into Downloads, and so does the ready link afterwards.
@PRELUDE@
const store = await openWorkspaceWithApartment();
const scaleBefore = (await store.getSettings()).ui_scale;
location.hash = '#/settings';
await until(() => control('Nombre del Negocio'), 'the settings form');
fill(control('Nombre del Negocio'), 'Casa Azul SL');
fill(control('Razón Social'), 'Casa Azul Sociedad Limitada');
// the interface scale changes meanwhile, as the shell's buttons do
await store.saveSettings({ ...(await store.getSettings()), ui_scale: 1.1 });
document.querySelector('[data-page="Settings"] > button').click();
for (let i = 0; (await store.query('SELECT business_name FROM user_settings'))[0]?.business_name !== 'Casa Azul SL'; i++) {
  if (i > 100) throw new Error('the row was not saved');
  await sleep(100);
}
await (await projectManager()).saveProject();

const downloaded = () =>
  new Promise((resolve) => {
    window.addEventListener('varnelo:download', (event) => resolve(event.detail), { once: true });
    setTimeout(() => resolve({ error: 'no download event' }), 30000);
  });
let opened = 0;
const open = window.open;
window.open = (...args) => {
  opened++;
  return open.apply(window, args);
};
[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === 'Backup').click();
const prepare = await until(
  () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith('Preparar Backup Completo')),
  'the backup button',
);
const first = downloaded();
prepare.click();
const backup = await first;
const link = await until(
  () => [...document.querySelectorAll('a')].find((a) => a.textContent.trim() === '¡Listo! Haz clic para Descargar'),
  'the ready link',
);
const second = downloaded();
link.click();
const again = await second;
return {
  backup,
  again,
  opened,
  scaleBefore,
  toasts: [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent),
};
