const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(test, what, ms = 25000) {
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
