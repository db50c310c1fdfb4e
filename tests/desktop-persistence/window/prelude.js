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
const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(text) && !b.disabled);
const click = async (text) => (await until(() => button(text), `button ${text}`)).click();
const shows = (text) => document.body.innerText.includes(text);
const layoutOrError = (ms = 60000) =>
  until(
    () =>
      (document.querySelector('aside') && 'layout') ||
      (document.querySelector('[data-testid="workspace-error"]') && 'error'),
    'the layout or the workspace error',
    ms,
  );
const errorText = () => document.querySelector('[data-testid="workspace-error"]')?.textContent ?? null;
// The app's own project manager, found among the exports of the page's entry module.
async function projectManager() {
  const entry = await import(document.querySelector('script[type="module"][src]').src);
  const pm = Object.values(entry).find(
    (v) => v && typeof v.getStore === 'function' && typeof v.saveProject === 'function',
  );
  if (!pm) throw new Error('no project manager among the entry exports');
  return pm;
}
// An edit as a page makes one: a store write, then the store's write hook.
async function edit(store, id, name) {
  await store.upsertRow('properties', { id, name });
  await store.runWriteHook();
}
async function ipcUntil(cmd, args, test, what, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    if (test(await window.__VARNELO_IPC__.invoke(cmd, args))) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}
// Filler of booking i: 2,600 characters of a fixed pseudo-random text, different per row.
const FILLER_ROW = 2600;
const fillerBase = (() => {
  let seed = 0x9e3779b9;
  const letters = 'abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;ñáéíóú';
  let text = '';
  for (let i = 0; i < 65536; i++) {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    text += letters[seed % letters.length];
  }
  return text;
})();
const filler = (i) => {
  const start = (i * 7919) % (fillerBase.length - FILLER_ROW);
  return `${i}:${fillerBase.slice(start, start + FILLER_ROW)}`;
};
