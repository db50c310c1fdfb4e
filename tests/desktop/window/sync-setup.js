// Helpers of the sync scripts: the account saved on the settings page's sync tab, a button
// found by its leading text, and the toasts seen.
const seenToasts = [];
// keyed by the toast and its text: a result takes its spinner's place in the same toast
const toastTexts = new WeakMap();
new MutationObserver(() => {
  for (const t of document.querySelectorAll('[data-sonner-toast]'))
    if (t.textContent && toastTexts.get(t) !== t.textContent) {
      toastTexts.set(t, t.textContent);
      seenToasts.push(t.textContent);
    }
}).observe(document, { subtree: true, childList: true, characterData: true });
const leading = (text) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(text) && !b.disabled);
async function saveSyncAccount(url) {
  location.hash = '#/settings';
  (await until(() => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes('Sincronización')), 'the sync tab')).click();
  const toggle = await until(() => document.querySelector('[data-tab="sync"] [role="switch"]'), 'the sync switch');
  if (!toggle.checked) toggle.click();
  await until(() => control('URL WebDAV (Endpoint)'), 'the account fields');
  fill(control('URL WebDAV (Endpoint)'), url);
  fill(control('Usuario'), 'demo');
  fill(control('Contraseña / App Token'), 'clave-ñ€');
  await click('Guardar Cambios');
  await until(() => seenToasts.includes('Configuración guardada'), 'the saved account');
}
async function upload() {
  (await until(() => leading('Subir a la Nube'), 'the upload button')).click();
  await until(
    () => seenToasts.find((t) => t.startsWith('Subida completada') || t.startsWith('Error')),
    'the upload to end',
    60000,
  );
  return seenToasts.filter((t) => !t.startsWith('Subiendo'));
}
