// Helpers of the page scripts that drive the app itself in the window.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(test, what, ms = 120000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${document.body.innerText.slice(0, 300)}`);
    await sleep(100);
  }
}
const button = (text) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled);
const click = async (text) => (await until(() => button(text), `button ${text}`)).click();
const dialog = () => document.querySelector('[role="dialog"]');
// The control of the label that reads `text`.
const control = (text) =>
  [...document.querySelectorAll('label')]
    .find((l) => (l.querySelector('span')?.textContent ?? l.textContent).trim() === text)
    ?.querySelector('input, textarea, select');
// Types into a field or picks an option, as React sees a user do it.
function fill(el, value) {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, value);
  el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
}
// The app's own project manager, found among the exports of the page's entry module.
async function projectManager() {
  const entry = await import(document.querySelector('script[type="module"][src]').src);
  const pm = Object.values(entry).find(
    (v) => v && typeof v.getStore === 'function' && typeof v.saveProject === 'function',
  );
  return pm ?? until(() => window.projectManager, 'the project manager');
}
// A workspace chosen on the welcome card (the chooser answered by the test), with one
// property and its apartment.
async function openWorkspaceWithApartment() {
  await click('Elegir carpeta de trabajo');
  await until(() => document.querySelector('aside'), 'the layout', 180000);
  const store = (await projectManager()).getStore();
  await store.saveProperty({ id: 'p_casa', name: 'Casa Azul' });
  await store.saveApartment({ id: 'a_atico', property_id: 'p_casa', name: 'Ático' });
  return store;
}
const localDay = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
